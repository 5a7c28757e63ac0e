// Whole visits from the graphics question to the closing lines, told in the caller's
// terms: each way a visit can end, and what it leaves in the player file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/version.h"
#include "support/game_world.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

const std::string kSysop = "Sysop";
constexpr std::string_view kClosing = "Now Returning to BBS";
constexpr std::string_view kRollsUsedUp =
    "I'm sorry, you,ve used up all your rolls! Try again later.";
constexpr std::string_view kBroke = "I'm sorry, you are broke. Come again soon!";
constexpr std::string_view kPlayedToday =
    "Hey guy! You've already had your play today! Come back tomorrow!";

// The pause counts of the endings, at the platform's half a millisecond a count.
constexpr auto pause_of(int count) {
  // A count is 500 microseconds, so pause_of(2500) is 1.25 seconds, and the 25 bets with their
  // ending, 25 * 3500 + 2500 = 90000 counts, come to 45 seconds.
  return std::chrono::microseconds(count * 500LL);
}

// The answers start with the graphics question, the title's ENTER and the menu's P. With two
// answers for each bet and the last ENTER that makes 3 + 50 + 1 = 54, and the visit must take them
// in exactly this order.
std::vector<std::string> twenty_five_bets_of(std::string_view stake) {
  std::vector<std::string> answers{"Y", "", "P"};
  for (int i = 0; i < 25; ++i) {
    answers.emplace_back(stake);
    answers.emplace_back("");  // the roll screen's ENTER
  }
  answers.emplace_back("");  // the scoreboard's ENTER
  return answers;
}

// Each case plays two visits in one GameWorld: the first reaches the ending, the second shows
// whether the record it left lets the caller play again the same day.
TEST(Visit, EveryEndingLeavesTheRecordItsRuleSays) {
  struct Case {
    std::string_view ending;
    std::vector<std::string> answers;
    std::vector<std::array<int, 2>> bets;  // come-out rolls, each decided at once
    std::string_view message;
    std::string record;
    std::chrono::microseconds paused;
    bool plays_again_today;
  };
  // Quitting at the menu leaves kNewDate in the record, so the day's play is not spent; choosing P
  // stamps today's date even when no bet follows. The amounts start from 250: 25 wins of 10 on an
  // eleven give 500, and one lost bet of 250 on a two gives 0, stored without the leading blank.
  const Case cases[] = {
      {"quit at the menu",
       {"Y", "", "Q", ""},
       {},
       {},
       player_record(kSysop, kNewDate, " 250"),
       {},
       true},
      {"quit at the bet prompt",
       {"Y", "", "P", "Q", ""},
       {},
       {},
       player_record(kSysop, kToday, " 250"),
       {},
       false},
      {"rolls used up", twenty_five_bets_of("10"), std::vector<std::array<int, 2>>(25, {5, 6}),
       kRollsUsedUp, player_record(kSysop, kToday, " 500"), pause_of(25 * 3500 + 2500), false},
      {"broke",
       {"Y", "", "P", "250", "", ""},
       {{1, 1}},
       kBroke,
       player_record(kSysop, kToday, "0"),
       pause_of(2500),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    GameWorld game;
    game.console_answers(c.answers);
    for (const auto& [die1, die2] : c.bets) game.bet_dice({die1, die2});
    EXPECT_EQ(game.play_local(), 0);
    // Answers left over would mean that the visit skipped a prompt the script counted on.
    EXPECT_TRUE(game.world.script_done());
    EXPECT_EQ(game.players(), c.record);
    EXPECT_EQ(game.world.paused(), c.paused);
    // The two quits carry no message of their own, so there is nothing to count for them.
    if (!c.message.empty()) {
      EXPECT_EQ(game.shown(c.message), 1);
    }
    // Every ending ranks, rewrites both bulletins and shows the scoreboard.
    EXPECT_TRUE(game.world.file_exists("CRAPS.SCR"));
    EXPECT_TRUE(game.world.file_exists("CRAPS.BBS"));
    EXPECT_EQ(game.shown("YOU HAVE $"), 1);
    EXPECT_THAT(game.screen_at({}), HasSubstr(kClosing));

    // The same day again: the menu, or the already-played ending with nothing written.
    const std::string before = game.players();
    // A caller who is turned away never reaches the menu and needs fewer answers than these, so
    // script_done is not checked after the second visit.
    game.console_answers({"Y", "", "Q", ""});
    EXPECT_EQ(game.play_local(), 0);
    // The counts run over both visits: the first showed the menu once already, so 2 means that the
    // second showed it too.
    EXPECT_EQ(game.shown("Enter Choice: "), c.plays_again_today ? 2 : 1);
    EXPECT_EQ(game.shown(kPlayedToday), c.plays_again_today ? 0 : 1);
    if (!c.plays_again_today) {
      EXPECT_EQ(game.players(), before);
    }
  }
}

TEST(Visit, AlreadyPlayedTodayShowsTheStoredMoneyAndWritesNothing) {
  struct Case {
    std::string_view money;
    std::string_view shown;
  };
  // The zero case tells a formatted amount from copied text: the stored "0" has no leading blank,
  // yet the screen must show one after the dollar sign.
  for (const auto& [money, shown] : {Case{" 480", "YOU HAVE $ 480"}, Case{"0", "YOU HAVE $ 0"}}) {
    SCOPED_TRACE(money);
    GameWorld game;
    // The length must be given, because the literal starts with a NUL and would otherwise make an
    // empty string.
    const std::string reserved("\x00\x00\x48\x43", 4);  // 200.0, read by nobody
    // The caller stands second, so the search has to pass over another player's record to find
    // today's date.
    game.write_players({player_record("Someone else", "12-20-1990", " 900"),
                        player_record(kSysop, kToday, money, reserved)});
    const std::string before = game.players();
    game.console_answers({"Y", "", ""});  // graphics, title, scoreboard
    EXPECT_EQ(game.play_local(), 0);
    EXPECT_TRUE(game.world.script_done());
    EXPECT_EQ(game.shown(kPlayedToday), 1);
    EXPECT_EQ(game.shown(shown), 1);
    EXPECT_EQ(game.shown("Enter Choice: "), 0);
    EXPECT_EQ(game.world.paused(), pause_of(2500));
    EXPECT_EQ(game.players(), before);
  }
}

// The stored 0 is replaced once the date is an earlier one, and the new 250 is written back
// although the caller quits without betting.
TEST(Visit, ABrokeCallerStartsAgainWith250OnALaterDay) {
  GameWorld game;
  game.write_players({player_record(kSysop, "12-20-1990", "0")});
  game.console_answers({"Y", "", "P", "Q", ""});
  EXPECT_EQ(game.play_local(), 0);
  EXPECT_EQ(game.row_at("Enter bet,", 1, 3), "You currently have $ 250");
  EXPECT_EQ(game.players(), player_record(kSysop, kToday, " 250"));
}

TEST(Visit, ARewrittenRecordCarriesItsReservedBytesBack) {
  GameWorld game;
  const std::string reserved("\x9a\x99\x99\x3f", 4);  // 1.2 as a single
  // The caller's record sits between two others, so a write at a wrong offset or of a wrong length
  // would damage a neighbour and be noticed.
  game.write_players({player_record("First", "12-20-1990", " 10"),
                      player_record(kSysop, "12-20-1990", " 480", reserved),
                      player_record("Third", "12-19-1990", " 30")});
  // Both neighbours are copied before the visit, as the file is rewritten during it.
  const std::string first = game.record(1), third = game.record(3);
  game.console_answers({"Y", "", "P", "100", "", "Q", ""});
  game.bet_dice({6, 5});
  EXPECT_EQ(game.play_local(), 0);
  // Six and five make eleven, which wins the bet at once: 480 + 100 = 580.
  EXPECT_EQ(game.record(2), player_record(kSysop, kToday, " 580", reserved));
  EXPECT_EQ(game.record(1), first);
  EXPECT_EQ(game.record(3), third);
}

TEST(Visit, ALocalVisitRunsFromTheQuestionToTheClosingLines) {
  GameWorld game;
  game.console_answers({"Y", "", "P", "100", "", "Q", ""});
  game.bet_dice({4, 3});
  EXPECT_EQ(game.play_local(), 0);
  const std::string& seen = game.world.console_output();
  std::size_t at = 0;
  // This string needs a name of its own because the list below holds only a view of it, which must
  // stay valid through the loop.
  const std::string version = "VERSION " + std::string(kProgramVersion);
  for (std::string_view step : std::initializer_list<std::string_view>{
           "Do you wish to use ANSI graphics? (Y/N): ", version, "Enter Choice: ", "Enter bet,",
           "YOUR TOTAL = ", "You won, you lucky dog! How about that!", "Enter bet,", "YOU HAVE $",
           "Closing ", kProgramName, "Now Returning to BBS"}) {
    SCOPED_TRACE(step);
    // The search resumes at the start of the previous match, not after it. The second "Enter bet,"
    // is still a new prompt, because the winning message lies between the two.
    at = seen.find(step, at);
    // A missing step has to stop the test here, since a search starting from npos would make the
    // later steps fail as well.
    ASSERT_NE(at, std::string::npos);
  }
  // In local play the console has everything: nothing may reach a caller's line, and no device may
  // be opened.
  EXPECT_TRUE(game.world.caller_received().empty());
  EXPECT_TRUE(game.world.opened_devices().empty());
}

}  // namespace
}  // namespace craps::testing
