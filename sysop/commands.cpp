// The sysop's commands: listing the players, taking one off, the monthly reset now, and
// the league's export and import.
#include "sysop/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "common/text.h"
#include "door/failure.h"
#include "door/start.h"
#include "game/player_file.h"
#include "game/scoreboard.h"
#include "league/league.h"
#include "sysop/player_list.h"

namespace craps {

namespace {

struct SysopCall {
  Platform& platform;  // the date, for the league's messages
  Files& files;
  std::ostream& out;  // what the command did, or the listing
  std::ostream& err;  // why it failed
  std::span<const std::string> operands;
  bool modifier = false;
  std::string page_path;  // --html, or empty
};

struct SysopCommand {
  CommandSyntax syntax;
  int (*run)(SysopCall& call);  // gives the exit status
};

constexpr std::size_t kNameLength = 30;
constexpr std::string_view kLocalAnsiBulletin = "CRAPS.SCR";
constexpr std::string_view kLocalPlainBulletin = "CRAPS.BBS";

// A command's own failure, told on standard error; exit status 1.
struct CommandFailed {
  std::string reason;
};

// Text from outside (a name, a path) as it may be shown on the sysop's terminal.
std::string quoted(std::string_view text) {
  return "'" + controls_as_blanks(std::string(text)) + "'";
}

struct BulletinPaths {
  std::string ansi, plain;
  std::string bbs;  // the BBS's name, for the scoreboard page
};

// The bulletins CONFIG names (lines 7 and 6), or the local-play names for LOCAL.
BulletinPaths bulletin_paths(Files& files, std::string_view config) {
  if (names_local_play(config)) {
    return {std::string(kLocalAnsiBulletin), std::string(kLocalPlainBulletin), "DOS"};
  }
  const std::string_view path = without_leading_blanks(config);
  std::array<std::string, 8> lines;
  try {
    lines = read_config_lines(files, path);
  } catch (const IoError& error) {
    throw CommandFailed{"cannot read the configuration file " + quoted(path) + ": " +
                        std::strerror(error.error_number)};
  } catch (const DoorFailure&) {
    throw CommandFailed{"the configuration file " + quoted(path) +
                        " has fewer than the 8 lines a configuration has"};
  }
  if (lines[6].empty() || lines[5].empty()) {
    throw CommandFailed{"the configuration file " + quoted(path) +
                        " names no bulletin file on line 6 or 7"};
  }
  return {lines[6], lines[5], lines[0]};
}

int list_players(SysopCall& call) {
  const std::vector<PlayerRow> rows = read_player_rows(call.files);
  call.out << (call.modifier ? players_tsv(rows) : players_table(rows));
  return 0;
}

// The file without every record of `name`, torn tail kept, written whole and renamed over
// the old one; gives how many records went. Holds the lock throughout.
int take_records_out(Files& files, std::string_view name, const BulletinPaths& paths,
                     const std::string& page_path) {
  // With no player file there is nothing to take out, and nothing is created.
  if (!files.exists(kPlayerFileForReading)) return 0;
  PlayerFileLock lock(files);
  if (!files.exists(kPlayerFileForReading)) return 0;  // a reset took it away meanwhile
  File players(files, kPlayerFileForReading, FileMode::kRead);
  PlayerRecord found;
  if (!find_player(players, name, found)) return 0;
  {
    // The bulletins' places must take a file before the player file changes, so that a
    // wrong path in CONFIG changes nothing. The names are the ones visits write beside
    // them, which is why this runs under the lock.
    ReplacedFile ansi(files, paths.ansi, ".new-ansi");
    ReplacedFile plain(files, paths.plain, ".new-plain");
    if (!page_path.empty()) {
      ReplacedFile page(files, page_path, ".new-page");
      ReplacedFile fragment(files, fragment_path(page_path), ".new-page");
    }
  }
  ReplacedFile replaced(files, kPlayerFileForWriting, ".new");
  int removed = 0;
  std::string kept;
  scan_players(players, [&](std::string_view bytes) {
    if (bytes.substr(0, kNameLength) == name) {
      ++removed;
    } else {
      kept += bytes;
    }
    if (kept.size() >= kPlayerRecordSize * kScanRecords) {
      replaced.append(kept);
      kept.clear();
    }
    return true;
  });
  replaced.append(kept + read_torn_tail(players));
  replaced.commit();
  return removed;
}

// The page --html names, for the BBS that CONFIG names; none without --html.
PageInfo page_for(const SysopCall& call, const BulletinPaths& paths) {
  if (call.page_path.empty()) return {};
  return {call.page_path, paths.bbs, page_time(call.platform.now())};
}

int remove_player(SysopCall& call) {
  const std::string_view given = call.operands[0];
  // Matched as a visit matches its caller: the first 30 characters, padded with blanks.
  const std::string name = blank_padded(given, kNameLength);
  const BulletinPaths paths = bulletin_paths(call.files, call.operands[1]);
  int removed = 0;
  try {
    removed = take_records_out(call.files, name, paths, call.page_path);
  } catch (const IoError& error) {
    throw CommandFailed{std::string(std::strerror(error.error_number)) + "; nothing changed"};
  }
  if (removed == 0) {
    throw CommandFailed{"no player named " + quoted(without_blanks(name)) +
                        " in the player file; nothing changed"};
  }
  call.out << "Removed " << quoted(without_blanks(name)) << " from the player file"
           << (removed > 1 ? " (" + std::to_string(removed) + " records of that name)" : "");
  if (given.size() > kNameLength) call.out << ", matched on the first 30 characters of NAME";
  call.out << ".\n";
  try {
    publish_scoreboard(call.files, paths.ansi, paths.plain, page_for(call, paths));
  } catch (const IoError& error) {
    throw CommandFailed{"the bulletins or the page could not be written afresh: " +
                        std::string(std::strerror(error.error_number))};
  }
  call.out << "Wrote " << quoted(paths.ansi) << " and " << quoted(paths.plain)
           << (call.page_path.empty() ? "" : ", and the page " + quoted(call.page_path) + ",")
           << " afresh from the players that remain.\n";
  return 0;
}

int reset_now(SysopCall& call) {
  const BulletinPaths paths = bulletin_paths(call.files, call.operands[0]);
  std::vector<std::string> deleted;
  {
    PlayerFileLock lock(call.files);
    deleted = delete_month_files(call.files, paths.ansi, paths.plain);
  }
  // The page shows the empty scoreboard the next visit starts from.
  if (!call.page_path.empty()) publish_score_page(call.files, page_for(call, paths));
  if (deleted.empty()) {
    call.out << "Nothing to delete: there was no player file and no bulletin.\n";
    return 0;
  }
  call.out << "Deleted";
  for (std::size_t i = 0; i < deleted.size(); ++i) {
    call.out << (i == 0 ? " " : i + 1 == deleted.size() ? " and " : ", ") << quoted(deleted[i]);
  }
  call.out << ". The next visit starts a new month's scoreboard.\n";
  if (!call.page_path.empty()) call.out << "Wrote the page " << quoted(call.page_path) << ".\n";
  return 0;
}

int export_league_board(SysopCall& call) {
  return league_export(call.platform, call.out, call.err);
}

int import_league_boards(SysopCall& call) {
  return league_import_with_page(call.platform, call.out, call.err, call.page_path);
}

int make_league_key(SysopCall& call) {
  return league_keygen(call.platform, call.out, call.err);
}

int check_league(SysopCall& call) {
  return league_check(call.platform, call.out, call.err);
}

constexpr SysopCommand kCommands[] = {
    {{"--players", "", "list every player, richest first as the scoreboard ranks them", "--tsv",
      "with --players: the same rows as tab-separated place, name, money, date"},
     list_players},
    {{"--remove", "NAME CONFIG",
      "take the player NAME off the player file and write both bulletins afresh"},
     remove_player},
    {{"--reset", "CONFIG", "the monthly reset now: the player file and both bulletins deleted"},
     reset_now},
    {{"--league-export", "", "write this BBS's board to the league's echomail area (LEAGUE.CFG)"},
     export_league_board},
    {{"--league-import", "",
      "rank the newest boards of the league's BBSes into the two league bulletins"},
     import_league_boards},
    {{"--league-keygen", "",
      "make this BBS's league key: LEAGUE.KEY, and the key line for every LEAGUE.CFG"},
     make_league_key},
    {{"--league-check", "",
      "each member's newest board and what an import would skip; exit 1 on a fault"},
     check_league},
};

}  // namespace

std::vector<CommandSyntax> sysop_command_syntax() {
  std::vector<CommandSyntax> syntax;
  for (const SysopCommand& command : kCommands) syntax.push_back(command.syntax);
  return syntax;
}

int run_sysop_command(const CommandLine& line, Platform& platform, std::ostream& out,
                      std::ostream& err) {
  const auto command =
      std::find_if(std::begin(kCommands), std::end(kCommands),
                   [&](const SysopCommand& c) { return c.syntax.name == line.command->name; });
  const std::string name(command->syntax.name);
  SysopCall call{platform,      platform.files(),    out, err, line.operands,
                 line.modifier, line.score_page_path};
  try {
    return command->run(call);
  } catch (const CommandFailed& failure) {
    err << "craps " << name << ": " << failure.reason << "\n";
  } catch (const IoError& error) {
    err << "craps " << name << ": " << std::strerror(error.error_number)
        << (error.error_number == EWOULDBLOCK ? " (the player file stayed locked)" : "")
        << "; nothing changed\n";
  }
  return 1;
}

}  // namespace craps
