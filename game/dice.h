// The dice as the caller sees them, and the message that greets each decided bet.
#pragma once

#include <array>
#include <string_view>

#include "common/cp437.h"
#include "visit/terminal_state.h"
#include "visit/visit.h"

namespace craps {

// A die face: a top line, three pip rows and a bottom line, each 45 columns (34 blanks,
// then an 11-column box), so the box stands at columns 35 to 45.
using DieFace = std::array<std::string_view, 5>;

namespace dice_lines {
inline constexpr std::string_view kTop = u8"                                  ┌─────────┐"_cp437;
inline constexpr std::string_view kBottom = u8"                                  └─────────┘"_cp437;
inline constexpr std::string_view kNone = u8"                                  │         │"_cp437;
inline constexpr std::string_view kCentre = u8"                                  │    *    │"_cp437;
inline constexpr std::string_view kLeft = u8"                                  │ *       │"_cp437;
inline constexpr std::string_view kRight = u8"                                  │       * │"_cp437;
inline constexpr std::string_view kTwo = u8"                                  │ *     * │"_cp437;
inline constexpr std::string_view kThree = u8"                                  │ *  *  * │"_cp437;
}  // namespace dice_lines

// Faces 1 to 6, at index face - 1.
inline constexpr std::array<DieFace, 6> kDieFaces = [] {
  using namespace dice_lines;
  return std::array<DieFace, 6>{{
      {kTop, kNone, kCentre, kNone, kBottom},
      {kTop, kLeft, kNone, kRight, kBottom},
      {kTop, kLeft, kCentre, kRight, kBottom},
      {kTop, kTwo, kNone, kTwo, kBottom},
      {kTop, kTwo, kCentre, kTwo, kBottom},
      {kTop, kThree, kNone, kThree, kBottom},
  }};
}();

struct Taunt {
  TextColour colour;
  std::string_view text;
};

// Messages 1 to 5, at index k - 1.
inline constexpr std::array<Taunt, 5> kWinTaunts{{
    {TextColour::kCyan, "You won, you lucky dog! How about that!"},
    {TextColour::kRed, "Oh boy, you've won again!"},
    {TextColour::kGreen, "Hey sucker! You won again, how about giving the bones a break!"},
    {TextColour::kYellow, "Okay so you won, wait'll next time! Then we'll see..."},
    {TextColour::kMagenta, "Congratulations, you have just won again...."},
}};

inline constexpr std::array<Taunt, 5> kLoseTaunts{{
    {TextColour::kCyan, "Aaaaahh, too bad, you lost, better luck next time."},
    {TextColour::kGreen, "I guess the magic just wasn't there for that roll, you lose."},
    {TextColour::kRed, "Heheheheh. Guess the dice weren't rolling for you on that one!"},
    {TextColour::kYellow, "Luck ran out on this roll, you've lost."},
    {TextColour::kMagenta, "Hand over the chips, boy, you lost this roll."},
}};

// Writes the face's five lines in bright white at the cursor, from the left margin.
void draw_die(Visit& visit, int face);

// Each clears the screen and greets the bet with one of five messages picked at random.
void show_win_taunt(Visit& visit);
void show_lose_taunt(Visit& visit);

}  // namespace craps
