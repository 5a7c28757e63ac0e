// The craps play: stakes, the come-out and point rules, the count of decided bets, the
// type-ahead through the prompts, and the roll screen and messages as they are shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/game_world.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kRollsUsedUp =
    "I'm sorry, you,ve used up all your rolls! Try again later.";
// Shown once per throw, so counting it counts the throws. It also serves as a marker to find the
// screen of a given throw.
constexpr std::string_view kTotal = "YOUR TOTAL = ";
constexpr std::string_view kPoint = "YOUR POINT IS: ";
// The end of each ENTER prompt, used to pick out a screen by the prompt that closes it.
constexpr std::string_view kPromptEnd = " to continue <--";
// The dice are indented by 34 columns, so their left edge is in column 35.
const std::string kPad(34, ' ');

// The money field starts at byte 44 of a record. Both helpers cut at the same place, so padding is
// compared along with the amount.
std::string stored_money(const GameWorld& game) {
  return game.record(1).substr(44);
}
std::string money_field(std::string_view money) {
  return player_record("", "", money).substr(44);
}

TEST(Stake, IsAcceptedUpToTheLimitAndTheMoneyAndRefusedAboveOrBelowZero) {
  struct Case {
    std::string_view stored;  // the caller's money when the play starts
    std::string stake;
    bool wins;
    // A refused stake takes no throw and leaves the money alone.
    bool played;
    std::string_view after;
  };
  // The stake may reach the smaller of the caller's money and 25000, both included. Text that does
  // not read as a number is a stake of 0, which is played and moves no money: "$50" wins and
  // leaves 250.
  const Case cases[] = {
      {" 250", "250", true, true, " 500"},     // all the money
      {" 250", "251", true, false, " 250"},    // above the money
      {" 250", "300", true, false, " 250"},    // the real limit is the money, not 25000
      {" 250", "-100", false, false, " 250"},  // a negative stake would pay for losing
      {" 250", "-0.5", true, false, " 250"},
      {" 250", "0.5", true, true, " 250.5"},  // fractional stakes are played
      {" 250", "$50", true, true, " 250"},    // read as 0, still played
      {" 250", "ABC", false, true, " 250"},
      {" 250", "0", false, true, " 250"},
      {" 30000", "25000", true, true, " 55000"},  // exactly the limit
      {" 30000", "25000.5", true, false, " 30000"},
      {" 30000", "25001", true, false, " 30000"},
      {" 30000", "1000000000", true, false, " 30000"},
      {" 250", std::string(255, '9'), true, false, " 250"},  // the longest answer there is
      {" 250", "\xB0\xDB\xFF", true, true, " 250"},          // bytes from 128 up read as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stake + " from" + std::string(c.stored));
    GameWorld game;
    game.write_players({player_record("Sysop", "12-20-1990", c.stored)});
    game.console_answers({"Y", "", "P", c.stake});
    // An accepted stake leads to one throw, whose screen waits for ENTER. A refused one goes
    // straight back to the bet prompt, so an extra answer here would put the script out of step.
    if (c.played) game.console_answers({""});
    game.console_answers({"Q", ""});
    // Dice are supplied for refused stakes too. If -100 were taken, the losing 1 and 1 would turn
    // 250 into 350 and the money check would fail. The type is spelled out because a bare braced
    // list cannot be an arm of a conditional.
    game.bet_dice(c.wins ? std::initializer_list<int>{4, 3} : std::initializer_list<int>{1, 1});
    EXPECT_EQ(game.play_local(), 0);
    EXPECT_TRUE(game.world.script_done());
    EXPECT_EQ(stored_money(game), money_field(c.after));
    EXPECT_EQ(game.shown(kTotal), c.played ? 1 : 0);
    EXPECT_EQ(game.shown("Max Bet ="), 2);  // a refused stake just brings the screen back
  }
}

TEST(Bet, ComeOutAndPointRulesDecideIt) {
  struct Case {
    // Two faces make one throw.
    std::vector<int> dice;  // every throw of the bet, in order
    bool wins;
  };
  // On the come-out 7 and 11 win and 2, 3 and 12 lose; any other total becomes the point. After
  // that only the point wins and only 7 loses. The longest row throws 6, 4, 11, 2, 12 and 6: the
  // point is 6, the four totals between decide nothing, and the second 6 wins.
  const Case cases[] = {
      {{4, 3}, true},
      {{5, 6}, true},
      {{1, 1}, false},
      {{1, 2}, false},
      {{6, 6}, false},
      {{2, 2, 1, 3}, true},
      {{2, 2, 3, 4}, false},
      {{3, 3, 2, 2, 5, 6, 1, 1, 6, 6, 1, 5}, true},  // 4, 11, 2 and 12 do not decide a point
      {{4, 4, 6, 1}, false},
      {{5, 5, 4, 6}, true},
      {{4, 5, 6, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.dice));
    GameWorld game;
    const int throws = static_cast<int>(c.dice.size() / 2);
    game.console_answers({"Y", "", "P", "100"});
    // Each throw's screen waits for one ENTER.
    for (int i = 0; i < throws; ++i) game.console_answers({""});
    game.console_answers({"Q", ""});
    for (int face : c.dice) game.random.dice({face});
    game.random.message(1);
    EXPECT_EQ(game.play_local(), 0);
    EXPECT_TRUE(game.world.script_done());
    // No die may be left over: a bet decided too early would leave some unthrown.
    EXPECT_TRUE(game.random.used_up());
    // A new player starts with 250, so a stake of 100 ends at 350 or 150.
    EXPECT_EQ(stored_money(game), money_field(c.wins ? " 350" : " 150"));
    EXPECT_EQ(game.shown(kTotal), throws);
    EXPECT_EQ(game.shown(kPoint), throws - 1);  // on every point roll, never on the come-out
    EXPECT_EQ(game.shown(c.wins ? "You won, you lucky dog!" : "Aaaaahh, too bad"), 1);
  }
}

TEST(Bet, CountsOnceWhateverItTookAndThe25thEndsThePlay) {
  GameWorld game;
  game.console_answers({"Y", "", "P"});
  // Answers that decide no bet: empty, instructions, scores, refused stakes.
  game.console_answers({"", "i", "", "s", "", "-5", "300", "1000000000"});
  // The throws are 5, 6, 11 and 5. The 11 would win on the come-out but means nothing once the
  // point is 5.
  game.console_answers({"10", "", "", "", ""});  // one bet, four throws: point 5, then 5
  game.bet_dice({1, 4, 3, 3, 6, 5, 2, 3});
  game.console_answers({"$50", "", "ABC", ""});  // stakes of 0 are bets all the same
  game.bet_dice({4, 3});
  game.bet_dice({1, 1});
  // One long bet, two stakes of 0 and these 21 make 24 decided bets, leaving one more.
  for (int i = 0; i < 21; ++i) {
    game.console_answers({"10", ""});
    game.bet_dice({6, 5});
  }
  game.console_answers({"10", ""});  // the 25th
  game.bet_dice({2, 1});
  game.console_answers({""});  // the scoreboard's ENTER; no 26th bet screen
  EXPECT_EQ(game.play_local(), 0);
  EXPECT_TRUE(game.world.script_done());
  EXPECT_EQ(game.shown(kRollsUsedUp), 1);
  // Six answers above bring the bet screen back without a bet: the empty one, the instructions,
  // the scores and three refused stakes. The ENTER that closes the instructions or the scores is
  // not counted.
  EXPECT_EQ(game.shown("Max Bet ="), 6 + 25);
  // The long bet's four throws, one for each stake of 0, 21 wins and the last loss.
  EXPECT_EQ(game.shown(kTotal), 4 + 1 + 1 + 21 + 1);
  // 250 + 10 for the long bet + 210 for the 21 wins - 10 for the last bet = 460.
  EXPECT_EQ(game.players(), player_record("Sysop", kToday, " 460"));
  // The message stands under the last bet's message and its empty line.
  EXPECT_EQ(game.row_at(kRollsUsedUp, 1, 3), "Aaaaahh, too bad, you lost, better luck next time.");
  EXPECT_EQ(game.row_at(kRollsUsedUp, 1, 4), "");
  EXPECT_EQ(game.row_at(kRollsUsedUp, 1, 5), kRollsUsedUp);
  EXPECT_EQ(game.cell_at(kRollsUsedUp, 1, 5, 1).foreground, 14);
}

TEST(Bet, LosingAllTheMoneyEndsThePlayAsBrokeAtOnce) {
  GameWorld game;
  game.write_players({player_record("Sysop", "12-20-1990", " 0.5")});
  // After the stake, one ENTER is for the throw and the other for the scoreboard; no Q is needed,
  // as the play ends by itself.
  game.console_answers({"Y", "", "P", "0.5", "", ""});
  game.bet_dice({6, 6}, 4);
  EXPECT_EQ(game.play_local(), 0);
  EXPECT_TRUE(game.world.script_done());
  EXPECT_EQ(game.players(), player_record("Sysop", kToday, "0"));
  EXPECT_EQ(game.shown("Max Bet ="), 1);
  // No empty line and no pause between the message and the broke message.
  EXPECT_EQ(game.row_at("Come again soon!", 1, 3), "Luck ran out on this roll, you've lost.");
  EXPECT_EQ(game.row_at("Come again soon!", 1, 4), "I'm sorry, you are broke. Come again soon!");
  // The pauses of the whole play add up to 1.25 seconds.
  EXPECT_EQ(game.world.paused(), std::chrono::microseconds(2500 * 500));
}

TEST(TypeAhead, OneLineAtTheMenuAnswersThePromptsThatFollow) {
  struct Case {
    std::vector<std::string> answers;
    std::string_view after;
    int scoreboards;
  };
  // A semicolon ends one answer, and nothing between two of them is an ENTER. "P;100;;Q;" is thus
  // P, 100, ENTER after the throw, Q and ENTER at the scoreboard. The second row sees the
  // scoreboard twice, once for S and once for Q. Typed-ahead answers may also run out midway, as
  // in the third row, and the next ones are then read as usual.
  const Case cases[] = {
      {{"P;100;;Q;"}, " 350", 1},
      {{"P", "50;;S;;Q;"}, " 300", 2},
      {{"p;i;;100", "", "q", ""}, " 350", 1},
  };
  for (const auto& [answers, after, scoreboards] : cases) {
    SCOPED_TRACE(answers.back());
    GameWorld game;
    game.console_answers({"Y", ""});
    game.console_answers(answers);
    game.bet_dice({4, 3});
    EXPECT_EQ(game.play_local(), 0);
    EXPECT_TRUE(game.world.script_done());
    EXPECT_EQ(stored_money(game), money_field(after));
    EXPECT_EQ(game.shown("YOU HAVE $"), scoreboards);
  }
}

TEST(RollScreen, ShowsThePointTheDiceAndTheTotal) {
  GameWorld game;
  game.console_answers({"Y", "", "P", "100", "", "", "Q", ""});
  // The come-out of 6 sets the point and the 7 loses, which gives one screen of each kind.
  game.bet_dice({3, 3, 2, 5});
  ASSERT_EQ(game.play_local(), 0);
  // The first ENTER prompt comes before the menu, so throw 1 is closed by the second prompt and
  // throw 2 by the third.
  auto row = [&](int throw_number, int r) { return game.row_at(kPromptEnd, throw_number + 1, r); };
  const std::vector<std::string> face2{kPad + "┌─────────┐", kPad + "│ *       │",
                                       kPad + "│         │", kPad + "│       * │",
                                       kPad + "└─────────┘"};
  const std::vector<std::string> face5{kPad + "┌─────────┐", kPad + "│ *     * │",
                                       kPad + "│    *    │", kPad + "│ *     * │",
                                       kPad + "└─────────┘"};
  // The come-out roll: an empty line, the dice, an empty line, the total.
  EXPECT_EQ(row(1, 1), "");
  EXPECT_EQ(row(1, 2), kPad + "┌─────────┐");
  EXPECT_EQ(row(1, 13), "YOUR TOTAL =  6");
  // A point roll: the point line above.
  EXPECT_EQ(row(2, 1), "YOUR POINT IS:  6");
  EXPECT_EQ(row(2, 2), "");
  // The dice are stacked, five rows each: the first from row 3 and the second from row 8, one row
  // lower than on the come-out.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(row(2, 3 + i), face2[i]);
    EXPECT_EQ(row(2, 8 + i), face5[i]);
  }
  EXPECT_EQ(row(2, 13), "");
  EXPECT_EQ(row(2, 14), "YOUR TOTAL =  7");
  EXPECT_EQ(row(2, 15), std::string(23, ' ') + "--> Press [ENTER] to continue <--");
  // Looks at the third prompt's screen, which is the point roll.
  auto colour = [&](int r, int c) { return game.cell_at(kPromptEnd, 3, r, c).foreground; };
  EXPECT_EQ(colour(1, 1), 12);   // the point label
  EXPECT_EQ(colour(1, 17), 14);  // its number
  EXPECT_EQ(colour(3, 35), 15);  // the dice
  EXPECT_EQ(colour(14, 1), 10);  // the total label
  EXPECT_EQ(colour(14, 15), 11);
}

TEST(RollScreen, DrawsEveryFaceWithItsPips) {
  const std::array<std::array<std::string_view, 3>, 6> pips{{
      {"│         │", "│    *    │", "│         │"},
      {"│ *       │", "│         │", "│       * │"},
      {"│ *       │", "│    *    │", "│       * │"},
      {"│ *     * │", "│         │", "│ *     * │"},
      {"│ *     * │", "│    *    │", "│ *     * │"},
      {"│ *  *  * │", "│         │", "│ *  *  * │"},
  }};
  GameWorld game;
  // Three bets, each decided by its come-out, so three throws are enough to show all six faces.
  game.console_answers({"Y", "", "P", "1", "", "1", "", "1", "", "Q", ""});
  game.bet_dice({1, 2});  // 3 loses
  game.bet_dice({3, 4});  // 7 wins
  game.bet_dice({5, 6});  // 11 wins
  ASSERT_EQ(game.play_local(), 0);
  for (int face = 1; face <= 6; ++face) {
    SCOPED_TRACE(face);
    // Faces 1 and 2 are on the first throw, 3 and 4 on the second, 5 and 6 on the third. The odd
    // face is the upper die, from row 2, and the even one the lower, from row 7; face 5 gives roll
    // 3 and top 2.
    const int roll = (face + 1) / 2;
    const int top = face % 2 == 1 ? 2 : 7;
    EXPECT_EQ(game.row_at(kTotal, roll, top), kPad + "┌─────────┐");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(game.row_at(kTotal, roll, top + 1 + i), kPad + std::string(pips[face - 1][i]));
    }
    EXPECT_EQ(game.row_at(kTotal, roll, top + 4), kPad + "└─────────┘");
  }
}

TEST(RollScreen, ReachesAGraphicsCallerByteForByte) {
  GameWorld game;
  game.caller_answers({"Y", "", "P", "100", "", "Q", ""});
  game.bet_dice({1, 6});
  ASSERT_EQ(game.play_remote(), 0);
  // The caller gets the frame as single code page 437 bytes, where the console tests compare the
  // same lines as UTF-8.
  const std::string top = kPad + "\xDA" + std::string(9, '\xC4') + "\xBF\r\n";
  const std::string bottom = kPad + "\xC0" + std::string(9, '\xC4') + "\xD9\r\n";
  const std::string side = kPad + "\xB3";
  // The colour sequence comes before each die, even though the second has the colour of the first,
  // and the total's label and number each have their own.
  EXPECT_THAT(
      game.world.caller_received(),
      HasSubstr("\r\n\x1b[37;40m" + top + side + "         \xB3\r\n" + side + "    *    \xB3\r\n" +
                side + "         \xB3\r\n" + bottom + "\x1b[37;40m" + top + side +
                " *  *  * \xB3\r\n" + side + "         \xB3\r\n" + side + " *  *  * \xB3\r\n" +
                bottom + "\r\n" + "\x1b[32;40mYOUR TOTAL = \x1b[36;40m 7\r\n"));
}

TEST(Taunt, FollowsTwoEmptyLinesInItsColour) {
  struct Case {
    bool wins;
    // Chooses the message among those for a win or those for a loss, so the same number gives
    // different texts for the two.
    int pick;
    std::string_view text;
    int colour;
  };
  for (const auto& [wins, pick, text, colour] :
       {Case{true, 1, "You won, you lucky dog! How about that!", 11},
        Case{true, 5, "Congratulations, you have just won again....", 13},
        Case{false, 2, "I guess the magic just wasn't there for that roll, you lose.", 10},
        Case{false, 3, "Heheheheh. Guess the dice weren't rolling for you on that one!", 12}}) {
    SCOPED_TRACE(text);
    GameWorld game;
    game.console_answers({"Y", "", "P", "10", "", "Q", ""});
    // A come-out of 7 wins and one of 2 loses, so a single throw leads to the message.
    game.bet_dice(wins ? std::initializer_list<int>{4, 3} : std::initializer_list<int>{1, 1}, pick);
    ASSERT_EQ(game.play_local(), 0);
    EXPECT_EQ(game.row_at(text, 1, 1), "");
    EXPECT_EQ(game.row_at(text, 1, 2), "");
    EXPECT_EQ(game.row_at(text, 1, 3), text);
    EXPECT_EQ(game.cell_at(text, 1, 3, 1).foreground, colour);
  }
}

TEST(Instructions, FromTheBetPromptChangeNeitherMoneyNorCount) {
  GameWorld game;
  game.console_answers({"Y", "", "P", "I", "", "Q", ""});
  ASSERT_EQ(game.play_local(), 0);
  // Once before the instructions and once after them.
  EXPECT_EQ(game.shown("Max Bet ="), 2);
  // The money is unchanged, but the date becomes today's even though no bet was played.
  EXPECT_EQ(game.players(), player_record("Sysop", kToday, " 250"));
  // The instructions are closed by the second ENTER prompt; the first is the one before the menu.
  auto row = [&](int r) { return game.row_at(kPromptEnd, 2, r); };
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(2), std::string(25, ' ') + "Tournamental Craps Instructions");
  EXPECT_EQ(row(5), "    around a table.  You recognize the game they are playing as craps.");
  EXPECT_EQ(row(8),
            std::string(10, ' ') + "The rules are simple, if you roll a 2, 3, or 12 on the first");
  EXPECT_EQ(row(15), "    bankrupt, you exit back to the BBS.  You may Re-enter the Door the");
  EXPECT_EQ(row(19), "    so that one person won't always be King of the Hill.");
  for (int r : {3, 7, 13, 20}) EXPECT_EQ(row(r), "") << r;
  EXPECT_EQ(row(21), std::string(23, ' ') + "--> Press [ENTER] to continue <--");
  // Column 11 is the first letter of a paragraph indented by ten. On the title's row it falls
  // within the indent, so the blanks there must carry the title's colour too.
  auto colour = [&](int r) { return game.cell_at(kPromptEnd, 2, r, 11).foreground; };
  EXPECT_EQ(colour(2), 14);
  EXPECT_EQ(colour(4), 11);
  EXPECT_EQ(colour(8), 10);
  EXPECT_EQ(colour(14), 11);
}

TEST(Instructions, ReachACallerWithoutGraphicsAsPlainText) {
  GameWorld game;
  // The instructions are asked for at the menu here, not at the bet prompt.
  game.caller_answers({"N", "", "I", "", "Q", ""});
  ASSERT_EQ(game.play_remote({.graphics = false}), 0);
  const std::string& bytes = game.world.caller_received();
  // Without an escape byte anywhere, no colour or cursor sequence can have been sent in the whole
  // visit.
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
  EXPECT_THAT(bytes, HasSubstr("\r\n\r\n" + std::string(25, ' ') +
                               "Tournamental Craps Instructions\r\n\r\n" + std::string(10, ' ') +
                               "You stumble into a lightly lit room where several men are "
                               "crowded\r\n    around a table.  You recognize"));
  EXPECT_THAT(bytes, HasSubstr("King of the Hill.\r\n\r\n" + std::string(23, ' ') +
                               "--> Press [ENTER] to continue <--\r\n"));
}

}  // namespace
}  // namespace craps::testing
