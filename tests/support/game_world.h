// Whole visits of the game through the fake platform: a local visit played at the console,
// or a remote caller's visit from a DOOR.SYS drop file; the player file's records as bytes;
// the local screen at any moment.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/start.h"
#include "support/fake_platform.h"
#include "support/screen.h"
#include "support/scripted_random.h"
#include "support/visit_texts.h"

namespace craps::testing {

inline constexpr std::string_view kToday = "12-21-1990";  // the fake clock's date
inline constexpr std::string_view kNewDate = "01-01-80  ";
inline constexpr std::string_view kZeroSingle{"\0\0\0\0", 4};

// A record as the player file holds it: fields padded with blanks to their widths.
std::string player_record(std::string_view name, std::string_view date, std::string_view money,
                          std::string_view reserved = kZeroSingle);
// The 30-character name the file holds for a caller.
std::string stored_name(std::string_view name);

struct RemoteCaller {
  std::string name = "JOHN DOE";
  bool graphics = true;  // what the drop file said, before the graphics question
  std::string minutes = "30";
  std::string handle{};  // DOOR.SYS line 36, written only when given
};

class GameWorld {
 public:
  GameWorld() = default;
  explicit GameWorld(FakeOptions options) : world(std::move(options)) {}

  // The whole visit of the door started with "LOCAL"; gives its exit code.
  int play_local();
  // A remote caller on COM1 at 2400, from DOOR.CFG and its DOOR.SYS drop file.
  int play_remote(const RemoteCaller& caller = {}, const VisitOptions& options = {});

  // Answers typed at the console (local play) or sent by the caller, each ended by ENTER.
  void console_answers(const std::vector<std::string>& answers);
  void caller_answers(const std::vector<std::string>& answers);
  // One decided bet's dice, in throwing order, and the message that greets it (1 to 5).
  void bet_dice(std::initializer_list<int> faces, int message = 1);

  std::string players() const;           // the player file's bytes, empty when there is none
  std::string record(int number) const;  // empty when the file has no such record
  void write_players(std::initializer_list<std::string> records);

  // The local screen as it stood right after the nth time the marker was written
  // (1: the first), or at the end when the marker is empty.
  std::string screen_at(std::string_view marker, int occurrence = 1);
  Cell cell_at(std::string_view marker, int occurrence, int row, int column);
  std::string row_at(std::string_view marker, int occurrence, int row);

  // What the sysop's console received, without its control sequences, and how often a
  // text occurs in it.
  std::string console_text() const;
  int shown(std::string_view text) const;

  FakePlatform world;
  ScriptedRandom random;

 private:
  std::string console_until(std::string_view marker, int occurrence);
};

}  // namespace craps::testing
