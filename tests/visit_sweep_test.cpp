// Whole visits cut at every point, in the manner of a power-loss runner: the Nth file
// operation fails, or the caller hangs up after the Nth write to the line. Whatever the
// cut, the door ends in order and its files hold only whole content.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/number_text.h"
#include "support/game_world.h"
#include "visit/failure.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view kAnsiBulletin = "CRAPS.SCR";
constexpr std::string_view kPlainBulletin = "CRAPS.BBS";

// The door's files as they stand at one moment.
struct Files {
  std::string players;
  std::optional<std::string> ansi, plain;

  static Files of(GameWorld& game) {
    auto read = [&](std::string_view name) -> std::optional<std::string> {
      if (!game.world.file_exists(name)) return std::nullopt;
      return game.world.read_file(name);
    };
    return {game.players(), read(kAnsiBulletin), read(kPlainBulletin)};
  }
  void put_into(GameWorld& game) const {
    if (!players.empty()) game.world.write_file("CRAPSUSR.DAT", players);
    if (ansi) game.world.write_file(kAnsiBulletin, *ansi);
    if (plain) game.world.write_file(kPlainBulletin, *plain);
  }
};

// Some history: two players and the bulletins their visits left.
Files earlier_visits() {
  GameWorld game;
  game.write_players(
      {player_record("ALICE", "12-20-1990", " 900"), player_record("Sysop", "12-20-1990", " 480")});
  game.console_answers({"Y", "", "Q", ""});
  game.play_local();
  return Files::of(game);
}

// Each file holds what it held before the visit, what the whole visit leaves, or one of
// the states the rules pass through on the way; `emptied`: the monthly reset may have
// deleted it.
void expect_whole(const Files& now, const Files& before, const Files& after,
                  const std::vector<std::string>& midway, bool emptied) {
  EXPECT_EQ(now.players.size() % 59, 0u) << "a torn record";
  const bool known = now.players == before.players || now.players == after.players ||
                     std::find(midway.begin(), midway.end(), now.players) != midway.end() ||
                     (emptied && now.players.empty());
  EXPECT_TRUE(known) << now.players;
  for (auto [file, was, will] : {std::tuple{now.ansi, before.ansi, after.ansi},
                                 std::tuple{now.plain, before.plain, after.plain}}) {
    EXPECT_TRUE(file == was || file == will || (emptied && !file)) << (file ? *file : "(none)");
  }
}

std::vector<std::string> log_lines(GameWorld& game) {
  std::vector<std::string> lines;
  const std::string log =
      game.world.file_exists("door.ERR") ? game.world.read_file("door.ERR") : "";
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(log.substr(at) + " (unended)");
      break;
    }
    lines.push_back(log.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

struct Scenario {
  std::string_view name;
  std::function<void(GameWorld&)> set_up;  // files, date, answers and dice
  std::function<int(GameWorld&)> play;
  std::vector<std::string> midway;  // player files the visit leaves on its way
  bool resets;                      // the monthly reset deletes the files on the way
  bool ends_in_failure;             // the visit fails by itself at its end (the log is written)
};

TEST(VisitSweep, EveryFailingFileOperationEndsInTheHandlerWithWholeFiles) {
  const Files history = earlier_visits();
  const Scenario scenarios[] = {
      {"a local play with the scores viewed twice",
       [&](GameWorld& game) {
         history.put_into(game);
         game.console_answers({"Y", "", "V", "", "P", "100", "", "S", "", "Q", ""});
         game.bet_dice({4, 3});
       },
       [](GameWorld& game) { return game.play_local(); },
       {},
       false,
       false},
      {"a new caller on the first of the month",
       [&](GameWorld& game) {
         history.put_into(game);
         game.world.set_time(1991, 1, 1, 9, 0, 0);
         game.console_answers({"Y", "", "P", "250", "", ""});
         game.bet_dice({1, 1});
       },
       [](GameWorld& game) { return game.play_local(); },
       {player_record("Sysop", kNewDate, " 250")},
       true,
       false},
      {"a caller without graphics before any bulletin exists",
       [](GameWorld& game) {
         game.caller_answers({"N", "", "V", ""});
       },
       [](GameWorld& game) { return game.play_remote({.graphics = false}); },
       {},
       false,
       true},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    GameWorld clean;
    clean.world.faulty_files().leave_alone("CRAPS.LOG");
    scenario.set_up(clean);
    const Files before = Files::of(clean);
    const int clean_exit = scenario.play(clean);
    ASSERT_EQ(clean_exit, scenario.ends_in_failure ? 1 : 0);
    const Files after = Files::of(clean);
    const int operations = clean.world.faulty_files().operations();
    ASSERT_EQ(log_lines(clean).size(), scenario.ends_in_failure ? 1u : 0u);
    // A visit that fails by itself spends its last two operations on the log's append.
    const int first_log_operation = scenario.ends_in_failure ? operations - 1 : operations + 1;

    for (int error : {EIO, ENOSPC, EACCES}) {
      SCOPED_TRACE(error);
      int cut_points = 0;
      for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        GameWorld game;
        game.world.faulty_files().leave_alone("CRAPS.LOG");
        scenario.set_up(game);
        game.world.faulty_files().fail_operation(n, error);
        const int exit_code = scenario.play(game);
        if (!game.world.faulty_files().failure_happened()) {
          EXPECT_EQ(exit_code, clean_exit);
          break;
        }
        EXPECT_EQ(exit_code, 1);  // the host learns of every failure, logged or not
        ++cut_points;
        const std::vector<std::string> lines = log_lines(game);
        if (n >= first_log_operation) {
          EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
          ASSERT_EQ(lines.size(), 1u);
          const float code = static_cast<float>(failure_code_for(error));
          EXPECT_THAT(lines[0],
                      StartsWith("Stoopside Craps ERROR" + format_number(code) + " at line 0 on "));
        }
        EXPECT_THAT(game.screen_at({}), HasSubstr("Now Returning to BBS"));
        expect_whole(Files::of(game), before, after, scenario.midway, scenario.resets);
      }
      EXPECT_EQ(cut_points, operations);
      std::cout << "[ sweep    ] " << scenario.name << ", errno " << error << ": " << cut_points
                << " cut points\n";
    }
  }
}

TEST(VisitSweep, ACallerHangingUpAfterAnyWriteEndsTheDoorWithNothingMoreSent) {
  const Files history = earlier_visits();
  auto set_up = [&](GameWorld& game) {
    history.put_into(game);
    game.caller_answers({"Y", "", "V", "", "P", "100", "", "S", "", "Q", ""});
    game.bet_dice({2, 2, 6, 6, 1, 3});  // a point of 4, a 12 that does not decide, the 4
  };
  GameWorld clean;
  set_up(clean);
  const Files before = Files::of(clean);
  ASSERT_EQ(clean.play_remote(), 0);
  const Files after = Files::of(clean);
  const std::string all = clean.world.caller_received();
  const int writes = clean.world.line_writes();
  // The record is added once the title's ENTER is in, and written back (and the bulletins
  // with it) once the Q at the bet prompt is.
  const std::size_t title_read = all.find("\r\n", all.find(" to continue <--")) + 4;
  const std::size_t quit_read = all.rfind("Q\r\n") + 3;
  ASSERT_LT(title_read, quit_read);
  const std::string new_record = player_record("JOHN DOE", kNewDate, " 250");

  int cut_points = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    GameWorld game;
    set_up(game);
    game.world.drop_carrier_after_writes(n);
    ASSERT_EQ(game.play_remote(), 0);
    if (game.world.carrier_detected()) break;
    ++cut_points;
    EXPECT_EQ(game.world.sent_after_hangup(), "");
    const std::string& got = game.world.caller_received();
    ASSERT_EQ(got, all.substr(0, got.size()));
    EXPECT_THAT(game.screen_at({}), HasSubstr("Carrier Dropped - Returning to TEST BBS"));

    const Files now = Files::of(game);
    const std::string caller_record =
        now.players.substr(std::min(now.players.size(), std::size_t{2 * 59}));
    if (got.size() > quit_read) {
      EXPECT_EQ(now.players, after.players);
      EXPECT_EQ(now.ansi, after.ansi);
      EXPECT_EQ(now.plain, after.plain);
    } else {
      EXPECT_EQ(caller_record, got.size() > title_read ? new_record : "");
      EXPECT_EQ(now.players.substr(0, 2 * 59), before.players);
      EXPECT_EQ(now.ansi, before.ansi);
      EXPECT_EQ(now.plain, before.plain);
    }
    EXPECT_TRUE(log_lines(game).empty());
  }
  EXPECT_EQ(cut_points, writes);
  std::cout << "[ sweep    ] carrier lost after write N: " << cut_points << " cut points\n";
}

}  // namespace
}  // namespace craps::testing
