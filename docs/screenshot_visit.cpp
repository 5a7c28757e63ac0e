// A short scripted visit of a remote caller, played through the fake platform: writes what
// the caller's line received at the title, the menu, a roll and the scoreboard, one screen
// to a file, as ANSI art for the pictures of the README.
// Usage: screenshot_visit FOLDER
#include <array>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "support/game_world.h"

namespace {

using craps::testing::GameWorld;
using craps::testing::player_record;

constexpr std::string_view kClearScreen = "\x1b[2J";

struct Capture {
  std::string_view file;
  std::string_view marker;  // a text only this screen shows
};
constexpr std::array<Capture, 4> kCaptures{{
    {"title.ans", "to continue <--"},
    {"menu.ans", "Enter Choice: "},
    {"roll.ans", "YOUR TOTAL = "},
    {"scores.ans", "YOU HAVE $"},
}};

// The colour sequences the caller's terminal has received before a point: they set the
// colour and brightness that a screen's first texts are drawn in.
std::string colours_before(std::string_view bytes, std::size_t end) {
  std::string colours;
  for (std::size_t at = bytes.find("\x1b["); at < end; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t final = bytes.find_first_not_of("0123456789;", at + 2);
    if (final < end && bytes[final] == 'm') colours += bytes.substr(at, final + 1 - at);
  }
  return colours;
}

// The screen that shows the marker first: from the clear before it to the next clear,
// led by the colours in force when it began. Empty when no screen shows it.
std::string screen_showing(std::string_view bytes, std::string_view marker) {
  const std::size_t at = bytes.find(marker);
  if (at == std::string_view::npos) return {};
  const std::size_t start = bytes.rfind(kClearScreen, at);
  if (start == std::string_view::npos) return {};
  const std::size_t end = bytes.find(kClearScreen, at);
  return colours_before(bytes, start) + std::string(bytes.substr(start, end - start));
}

// The visit: a known field on the scoreboard, then one winning bet of 100 and a quit.
std::string played_visit() {
  GameWorld game;
  game.write_players({player_record("LUCKY LOU", "12-20-1990", " 2750"),
                      player_record("DICE QUEEN", "12-19-1990", " 1875"),
                      player_record("BOXCAR BOB", "12-20-1990", " 930"),
                      player_record("SNAKE EYES SAM", "12-18-1990", " 120")});
  game.caller_answers({"Y", "", "P", "100", "", "Q", ""});
  game.bet_dice({4, 3}, 2);
  game.play_remote({.name = "JOHN DOE"});
  return game.world.caller_received();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: screenshot_visit FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  const std::string received = played_visit();
  for (const Capture& capture : kCaptures) {
    const std::string screen = screen_showing(received, capture.marker);
    if (screen.empty()) {
      std::cerr << "screenshot_visit: no screen shows \"" << capture.marker << "\"\n";
      return 1;
    }
    const std::string path = folder + "/" + std::string(capture.file);
    std::ofstream out(path, std::ios::binary);
    out << screen;
    if (!out.flush()) {
      std::cerr << "screenshot_visit: cannot write " << path << '\n';
      return 1;
    }
  }
  return 0;
}
