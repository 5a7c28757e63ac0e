/*
 * Draws a die as five lines of text and greets a decided bet with a random coloured message. The
 * width of each face line is checked at compile time, so a mistyped one stops the build instead of
 * skewing the box. Both greetings share one helper and differ just in the table passed.
 */
#include "game/dice.h"

#include <algorithm>

#include "terminal/terminal.h"

namespace craps {

namespace {

constexpr bool every_line_is(const std::array<DieFace, 6>& faces, std::size_t width) {
  return std::all_of(faces.begin(), faces.end(), [width](const DieFace& face) {
    return std::all_of(face.begin(), face.end(),
                       [width](std::string_view line) { return line.size() == width; });
  });
}
static_assert(every_line_is(kDieFaces, 45), "a die face line gained or lost a column");

// The box's inside holds nine columns between its two walls.
static_assert(dice_lines::kTop.substr(34) == u8"┌─────────┐"_cp437);
static_assert(dice_lines::kTop.find_first_not_of(' ') == 34);

void show_taunt(Visit& visit, const std::array<Taunt, 5>& taunts) {
  clear_screen(visit);
  send_line(visit);
  send_line(visit);
  const Taunt& taunt = taunts[static_cast<std::size_t>(pick(visit.random, 5) - 1)];
  send_coloured(visit, taunt.colour, taunt.text);
  send_line(visit);
}

}  // namespace

void draw_die(Visit& visit, int face) {
  send_coloured(visit, TextColour::kWhite);
  // Face 6 reads index 5; face 0 would wrap to a huge index, which at() rejects with
  // std::out_of_range.
  for (std::string_view line : kDieFaces.at(static_cast<std::size_t>(face - 1))) {
    send_line(visit, line);
  }
}

void show_win_taunt(Visit& visit) {
  show_taunt(visit, kWinTaunts);
}

void show_lose_taunt(Visit& visit) {
  show_taunt(visit, kLoseTaunts);
}

}  // namespace craps
