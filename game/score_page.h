// The scoreboard as a page for the BBS's web site: the local top five and, for a folder in a
// league, the league's top five and each member's last heard, as one whole HTML5 page and
// as a fragment of the same tables for the sysop's own page. Names come from the player
// file and from other BBSes' boards, so every one is code page 437 turned into UTF-8 and
// escaped: no name adds markup. The page loads nothing and runs nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace craps {

// The league's part of the page as the last --league-import ranked it, kept in the door's
// folder so that a visit's end writes the page whole.
inline constexpr std::string_view kLeagueTableFile = "LEAGUE.TOP";

// One place of a scoreboard, in code page 437, as the bulletins show it.
struct PageRow {
  std::string name, money_text, bbs;
};

struct PageMember {
  std::string address, bbs;
  std::string last_heard;  // YYYY-MM-DD, empty when nothing was heard
};

struct LeagueTable {
  std::string league, epoch, bbs;
  std::vector<PageRow> top;  // the five places
  std::vector<PageMember> members;
};

std::string league_table_text(const LeagueTable& table);
// nullopt for anything that is not such a text; what it gives is bounded.
std::optional<LeagueTable> parse_league_table(std::string_view text);
void write_league_table(Files& files, const LeagueTable& table);
// The league table the last import stored, or nullopt when it has none (or none that reads).
std::optional<LeagueTable> read_league_table(Files& files);

struct ScorePage {
  std::string bbs;      // the BBS's name, code page 437
  std::string written;  // page_time of the moment
  std::vector<PageRow> local;
  std::optional<LeagueTable> league;
};

std::string score_page_html(const ScorePage& page);
std::string score_fragment_html(const ScorePage& page);

// The fragment's name beside the page: "scores.html" gives "scores.inc.html".
std::string fragment_path(std::string_view page_path);
std::string page_time(const LocalTime& time);  // YYYY-MM-DD HH:MM

// Where and for whom a command or a visit writes the page; an empty path writes none.
struct PageInfo {
  std::string path, bbs, written;
};

// Replaces the page and its fragment whole, each keeping its old owner and permissions.
void write_score_page(Files& files, std::string_view path, const ScorePage& page);

}  // namespace craps
