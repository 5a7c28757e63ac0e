// The main menu: its box as the sysop and the caller see it, and what each answer does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_world.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Besides being the prompt, this text marks the moment to look at: row_at(kChoice, 2, 7) is row 7
// as it stood when the prompt was shown the second time.
constexpr std::string_view kChoice = "Enter Choice: ";
// Puts the box's left wall in column 29, as rows and columns count from 1.
const std::string kBlanks28(28, ' ');

// Takes a string rather than a char because the box characters are several bytes long in UTF-8,
// which std::string(count, char) can't repeat.
std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(MainMenu, TheBoxAndItsShadowShowInTheirColours) {
  GameWorld game;
  game.console_answers({"Y", "", "Q", ""});
  ASSERT_EQ(game.play_local(), 0);
  auto row = [&](int r) { return game.row_at(kChoice, 1, r); };
  auto cell = [&](int r, int c) { return game.cell_at(kChoice, 1, r, c); };
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(row(r), "") << r;
  // The box spans columns 29 to 50. Its shadow lies one row down and two columns right: column 52
  // beside rows 7 to 11, then columns 30 to 52 under the box, hence 29 blanks and 23 half blocks
  // in row 12.
  EXPECT_EQ(row(6), kBlanks28 + "┌" + repeated("─", 20) + "┐");
  EXPECT_EQ(row(7), kBlanks28 + "│ <I>nstructions     │ █");
  EXPECT_EQ(row(8), kBlanks28 + "│ <P>lay the Game    │ █");
  EXPECT_EQ(row(9), kBlanks28 + "│ <V>iew High Scores │ █");
  EXPECT_EQ(row(10), kBlanks28 + "│ <Q>uit to BBS      │ █");
  EXPECT_EQ(row(11), kBlanks28 + "└" + repeated("─", 20) + "┘ █");
  EXPECT_EQ(row(12), std::string(29, ' ') + repeated("▀", 23));
  EXPECT_EQ(row(13), "");
  // The prompt ends in a blank, but row gives its text without trailing blanks.
  EXPECT_EQ(row(14), "Enter Choice:");

  constexpr int kGreen = 10, kCyan = 11, kYellow = 14, kWhite = 15;
  EXPECT_EQ(cell(6, 29).foreground, kCyan);
  for (auto [r, letter] : {std::pair{7, kWhite}, {8, kYellow}, {9, kWhite}, {10, kYellow}}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cell(r, 31).foreground, kCyan);  // "<"
    EXPECT_EQ(cell(r, 32).foreground, letter);
    EXPECT_EQ(cell(r, 33).foreground, kCyan);
    EXPECT_EQ(cell(r, 50).foreground, kCyan);  // the right wall
    EXPECT_EQ(cell(r, 52).foreground, kWhite);
  }
  EXPECT_EQ(cell(6, 52).text, " ");  // no shadow beside the top
  EXPECT_EQ(cell(11, 52).foreground, kWhite);
  EXPECT_EQ(cell(12, 30).foreground, kWhite);
  EXPECT_EQ(cell(14, 1).foreground, kGreen);
}

TEST(MainMenu, ReachesTheCallerByteForByte) {
  struct Case {
    bool graphics;
    std::string line;
  };
  // The caller gets single code page 437 bytes where the console tests see the Unicode wall and
  // block.
  const std::string wall = "\xB3", block = "\xDB";
  // A colour code is sent only where the colour changes: the wall and the "<" share one, while the
  // letter needs one before and one after. Without graphics the same text goes out bare.
  for (const auto& [graphics, line] :
       {Case{true, "\x1b[36;40m" + kBlanks28 + wall + " <\x1b[37;40mI\x1b[36;40m>nstructions     " +
                       wall + "\x1b[37;40m " + block + "\r\n"},
        Case{false, kBlanks28 + wall + " <I>nstructions     " + wall + " " + block + "\r\n"}}) {
    SCOPED_TRACE(graphics);
    GameWorld game;
    game.caller_answers({graphics ? "Y" : "N", "", "Q", ""});
    ASSERT_EQ(game.play_remote({.graphics = graphics}), 0);
    const std::string& bytes = game.world.caller_received();
    EXPECT_THAT(bytes, HasSubstr(line));
    // The prompt is green and the typed answer white, so the second code comes before the echoed
    // Q.
    EXPECT_THAT(bytes, HasSubstr(std::string(graphics ? "\x1b[32;40m" : "") +
                                 "Enter Choice: " + (graphics ? "\x1b[37;40m" : "") + "Q\r\n"));
  }
}

TEST(MainMenu, EachAnswerLeadsWhereItShould) {
  struct Case {
    std::vector<std::string> answers;  // after the graphics question and the title
    int menus, instructions, scoreboards, bet_screens;
  };
  // Only a lone letter, in either case, is a choice; "PLAY", " P" and "P " just bring the menu
  // back, so they count two menus. A bare Q already shows one scoreboard, which is why V makes it
  // two. Q at the bet prompt leaves the door without another menu.
  const Case cases[] = {
      {{"i", "", "Q", ""}, 2, 1, 1, 0}, {{"I", "", "Q", ""}, 2, 1, 1, 0},
      {{"v", "", "Q", ""}, 2, 0, 2, 0}, {{"p", "Q", ""}, 1, 0, 1, 1},
      {{"q", ""}, 1, 0, 1, 0},          {{"PLAY", "Q", ""}, 2, 0, 1, 0},
      {{" P", "Q", ""}, 2, 0, 1, 0},    {{"", "Q", ""}, 2, 0, 1, 0},
      {{"P ", "Q", ""}, 2, 0, 1, 0},    {{"\xE9", "Q", ""}, 2, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.front());
    GameWorld game;
    game.console_answers({"Y", ""});
    game.console_answers(c.answers);
    EXPECT_EQ(game.play_local(), 0);
    // Proves that every answer was consumed, so a screen that skipped its prompt would be noticed.
    EXPECT_TRUE(game.world.script_done());
    EXPECT_EQ(game.shown(kChoice), c.menus);
    EXPECT_EQ(game.shown("Tournamental Craps Instructions"), c.instructions);
    EXPECT_EQ(game.shown("YOU HAVE $"), c.scoreboards);
    EXPECT_EQ(game.shown("Max Bet ="), c.bet_screens);
  }
}

TEST(MainMenu, IsDrawnAgainOnAClearedScreen) {
  GameWorld game;
  game.console_answers({"Y", "", "I", "", "Q", ""});
  ASSERT_EQ(game.play_local(), 0);
  // The instructions filled the screen just before the second menu, so any text left from them
  // would show here.
  EXPECT_THAT(game.screen_at(kChoice, 2), Not(HasSubstr("Tournamental")));
  EXPECT_EQ(game.row_at(kChoice, 2, 7), kBlanks28 + "│ <I>nstructions     │ █");
}

TEST(MainMenu, PlayGivesABrokeCallerTheStartingMoneyAndKeepsAnyOther) {
  struct Case {
    std::string stored, shown, saved;
  };
  // Only a balance of zero is topped up to 250; 0.5 is kept although it is less than a dollar. The
  // blank before each saved number is the place of the sign.
  for (const auto& [stored, shown, saved] :
       {Case{"0", "$ 250", " 250"}, Case{" 480", "$ 480", " 480"}, Case{" 0.5", "$ 0.5", " 0.5"}}) {
    SCOPED_TRACE(stored);
    GameWorld game;
    game.write_players({player_record("Sysop", "12-20-1990", stored)});
    game.console_answers({"Y", "", "P", "Q", ""});
    ASSERT_EQ(game.play_local(), 0);
    EXPECT_EQ(game.row_at("Enter bet,", 1, 3), "You currently have " + shown);
    // The record is saved with today's date in place of 12-20-1990, even where the money is
    // unchanged.
    EXPECT_EQ(game.players(), player_record("Sysop", kToday, saved));
  }
}

}  // namespace
}  // namespace craps::testing
