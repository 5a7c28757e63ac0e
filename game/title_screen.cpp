// The graphics question and the title screen: the banner, the version and the credits.
#include "game/title_screen.h"

#include <array>
#include <string_view>

#include "common/cp437.h"
#include "common/text.h"
#include "common/version.h"
#include "terminal/terminal.h"

namespace craps {

namespace {

// The _cp437 literals hold one byte for each character shown, so size() counts screen columns; the
// width checks below rest on that. Here 8 blanks and 64 strokes make 72.
constexpr std::string_view kRule =
    u8"        ────────────────────────────────────────────────────────────────"_cp437;

// The program's name in block letters, three rows a word.
constexpr std::array<std::string_view, 3> kFirstWord{
    u8"            ┌──── ──┬── ┌───┐ ┌───┐ ┌───┐ ┌──── ──┬── ─┬──┐ ┌────"_cp437,
    u8"            └───┐   │   │   │ │   │ ├───┘ └───┐   │    │  │ ├───"_cp437,
    u8"            ────┘   │   └───┘ └───┘ │     ────┘ ──┴── ─┴──┘ └────"_cp437,
};
constexpr std::array<std::string_view, 3> kSecondWord{
    u8"                         ┌──── ┌───┐ ┌───┐ ┌───┐ ┌────"_cp437,
    u8"                         │     ├──┬┘ ├───┤ ├───┘ └───┐"_cp437,
    u8"                         └──── │  └─ │   │ │     ────┘"_cp437,
};

// The version's 12 characters leave 60 of the 72 columns to the two white pieces, blanks included.
// A longer version text needs as many strokes fewer.
constexpr std::array<ColouredText, 3> kVersionRule{{
    {TextColour::kWhite, u8"        ─────────────────────"_cp437},
    {TextColour::kGreen, " VERSION 2.1"},
    {TextColour::kWhite, u8" ──────────────────────────────"_cp437},
}};

constexpr std::array<ColouredText, 2> kCreditsTop{{
    {TextColour::kRed, "                A Tournament Dice Game for Bulletin Board Systems"},
    {TextColour::kRed, "          Written by the Stoopside Crew - free to share with any sysop"},
}};
constexpr std::array<ColouredText, 2> kCreditsBottom{{
    {TextColour::kWhite,
     "        One play a day, 25 rolls a play: the richest five make the board"},
    {TextColour::kGreen, "                   Good luck, and may the bones roll your way!"},
}};

constexpr std::string_view kFooterRule =
    u8"                   ──────────────────────────────────────────"_cp437;

constexpr std::size_t kFramedWidth = 72;

// Tests three rows for width and a common left edge. A row may be shorter than the frame, but its
// first character that is no blank must stand exactly at indent; an all-blank row yields npos
// there and fails.
constexpr bool fits_the_frame(const std::array<std::string_view, 3>& rows, std::size_t indent) {
  for (std::string_view row : rows) {
    if (row.size() > kFramedWidth || row.find_first_not_of(' ') != indent) return false;
  }
  return true;
}
// Checked while compiling, so a rule redrawn to the wrong length stops the build instead of
// showing crooked on a caller's screen.
static_assert(kRule.size() == kFramedWidth);
static_assert(kVersionRule[0].text.size() + kVersionRule[1].text.size() +
                  kVersionRule[2].text.size() ==
              kFramedWidth);
// The rule is drawn to the frame's width around the version; a new version redraws it.
static_assert(kVersionRule[1].text.substr(kVersionRule[1].text.size() - kProgramVersion.size()) ==
              kProgramVersion);
static_assert(fits_the_frame(kFirstWord, 12), "the first word must start after 12 blanks");
static_assert(fits_the_frame(kSecondWord, 25), "the second word must start after 25 blanks");
// 19 blanks and 42 strokes: this rule is shorter than the frame and is measured by itself.
static_assert(kFooterRule.size() == 19 + 42);

void send_row(Visit& visit, TextColour colour, std::string_view text) {
  send_coloured(visit, colour, text);
  send_line(visit);
}

// One row in several colours.
void send_row(Visit& visit, const std::array<ColouredText, 3>& pieces) {
  send_pieces(visit, pieces);
  send_line(visit);
}

}  // namespace

void ask_graphics(Visit& visit) {
  for (;;) {
    clear_screen(visit);
    send_line(visit);
    send_line(visit);
    send_coloured(visit, TextColour::kRed, "Do you wish to use ANSI graphics? (Y/N): ");
    // No text goes with this colour: it is set for what comes next, the caller's typed answer.
    send_coloured(visit, TextColour::kWhite);
    // Folding the case first leaves one comparison for each letter; whatever is neither Y nor N,
    // an empty line included, falls through and the question is put again.
    const std::string answer = upper_case(read_line(visit, 1));
    if (answer == "Y") {
      visit.caller.ansi_graphics = 1;
      enable_graphics(visit.terminal);
      return;
    }
    if (answer == "N") {
      visit.caller.ansi_graphics = 0;
      disable_graphics(visit.terminal);
      return;
    }
  }
}

// Sends 17 rows, blank ones included, then waits in press_enter so that the next screen's clearing
// cannot wipe the title before it is read. Rows added here push that prompt further down.
void show_title_screen(Visit& visit) {
  clear_screen(visit);
  send_row(visit, TextColour::kWhite, kRule);
  for (std::string_view row : kFirstWord) send_row(visit, TextColour::kCyan, row);
  for (std::string_view row : kSecondWord) send_row(visit, TextColour::kYellow, row);
  send_row(visit, kVersionRule);
  send_line(visit);
  for (const auto& [colour, text] : kCreditsTop) send_row(visit, colour, text);
  send_line(visit);
  for (const auto& [colour, text] : kCreditsBottom) send_row(visit, colour, text);
  send_line(visit);
  send_row(visit, TextColour::kWhite, kFooterRule);
  send_line(visit);
  press_enter(visit);
}

}  // namespace craps
