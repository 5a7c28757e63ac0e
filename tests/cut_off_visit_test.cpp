// Visits the caller did not end: a hang-up, the time limit and the input timeout, with
// and without --save-on-hangup; and the name a DOOR.SYS caller plays under with --aliases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/game_world.h"

namespace craps::testing {
namespace {

using std::chrono::minutes;

const std::string kNewRecord = player_record("JOHN DOE", kNewDate, " 250");
const std::string kAfterOneWin = player_record("JOHN DOE", kToday, " 350");

struct CutOff {
  std::string_view name;
  std::function<void(GameWorld&)> script;  // the caller's answers and how the visit ends
  std::string minutes = "30";
  std::string saved;  // the record with --save-on-hangup
};

// A win of 100 on a come-out 7, through to the next bet prompt.
void win_a_bet(GameWorld& game) {
  game.caller_answers({"Y", "", "P", "100", ""});
  game.bet_dice({3, 4});
}

TEST(SaveOnHangup, ACutOffPlayKeepsItsLastDecidedBetOnlyWhenTheSysopAsks) {
  const CutOff cases[] = {
      {"hang-up after a decided bet",
       [](GameWorld& game) {
         win_a_bet(game);
         game.world.caller_hangs_up();
       },
       "30", kAfterOneWin},
      {"hang-up in the middle of the second bet's throws",
       [](GameWorld& game) {
         win_a_bet(game);
         game.caller_answers({"50"});
         game.bet_dice({2, 4});  // a point of 6: the roll screen waits for ENTER
         game.world.caller_hangs_up();
       },
       "30", kAfterOneWin},
      {"hang-up on the roll screen of a losing come-out roll",
       [](GameWorld& game) {
         game.caller_answers({"Y", "", "P", "100"});
         game.bet_dice({1, 2});
         game.world.caller_hangs_up();
       },
       "30", player_record("JOHN DOE", kToday, " 150")},
      {"hang-up in the middle of the first bet",
       [](GameWorld& game) {
         game.caller_answers({"Y", "", "P", "100"});
         game.bet_dice({2, 4});
         game.world.caller_hangs_up();
       },
       "30", kNewRecord},
      {"hang-up before any bet",
       [](GameWorld& game) {
         game.caller_answers({"Y", "", "P"});
         game.world.caller_hangs_up();
       },
       "30", kNewRecord},
      {"the input timeout after a decided bet", [](GameWorld& game) { win_a_bet(game); }, "30",
       kAfterOneWin},
      {"the time limit in the middle of the second bet",
       [](GameWorld& game) {
         win_a_bet(game);
         game.world.caller_sends("50\r", minutes(4));  // the roll screen comes after the limit
         game.bet_dice({2, 4});
       },
       "4", kAfterOneWin},
      {"the sysop's F10 after a decided bet",
       [](GameWorld& game) {
         win_a_bet(game);
         game.world.sysop_presses(kKeyF10);
       },
       "30", kNewRecord},
  };
  for (const CutOff& c : cases) {
    for (const bool save : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (save ? ", saved" : ", by default"));
      GameWorld game;
      c.script(game);
      EXPECT_EQ(game.play_remote({.minutes = c.minutes}, {.save_on_hangup = save}), 0);
      EXPECT_TRUE(game.world.script_done());
      EXPECT_EQ(game.players(), save ? c.saved : kNewRecord);
      EXPECT_FALSE(game.world.file_exists("door.ERR"));
    }
  }
}

TEST(SaveOnHangup, AHangUpDuringTheSysopsF10IsStillF10) {
  // How many writes the F10 visit makes, then the same visit losing the carrier at the last.
  GameWorld whole;
  win_a_bet(whole);
  whole.world.sysop_presses(kKeyF10);
  whole.play_remote({}, {.save_on_hangup = true});
  GameWorld game;
  win_a_bet(game);
  game.world.sysop_presses(kKeyF10);
  game.world.drop_carrier_after_writes(whole.world.line_writes() - 1);
  EXPECT_EQ(game.play_remote({}, {.save_on_hangup = true}), 0);
  EXPECT_THAT(game.world.caller_received(), ::testing::HasSubstr("Returning you to"));
  EXPECT_EQ(game.shown("Carrier Dropped"), 1);
  EXPECT_EQ(game.players(), kNewRecord);
}

TEST(SaveOnHangup, ASavedCutOffPlayIsTheDaysPlay) {
  GameWorld game;
  win_a_bet(game);
  game.world.caller_hangs_up();
  game.play_remote({}, {.save_on_hangup = true});
  GameWorld again;  // the caller rings back the same day
  again.world.write_file("CRAPSUSR.DAT", game.players());
  again.caller_answers({"Y", "", ""});
  EXPECT_EQ(again.play_remote({}, {.save_on_hangup = true}), 0);
  EXPECT_EQ(again.shown("Hey guy! You've already had your play today! Come back tomorrow!"), 1);
  EXPECT_EQ(again.players(), kAfterOneWin);
}

TEST(SaveOnHangup, ACallerWhoWentBrokeAndHungUpIsStoredAsBroke) {
  GameWorld game;
  game.caller_answers({"Y", "", "P", "250"});
  game.bet_dice({1, 1});
  game.world.caller_hangs_up();  // on the roll screen of the losing throw
  EXPECT_EQ(game.play_remote({}, {.save_on_hangup = true}), 0);
  EXPECT_EQ(game.players(), player_record("JOHN DOE", kToday, "0"));
}

TEST(Aliases, ADoorSysCallerIsNamedByTheHandleOnlyWhenAskedAndGiven) {
  struct Case {
    std::string handle;
    bool aliases;
    std::string_view stored;
  };
  for (const auto& [handle, aliases, stored] : {
           Case{"Johnny", true, "Johnny"},
           Case{"Johnny", false, "JOHN DOE"},
           Case{"", true, "JOHN DOE"},
           Case{"   ", true, "JOHN DOE"},
       }) {
    SCOPED_TRACE(handle + (aliases ? ", --aliases" : ""));
    GameWorld game;
    game.caller_answers({"Y", "", "Q", ""});
    EXPECT_EQ(game.play_remote({.handle = handle}, {.aliases = aliases}), 0);
    EXPECT_EQ(game.players(), player_record(stored, kNewDate, " 250"));
  }
}

}  // namespace
}  // namespace craps::testing
