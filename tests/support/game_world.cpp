/*
 * Plays visits of the door by writing its input files and queued answers into a fake platform,
 * calling run_door, and then reading back what the visit left. Answers and dice have to be queued
 * before play_local or play_remote, which return once the visit is over. The screen queries cut
 * the recorded console output just after a marker and replay it into a fresh Screen, so earlier
 * moments can be asked for in whatever order suits the test.
 */
#include "support/game_world.h"

#include <cctype>
#include <filesystem>

#include "door/start.h"
#include "support/door_files.h"

namespace craps::testing {

namespace {

// Cuts as well as fills: a 35-character name keeps its first 30, so one long field can't shift
// those after it.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string stored_name(std::string_view name) {
  return padded(name, 30);
}

std::string player_record(std::string_view name, std::string_view date, std::string_view money,
                          std::string_view reserved) {
  // 30 + 10 + 4 + 15 gives the 59 bytes that record() steps by. The reserved part goes in as
  // given, so it must be 4 bytes long for later records to line up.
  return padded(name, 30) + padded(date, 10) + std::string(reserved) + padded(money, 15);
}

int GameWorld::play_local() {
  return run_door(world, random, "LOCAL");
}

int GameWorld::play_remote(const RemoteCaller& caller, const VisitOptions& options) {
  world.write_file("DOOR.CFG", door_config("DOOR.SYS", "DOOR.SYS"));
  LineChanges lines = {
      {10, caller.name}, {19, caller.minutes}, {20, caller.graphics ? "GR" : "NG"}};
  if (!caller.handle.empty()) lines[36] = caller.handle;
  world.write_file("DOOR.SYS", crlf_lines({"COM1:", "2400", "8"}, lines));
  return run_door(world, random, "DOOR.CFG", options);
}

void GameWorld::console_answers(const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) world.sysop_types({answer});
}

void GameWorld::caller_answers(const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) world.caller_types({answer});
}

void GameWorld::bet_dice(std::initializer_list<int> faces, int message) {
  random.dice(faces);
  random.message(message);
}

std::string GameWorld::players() const {
  // The door may have created the file under either spelling of its name.
  for (const auto& entry : std::filesystem::directory_iterator(world.root())) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The file is read under the spelling found on disk, not the upper-cased copy, which may not
    // exist on a case-sensitive file system.
    if (name == "CRAPSUSR.DAT") return world.read_file(entry.path().filename().string());
  }
  return {};
}

std::string GameWorld::record(int number) const {
  const std::string all = players();
  // Numbers count from 1: record 2 starts at byte 59 and needs a file of at least 118 bytes. A
  // record cut short at the end of the file counts as missing.
  const std::size_t at = static_cast<std::size_t>(number - 1) * 59;
  if (at + 59 > all.size()) return {};
  return all.substr(at, 59);
}

void GameWorld::write_players(std::initializer_list<std::string> records) {
  std::string all;
  for (const std::string& record : records) all += record;
  world.write_file("CRAPSUSR.DAT", all);
}

std::string GameWorld::console_until(std::string_view marker, int occurrence) {
  const std::string& all = world.console_output();
  if (marker.empty()) return all;
  std::size_t at = std::string::npos;
  std::size_t from = 0;
  for (int i = 0; i < occurrence; ++i) {
    at = all.find(marker, from);
    if (at == std::string::npos) return {};
    // The next search starts behind this match, so overlapping matches aren't counted, and the
    // text returned ends with the marker itself.
    from = at + marker.size();
  }
  return all.substr(0, from);
}

std::string GameWorld::screen_at(std::string_view marker, int occurrence) {
  Screen screen(world.console_rows());
  screen.feed(console_until(marker, occurrence));
  return screen.dump();
}

Cell GameWorld::cell_at(std::string_view marker, int occurrence, int row, int column) {
  Screen screen(world.console_rows());
  screen.feed(console_until(marker, occurrence));
  return screen.cell(row, column);
}

std::string GameWorld::row_at(std::string_view marker, int occurrence, int row) {
  Screen screen(world.console_rows());
  screen.feed(console_until(marker, occurrence));
  return screen.row(row);
}

std::string GameWorld::console_text() const {
  const std::string& all = world.console_output();
  std::string text;
  for (std::size_t at = 0; at < all.size(); ++at) {
    if (all[at] == '\x1b' && at + 1 < all.size() && all[at + 1] == '[') {
      // Steps over ESC and the bracket first, because the bracket (0x5b) lies in the range of
      // final bytes and would end the scan at once. For ESC[1;31m the scan stops on the m, and the
      // loop's own increment passes it.
      at += 2;
      while (at < all.size() && !(all[at] >= 0x40 && all[at] <= 0x7e)) ++at;
      continue;
    }
    text += all[at];
  }
  return text;
}

int GameWorld::shown(std::string_view text) const {
  return occurrences(console_text(), text);
}

}  // namespace craps::testing
