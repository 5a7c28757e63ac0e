// --league-check: what the area holds for each member and every board an import would skip,
// worded for the sysop whose cron mails it.
#include <cstdint>
#include <sstream>

#include "common/clock.h"
#include "common/sysop_text.h"
#include "common/text.h"
#include "league/league.h"

namespace craps {

namespace {

// The day number of a board's YYYY-MM-DD; nullopt for no such day.
std::optional<std::int64_t> board_day(std::string_view date) {
  // The length is tested first because substr throws when it starts past the end. "2024-05-06" is
  // then read as 2024, 5 and 6.
  if (date.size() != 10) return std::nullopt;
  const auto year = small_whole_number(date.substr(0, 4));
  const auto month = small_whole_number(date.substr(5, 2));
  const auto day = small_whole_number(date.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  return day_number(*year, *month, *day);
}

// A board can be dated ahead when its BBS's clock or time zone is ahead of this one, so a negative
// count has words of its own.
std::string days_text(std::int64_t days) {
  if (days <= 0) return days < 0 ? "dated ahead of today" : "today";
  return std::to_string(days) + (days == 1 ? " day ago" : " days ago");
}

// Words only the kinds of skip worth a line; any other falls to the plain "skipped".
std::string why_skipped(const SkippedMessage& skipped) {
  switch (skipped.why) {
    case NoBoard::kForged:
      return "forged: " + skipped.detail;
    case NoBoard::kBroken:
      return "cut short or broken";
    case NoBoard::kNotInLeague:
      return "from outside the league's nodes";
    default:
      return "skipped";
  }
}

}  // namespace

// Goes through the nodes for silent members, then the skipped boards and the conflicts, counting
// faults on the way. It touches no file, so the result depends on its arguments alone.
LeagueCheck check_area(const LeagueConfig& config, const AreaReading& area,
                       const LocalTime& today) {
  std::ostringstream out;
  const std::int64_t now = today.day_number;
  std::size_t stale = 0, faulty = 0;
  out << "League " << config.league << ", epoch " << config.epoch << ", on " << iso_date_text(today)
      << "; a member is silent after " << config.stale_days
      << (config.stale_days == 1 ? " day" : " days") << "\n";
  for (const FtnAddress& node : config.nodes) {
    const std::string address = node.text();
    const bool own = node == config.address;
    std::optional<BoardHeader> newest;
    std::string file, bbs;
    if (own) {
      // This BBS is judged by its own newest message in the area, not by its player file, so
      // exports that have stopped show up as silence too.
      newest = area.own_newest;
      file = area.own_file;
      bbs = config.bbs + " (this BBS)";
    } else if (const auto found = area.newest.boards().find(address);
               found != area.newest.boards().end()) {
      newest = found->second.reading.board.header;
      file = found->second.file;
      // A member shown by its address (its name unsigned) is not named twice.
      if (found->second.bbs != address) {
        bbs = shown_to_sysop(found->second.bbs, OutsideBytes::kCp437);
      }
    }
    out << "  " << address << (bbs.empty() ? "" : " " + bbs) << ": ";
    const std::optional<std::int64_t> day = newest ? board_day(newest->date) : std::nullopt;
    // No board and an unreadable date both count as silent. With stale_days 7, a board 7 days old
    // still passes and one of 8 days is silent; one dated ahead gives a negative age and passes.
    const bool silent = !day || now - *day > config.stale_days;
    if (!newest) {
      out << "nothing heard";
    } else {
      out << "board " << newest->seq << " of " << newest->date << " in " << file << ", "
          << (day ? days_text(now - *day) : "of no such day");
    }
    if (config.key_of(node) == nullptr) out << ", unsigned";
    if (silent) {
      ++stale;
      out << ": SILENT";
    }
    out << "\n";
  }
  for (const AreaReading::Skip& skip : area.faults) {
    // Read without a test, so every skip put into `faults` must carry a claimed header.
    const BoardHeader& claimed = *skip.message.claimed;
    out << "  skipped " << skip.file << ", board " << claimed.seq << " of " << claimed.date
        << " under " << claimed.node.text() << ": " << why_skipped(skip.message) << "\n";
    // A board from outside the league is listed but is no fault, so a stranger's message does not
    // make the check fail.
    if (skip.message.why != NoBoard::kNotInLeague) ++faulty;
  }
  const NewestBoards& newest = area.newest;
  for (const NewestBoards::Conflict& conflict : newest.conflicts()) {
    out << "  " << conflict_text(conflict) << "\n";
    // A conflict counts with the forged and broken boards in the last line.
    ++faulty;
  }
  out << "Passed over as an import would: " << newest.older() << " older, " << newest.same_seq()
      << " repeating a board's seq, " << area.skipped_for(NoBoard::kOwn) << " of this BBS, "
      << area.skipped_for(NoBoard::kOtherLeague) << " of another league or epoch, "
      << area.skipped_for(NoBoard::kUnreadable) << " with no board\n";
  if (stale == 0 && faulty == 0) {
    out << "All well.\n";
  } else {
    out << "Faults: " << stale << " silent " << (stale == 1 ? "member" : "members") << ", "
        << faulty << " forged or broken " << (faulty == 1 ? "board" : "boards") << "\n";
  }
  // check_league turns this flag into the failed command.
  return {out.str(), stale > 0 || faulty > 0};
}

}  // namespace craps
