// The league's four commands and their reports: the export of this BBS's board, the import
// of everyone's, the key pair and the check.
#include "league/league.h"

#include <sstream>

#include "common/clock.h"
#include "common/command_failure.h"
#include "common/sysop_text.h"
#include "game/player_file.h"
#include "game/score_page.h"

namespace craps {

namespace {

// Serialises the league's commands with each other; a visit never takes it.
File take_league_lock(Files& files) {
  // The lock is only of use while the returned File lives, so export and import each keep it in a
  // local until their report is built. The file is opened for reading and writing though nothing
  // is stored in it here; it is there to be locked.
  File lock(files, kLeagueLockFile, FileMode::kReadWrite);
  lock.lock(kPlayerLockWait);
  return lock;
}

// The noun is taken as given, for phrases that read the same for any count, such as "0 older" or
// "1 of this BBS".
std::string count_of(std::size_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what);
}

// "1 player", "2 players": the noun, with an s for any count but one, then the rest.
std::string count_of(std::size_t count, std::string_view noun, std::string_view rest) {
  // Only the noun takes the s, so the rest can go on with the phrase: 1, "absurd amount", "
  // dropped" gives "1 absurd amount dropped", and 3 gives "3 absurd amounts dropped".
  return count_of(count, std::string(noun) + (count == 1 ? "" : "s") + std::string(rest));
}

// Takes the lock, loads the key, reads the players, draws a seq, then encodes and writes the
// message. `step` names what is under way, so the one handler at the end can word any IoError; set
// it anew before a call that fails for another reason.
std::string export_board(Platform& platform, const LeagueConfig& config) {
  Files& files = platform.files();
  std::string step = "cannot take " + std::string(kLeagueLockFile);
  try {
    File lock = take_league_lock(files);
    // The key comes before the seq and the message: a missing or unfit key throws CommandFailed
    // here, which is why its texts can say that nothing was exported.
    const std::optional<SecretKey> key = load_secret_key(files, config);
    step = "cannot read the player file";
    // The 0 only holds the place of the seq, which is filled in once the player file has been
    // read, so a failure there uses up no number.
    Board board{{config.league, config.epoch, config.address, 0, iso_date_text(platform.now())},
                own_players(files)};
    step = "cannot count on in " + std::string(kLeagueSeqFile);
    // Drawn under the league lock, so two exports at once cannot both count on from the same
    // number.
    board.header.seq = next_seq(files);
    // A null key makes message_text leave out both signature lines, and the report below then says
    // "unsigned".
    const std::string bytes =
        encode_board_message(config, board, platform.now(), key ? &*key : nullptr);
    step = "cannot write a message in " + config.messages;
    const std::string name = write_new_message(files, config.messages, bytes);
    std::ostringstream out;
    out << "Exported board " << board.header.seq << " of league " << config.league << ", epoch "
        << config.epoch << ": " << count_of(board.players.size(), "player", "") << ", as "
        << in_folder(config.messages, name) << " in area " << config.area
        << (key ? ", signed" : ", unsigned (no " + std::string(kLeagueKeyFile) + ")") << "\n";
    return out.str();
  } catch (const IoError& error) {
    fail_at(step, error);
  }
}

// What an import or check says of a member without a key line.
std::string unsigned_note(const LeagueConfig& config, const FtnAddress& member) {
  // Goes by the key line alone, not by what a message carried. The empty string lets callers
  // append the result without a test.
  if (config.key_of(member) != nullptr) return "";
  return ", unsigned (no key line in " + std::string(kLeagueFile) + ")";
}

// Writes one member's line of the import report: address, name, board, player count, then whatever
// was dropped and how it was signed. With `own` set the seq, date, file and signature are left
// out, since this BBS's board is built in import_boards and not read from a message.
void report_board(std::ostream& out, const LeagueConfig& config, const std::string& address,
                  const MessageBoard& board, bool own) {
  const BoardReading& reading = board.reading;
  // Another BBS's name is CP437; the sysop's terminal reads UTF-8, where no byte of it can
  // act as a control.
  out << "  " << address;
  // A member shown by its address (its name unsigned) is not named twice.
  if (board.bbs != address) {
    // This BBS's own name comes from the league file, whose parser refuses control characters, so
    // it is printed as it stands.
    out << " " << (own ? board.bbs : shown_to_sysop(board.bbs, OutsideBytes::kCp437));
  }
  out << ": ";
  if (own) {
    out << "this BBS";
  } else {
    out << "board " << reading.board.header.seq << " of " << reading.board.header.date << " in "
        << board.file;
  }
  out << ", " << count_of(reading.board.players.size(), "player", "");
  if (reading.absurd > 0) out << ", " << count_of(reading.absurd, "absurd amount", " dropped");
  if (reading.capped > 0) {
    // The limit is printed between the two halves of the phrase: two capped lines read "2 lines
    // past", the value of kMaxBoardPlayers, then "not read".
    out << ", " << count_of(reading.capped, "line", " past ") << kMaxBoardPlayers << " not read";
  }
  if (!own && board.verified) {
    out << (board.name_signed ? ", signed"
                              : ", signed but not its BBS name (an older door's "
                                "board): shown by its address");
  } else if (!own) {
    out << unsigned_note(config, reading.board.header.node);
  }
  out << "\n";
}

// Gives the sysop the whole import: a line for each member, the counts of skipped messages, the
// forged ones, the conflicts and the files written. It only formats what import_boards hands it,
// and its "Wrote" line holds because it is called after the bulletins are written.
void report_import(std::ostream& out, const LeagueConfig& config, const AreaReading& area,
                   const MessageBoard& own, const LeagueTop& top) {
  const NewestBoards& newest = area.newest;
  // The own board is not among the newest ones heard, so it is added by hand: four boards heard
  // make "5 boards".
  out << "League " << config.league << ", epoch " << config.epoch << ": "
      << count_of(newest.boards().size() + 1, "board", "") << ", "
      << count_of(top.players, "player", " ranked") << "\n";
  // This BBS leads the list, and the loop then passes over its node so that it is not listed
  // twice. The others follow in the order of the 'nodes' line.
  report_board(out, config, config.address.text(), own, true);
  for (const FtnAddress& node : config.nodes) {
    const std::string address = node.text();
    if (node == config.address) continue;
    // The boards are looked up by the address as text, so the lookup must use FtnAddress::text()
    // as well.
    const auto found = newest.boards().find(address);
    if (found == newest.boards().end()) {
      out << "  " << address << ": no board yet" << unsigned_note(config, node) << "\n";
    } else {
      report_board(out, config, address, found->second, false);
    }
  }
  out << "Skipped: " << count_of(area.skipped_for(NoBoard::kOwn), "of this BBS") << ", "
      << count_of(newest.older(), "older") << ", "
      << count_of(newest.same_seq(), "repeating a board's seq") << ", "
      << count_of(area.skipped_for(NoBoard::kOtherLeague), "of another league or epoch") << ", "
      << count_of(area.skipped_for(NoBoard::kNotInLeague), "from outside the league") << ", "
      << count_of(area.skipped_for(NoBoard::kBroken), "cut short or broken") << ", "
      << count_of(area.skipped_for(NoBoard::kForged), "forged") << ", "
      << count_of(area.skipped_for(NoBoard::kUnreadable), "unreadable or no board") << "\n";
  // Forged messages alone get a line of their own here; other kinds of fault show only in the
  // counts above, and --league-check lists them singly. `claimed` is read without a test, so a
  // forged skip must carry the header it claimed.
  for (const AreaReading::Skip& skip : area.faults) {
    if (skip.message.why == NoBoard::kForged) {
      out << "Forged: " << skip.file << " under " << skip.message.claimed->node.text() << ": "
          << skip.message.detail << "\n";
    }
  }
  for (const NewestBoards::Conflict& conflict : newest.conflicts()) {
    out << conflict_text(conflict) << "\n";
  }
  if (top.repeated > 0) out << count_of(top.repeated, "repeated name", " dropped") << "\n";
  out << "Wrote " << config.ansi_bulletin << " and " << config.plain_bulletin << "\n";
}

// Reads everything before it writes anything: a failure in the area or the player file leaves the
// bulletins as they were. The writes then go one by one, so a failure at the table or the page
// leaves the files before it already new. `step` words the failure as in export_board.
std::string import_boards(Platform& platform, const LeagueConfig& config,
                          const std::string& page_path) {
  Files& files = platform.files();
  std::string step = "cannot take " + std::string(kLeagueLockFile);
  try {
    File lock = take_league_lock(files);
    step = "cannot list the messages in " + config.messages;
    const AreaReading area = read_area(files, config);
    step = "cannot read the player file";
    MessageBoard own;
    // The own board is taken fresh from the player file, not from an exported message, so it has
    // neither seq nor date, and the ranking is right even when the last export is old.
    own.reading.board = {{config.league, config.epoch, config.address, 0, ""}, own_players(files)};
    // No message was parsed that could have been cut short, so the mark is set by hand.
    own.reading.whole = true;
    own.bbs = config.bbs;
    const LeagueTop top = rank_league(own, area.newest, config.nodes);
    const std::vector<PageMember> heard = last_heard(config, area);
    step = "cannot write the league bulletins";
    write_bulletin_files(files, config.ansi_bulletin, config.plain_bulletin,
                         league_bulletin_lines(top, heard));
    step = "cannot write " + std::string(kLeagueTableFile);
    // Built from the same ranking and the same members heard as the bulletins, so the table and
    // the bulletins agree.
    const LeagueTable table = league_table_of(config, top, heard);
    write_league_table(files, table);
    // An empty path means that no page was asked for; the report leaves out its line by the same
    // test.
    if (!page_path.empty()) {
      step = "cannot write the scoreboard page " + page_path;
      publish_score_page(files, {page_path, config.bbs, page_time(platform.now())});
    }
    std::ostringstream out;
    report_import(out, config, area, own, top);
    if (!page_path.empty())
      out << "Wrote " << page_path << " and " << fragment_path(page_path) << "\n";
    return out.str();
  } catch (const IoError& error) {
    fail_at(step, error);
  }
}

// A new key pair; the report is the public half's key line.
std::string make_key(Platform& platform, const LeagueConfig& config) {
  // write_new_key returns only once the secret half is synced, so no key line is printed for a key
  // that was not kept. The line has the form take_member_key reads, as in "key 1:2/3 = " and the
  // key.
  return "key " + config.address.text() + " = " + public_key_text(write_new_key(platform)) + "\n";
}

// Runs a league command on the league file, when it reads.
template <typename Command>
std::string run_on_league_file(Platform& platform, Command&& command) {
  // A league file that does not read stops the command before it starts, so none of the four
  // commands works with half a configuration.
  const auto config = read_league_file(platform.files());
  if (const auto* error = std::get_if<LeagueFileError>(&config)) {
    throw CommandFailed{error->text, CommandFailed::Kind::kWrongSetUp};
  }
  return command(platform, std::get<LeagueConfig>(config));
}

// The check's lines; with a fault among them, they are the report of a failed command.
std::string check_league(Platform& platform, const LeagueConfig& config) {
  LeagueCheck check;
  try {
    // Takes no league lock, as it only reads.
    check = check_area(config, read_area(platform.files(), config), platform.now());
  } catch (const IoError& error) {
    fail_at("cannot list the messages in " + config.messages, error);
  }
  if (check.fault) {
    // The check's lines travel inside the failure, so the sysop still gets them along with the
    // failed outcome.
    throw CommandFailed{"the league check found a fault (above)", CommandFailed::Kind::kNotDone,
                        check.text};
  }
  return check.text;
}

}  // namespace

std::string league_export(Platform& platform) {
  return run_on_league_file(platform, export_board);
}

std::string league_import(Platform& platform, const std::string& page_path) {
  // page_path is captured by reference, which holds because the command runs before league_import
  // returns.
  return run_on_league_file(platform, [&page_path](Platform& p, const LeagueConfig& config) {
    return import_boards(p, config, page_path);
  });
}

std::string league_keygen(Platform& platform) {
  return run_on_league_file(platform, make_key);
}

std::string league_check(Platform& platform) {
  return run_on_league_file(platform, check_league);
}

}  // namespace craps
