// The main menu: a boxed list of four choices with a drop shadow.
#include "game/main_menu.h"

#include <array>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "common/text.h"
#include "game/craps_play.h"
#include "game/end_of_play.h"
#include "game/instructions.h"
#include "game/scoreboard.h"
#include "terminal/terminal.h"

namespace craps {

namespace {

// A row is split in three because the letter has its own colour while the text on both sides of it
// stays in the box's cyan.
struct Option {
  TextColour letter_colour;
  std::string_view letter;
  std::string_view rest;
};

constexpr std::string_view kBoxTop = u8"                            ┌────────────────────┐"_cp437;
constexpr std::string_view kBoxLeft = u8"                            │ <"_cp437;
constexpr std::string_view kBoxBottom =
    u8"                            └────────────────────┘"_cp437;
constexpr std::string_view kShadowRight = u8" █"_cp437;
constexpr std::string_view kShadowBelow =
    u8"                             ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀"_cp437;

// The letters alternate bright white and yellow.
constexpr std::array<Option, 4> kOptions{{
    {TextColour::kWhite, "I", u8">nstructions     │"_cp437},
    {TextColour::kYellow, "P", u8">lay the Game    │"_cp437},
    {TextColour::kWhite, "V", u8">iew High Scores │"_cp437},
    {TextColour::kYellow, "Q", u8">uit to BBS      │"_cp437},
}};

// In CP437 a character is one byte, so size() counts columns: 28 blanks and a 22-column box, which
// stands in columns 29 to 50.
static_assert(kBoxTop.size() == 28 + 22 && kBoxBottom.size() == kBoxTop.size());
// The lower shadow starts one column right of the box, at 30, and ends at 52, under the block that
// kShadowRight puts there.
static_assert(kShadowBelow.size() == 29 + 23);
// 31 columns, the letter and 18 more make 50, so the right wall meets the corners. Just the first
// row is checked; the others need an 18-column rest too.
static_assert(kBoxLeft.size() + 1 + kOptions[0].rest.size() == kBoxTop.size());

void draw_menu(Visit& visit) {
  clear_screen(visit);
  for (int i = 0; i < 5; ++i) send_line(visit);
  send_coloured(visit, TextColour::kCyan, kBoxTop);
  send_line(visit);
  for (const auto& [colour, letter, rest] : kOptions) {
    send_coloured(visit, TextColour::kCyan, kBoxLeft);
    send_coloured(visit, colour, letter);
    send_coloured(visit, TextColour::kCyan, rest);
    send_coloured(visit, TextColour::kWhite, kShadowRight);
    send_line(visit);
  }
  send_coloured(visit, TextColour::kCyan, kBoxBottom);
  send_coloured(visit, TextColour::kWhite, kShadowRight);
  send_line(visit);
  send_coloured(visit, TextColour::kWhite, kShadowBelow);
  send_line(visit);
  send_line(visit);
  send_coloured(visit, TextColour::kGreen, "Enter Choice: ");
  send_coloured(visit, TextColour::kWhite);
}

}  // namespace

// Instructions and scores return here and the loop redraws the menu over them; play and quit do
// not return, so the loop has no exit of its own.
void main_menu(Visit& visit) {
  for (;;) {
    draw_menu(visit);
    // Either case is accepted, but the whole line must match: "p" plays, while "play" or an empty
    // line just redraws the menu.
    const std::string answer = upper_case(read_line(visit));
    if (answer == "I") {
      show_instructions(visit);
    } else if (answer == "P") {
      // A caller who went broke on an earlier day starts again with the starting money.
      if (visit.player.money == 0) visit.player.money = kStartingMoney;
      play_craps(visit);
    } else if (answer == "V") {
      show_scores(visit);
    } else if (answer == "Q") {
      // Noted first, since finish_visit does not come back.
      note_ending(visit, Ending::kQuit);
      finish_visit(visit);  // the record is not written: the day's play is not used up
    }
  }
}

}  // namespace craps
