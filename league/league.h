// The InterBBS league: this BBS's board goes out as an echomail message, the boards of the
// other BBSes come in the same way, and the league bulletins rank them all together.
#pragma once

#include <string>

#include "league/area.h"
#include "league/export.h"
#include "league/league_file.h"
#include "league/ranking.h"
#include "platform/platform.h"

namespace craps {

inline constexpr std::string_view kLeagueLockFile = "LEAGUE.LCK";

// The sysop commands. Each reads LEAGUE.CFG in the current folder and gives its report of
// what it did. A file that cannot be read or written is a CommandFailed; a wrong league
// file one of kind kWrongSetUp, and nothing is written then.
std::string league_export(Platform& platform);
// With a page path, the scoreboard page is written afresh as well (game/score_page.h).
std::string league_import(Platform& platform, const std::string& page_path = {});
// A new key pair: the secret half into LEAGUE.KEY, never over one that is there; the report
// is the one line for every member's LEAGUE.CFG.
std::string league_keygen(Platform& platform);
// Reads the area as an import would and changes nothing. A member gone silent or a board
// of the league that would be skipped as forged or broken is a CommandFailed whose report
// is the check's lines.
std::string league_check(Platform& platform);

// The check's lines and whether any is a fault, for the area as read on `today`.
struct LeagueCheck {
  std::string text;
  bool fault = false;
};
LeagueCheck check_area(const LeagueConfig& config, const AreaReading& area, const LocalTime& today);

}  // namespace craps
