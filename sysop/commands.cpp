// The sysop's commands: listing the players, taking one off, the monthly reset now, and
// the league's export and import.
#include "sysop/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

#include "common/command_failure.h"
#include "common/sysop_text.h"
#include "common/text.h"
#include "door/config_file.h"
#include "door/start.h"
#include "game/player_file.h"
#include "game/scoreboard.h"
#include "league/league.h"
#include "sysop/check.h"
#include "sysop/player_list.h"

namespace craps {

namespace {

struct SysopCall {
  Platform& platform;  // the date, for the league's messages
  Files& files;
  std::span<const std::string> operands;
  bool modifier = false;
  std::ostream& listing;    // where a listing goes as it is read, ahead of the report
  const CommandLine& line;  // the options a visit would take, for --check
};

// A command gives its report, what it did (or the listing), or throws CommandFailed.
struct SysopCommand {
  CommandSyntax syntax;
  std::string (*run)(SysopCall& call);
  // Its failures are told under the command's name; the league's name their own file.
  bool failures_named = true;
  // The log takes its report; of a listing, which goes straight out, only that it was given.
  bool report_logged = true;
  // A command that only looks (--check) writes no file, the log's included.
  bool logged = true;
};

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
  std::optional<DoorConfig> read;
  try {
    read = read_config(files, path);
  } catch (const IoError& error) {
    throw CommandFailed{"cannot read the configuration file " + quote_for_sysop(path) + ": " +
                        std::strerror(error.error_number)};
  }
  if (!read) {
    throw CommandFailed{"the configuration file " + quote_for_sysop(path) +
                        " has fewer than the 8 lines a configuration has"};
  }
  if (read->ansi_bulletin_path.empty() || read->plain_bulletin_path.empty()) {
    throw CommandFailed{"the configuration file " + quote_for_sysop(path) +
                        " names no bulletin file on line 6 or 7"};
  }
  return {std::move(read->ansi_bulletin_path), std::move(read->plain_bulletin_path),
          std::move(read->bbs_name)};
}

// The page --html names, for the BBS that CONFIG names; none without --html.
PageInfo page_for(const SysopCall& call, const BulletinPaths& paths) {
  if (call.line.score_page_path.empty()) return {};
  return {call.line.score_page_path, paths.bbs, page_time(call.platform.now())};
}

std::string list_players(SysopCall& call) {
  // Streamed as it is read: however large the file, memory stays flat.
  write_player_listing(call.files, call.listing, call.modifier);
  return {};
}

std::string remove_player(SysopCall& call) {
  const std::string_view given = call.operands[0];
  // Matched as a visit matches its caller: the name's width, padded with blanks.
  const std::string name = blank_padded(given, kPlayerNameLength);
  const BulletinPaths paths = bulletin_paths(call.files, call.operands[1]);
  int removed = 0;
  try {
    removed =
        remove_player_records(call.files, name, paths.ansi, paths.plain, call.line.score_page_path);
  } catch (const IoError& error) {
    throw CommandFailed{io_error_text(error.error_number) + "; nothing changed"};
  }
  if (removed == 0) {
    throw CommandFailed{"no player named " + quote_for_sysop(without_blanks(name)) +
                        " in the player file; nothing changed"};
  }
  std::string report =
      "Removed " + quote_for_sysop(without_blanks(name)) + " from the player file" +
      (removed > 1 ? " (" + std::to_string(removed) + " records of that name)" : "");
  if (given.size() > kPlayerNameLength) {
    report += ", matched on the first " + std::to_string(kPlayerNameLength) + " characters of NAME";
  }
  report += ".\n";
  try {
    publish_scoreboard(call.files, paths.ansi, paths.plain, page_for(call, paths));
  } catch (const IoError& error) {
    throw CommandFailed{.reason = "the bulletins or the page could not be written afresh: " +
                                  io_error_text(error.error_number),
                        .report = report};
  }
  return report + "Wrote " + quote_for_sysop(paths.ansi) + " and " + quote_for_sysop(paths.plain) +
         (call.line.score_page_path.empty()
              ? ""
              : ", and the page " + quote_for_sysop(call.line.score_page_path) + ",") +
         " afresh from the players that remain.\n";
}

std::string reset_now(SysopCall& call) {
  const BulletinPaths paths = bulletin_paths(call.files, call.operands[0]);
  std::vector<std::string> deleted;
  std::string report;
  {
    PlayerFileLock lock(call.files);
    deleted = delete_month_files(call.files, paths.ansi, paths.plain);
    if (deleted.empty()) {
      report = "Nothing to delete: there was no player file and no bulletin.\n";
    } else {
      report = "Deleted";
      for (std::size_t i = 0; i < deleted.size(); ++i) {
        report += (i == 0                    ? " "
                   : i + 1 == deleted.size() ? " and "
                                             : ", ") +
                  quote_for_sysop(deleted[i]);
      }
      report += ". The next visit starts a new month's scoreboard.\n";
    }
    // Once files are gone, a later failure is told with what was deleted, never as a
    // reset that changed nothing.
    try {
      // A reset from cron at midnight on the 1st is that day's reset: visits after it keep
      // the new month's records.
      mark_month_reset(call.files, call.platform.now());
    } catch (const IoError& error) {
      throw CommandFailed{
          .reason = "the reset's date could not be kept: " + io_error_text(error.error_number),
          .report = report};
    }
  }
  if (call.line.score_page_path.empty()) return report;
  // The page shows the empty scoreboard the next visit starts from.
  try {
    publish_score_page(call.files, page_for(call, paths));
  } catch (const IoError& error) {
    throw CommandFailed{
        .reason = "the page could not be written afresh: " + io_error_text(error.error_number),
        .report = report};
  }
  return report + "Wrote the page " + quote_for_sysop(call.line.score_page_path) + ".\n";
}

std::string check_set_up(SysopCall& call) {
  CheckResult result = check_setup({.config = call.operands[0],
                                    .host_line = call.line.host_line,
                                    .aliases = call.line.aliases,
                                    .headless = call.line.headless,
                                    .score_page_path = call.line.score_page_path},
                                   call.platform);
  if (result.failure) throw CommandFailed{.reason = *result.failure, .report = result.report};
  return result.report;
}

std::string export_league_board(SysopCall& call) {
  return league_export(call.platform);
}

std::string import_league_boards(SysopCall& call) {
  return league_import(call.platform, call.line.score_page_path);
}

std::string make_league_key(SysopCall& call) {
  return league_keygen(call.platform);
}

std::string check_league(SysopCall& call) {
  return league_check(call.platform);
}

constexpr SysopCommand kCommands[] = {
    {{"--players", "", "list every player, richest first as the scoreboard ranks them", "--tsv",
      "with --players: the same rows as tab-separated place, name, money, date"},
     list_players,
     true,
     false},
    {{"--remove", "NAME CONFIG",
      "take the player NAME off the player file and write both bulletins afresh"},
     remove_player},
    {{"--reset", "CONFIG", "the monthly reset now: the player file and both bulletins deleted"},
     reset_now},
    {{.name = "--check",
      .operands = "CONFIG",
      .help = "read CONFIG and its drop file as a visit would, and say what it would do",
      .takes_caller_line = true},
     check_set_up,
     true,
     true,
     false},
    {{"--league-export", "", "write this BBS's board to the league's echomail area (LEAGUE.CFG)"},
     export_league_board,
     false},
    {{"--league-import", "",
      "rank the newest boards of the league's BBSes into the two league bulletins"},
     import_league_boards,
     false},
    {{"--league-keygen", "",
      "make this BBS's league key: LEAGUE.KEY, and the key line for every LEAGUE.CFG"},
     make_league_key,
     false},
    {{"--league-check", "",
      "each member's newest board and what an import would skip; exit 1 on a fault"},
     check_league,
     false,
     true,
     false},  // it only looks, so it leaves no line in the log either
};

}  // namespace

std::vector<CommandSyntax> sysop_command_syntax() {
  std::vector<CommandSyntax> syntax;
  for (const SysopCommand& command : kCommands) syntax.push_back(command.syntax);
  return syntax;
}

namespace {

// A command's line in the log: the command as given, its exit status, and what it did or
// why not, its report's lines joined on one line.
void log_command(Platform& platform, const CommandLine& line, const SysopCommand& command,
                 int status, std::string_view report, std::string_view reason) {
  DoorLog log(platform, line.log);
  std::string event = std::string(command.syntax.name);
  if (line.modifier) event += " " + std::string(command.syntax.modifier);
  for (const std::string& operand : line.operands) event += " " + operand;
  event += " status=" + std::to_string(status);
  std::string told;
  if (!command.report_logged) {
    if (status == 0) told = "listed";
  } else {
    for (std::size_t at = 0; at < report.size();) {
      std::size_t end = report.find('\n', at);
      if (end == std::string_view::npos) end = report.size();
      const std::string_view piece = without_blanks(report.substr(at, end - at));
      if (!piece.empty()) told += (told.empty() ? "" : " / ") + std::string(piece);
      at = end + 1;
    }
  }
  if (!reason.empty()) told += (told.empty() ? "" : " / ") + std::string(reason);
  if (!told.empty()) event += ": " + told;
  log.write("sysop", event);
}

}  // namespace

int run_sysop_command(const CommandLine& line, Platform& platform, std::ostream& out,
                      std::ostream& err) {
  const auto command =
      std::find_if(std::begin(kCommands), std::end(kCommands),
                   [&](const SysopCommand& c) { return c.syntax.name == line.command->name; });
  const std::string told =
      command->failures_named ? "craps " + std::string(command->syntax.name) + ": " : "craps: ";
  SysopCall call{platform, platform.files(), line.operands, line.modifier, out, line};
  // Every command's ending becomes its exit status here, and only here.
  std::string report, reason;
  int status = 0;
  try {
    report = command->run(call);
  } catch (const CommandFailed& failure) {
    report = failure.report;
    reason = failure.reason;
    status = failure.kind == CommandFailed::Kind::kWrongSetUp ? 2 : 1;
  } catch (const IoError& error) {
    reason = io_error_text(error.error_number) +
             (error.error_number == EWOULDBLOCK ? " (the player file stayed locked)" : "") +
             "; nothing changed";
    status = 1;
  }
  // What was done first, then why it stopped, also where both go to one file.
  out << report << std::flush;
  if (!reason.empty()) err << told << reason << "\n";
  if (command->logged) log_command(platform, line, *command, status, report, reason);
  return status;
}

}  // namespace craps
