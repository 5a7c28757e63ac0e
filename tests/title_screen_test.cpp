// The graphics question and the title screen, on the sysop's screen and the caller's line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/version.h"
#include "support/game_world.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kQuestion = "Do you wish to use ANSI graphics? (Y/N): ";
// The end of the title's last row. Looking for it picks the screen as it stood once the title was
// complete.
constexpr std::string_view kPromptEnd = " to continue <--";

// Repeats a string rather than a char, since the line character is three bytes in UTF-8.
std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(GraphicsQuestion, IsAskedUntilTheAnswerIsYOrN) {
  struct Case {
    std::vector<std::string> answers;
    int asked;
  };
  // The last case is asked four times: an empty answer, "x" and \xD9 are turned down before "N" is
  // taken. \xD9 is Y with its high bit set (0x59 + 0x80), so it must not pass for a Y.
  for (const auto& [answers, asked] :
       {Case{{"y"}, 1}, Case{{"n"}, 1}, Case{{"yes"}, 1}, Case{{"", "x", "\xD9", "N"}, 4}}) {
    SCOPED_TRACE(answers.front());
    GameWorld game;
    game.console_answers(answers);
    game.console_answers({"", "Q", ""});
    EXPECT_EQ(game.play_local(), 0);
    // An answer left over would mean that the question took fewer replies than the script holds.
    EXPECT_TRUE(game.world.script_done());
    EXPECT_EQ(game.shown(kQuestion), asked);
    // Each asking starts on a cleared screen, two lines down.
    EXPECT_EQ(game.row_at(kQuestion, asked, 3), kQuestion.substr(0, kQuestion.size() - 1));
  }
}

TEST(GraphicsQuestion, TheAnswerDecidesWhatTheCallerReceivesFromTheTitleOn) {
  struct Case {
    bool drop_file_graphics;
    std::string answer;
    bool question_in_colour;
    bool title_in_colour;
  };
  // The drop file's setting rules the question itself and the answer rules what follows, so all
  // four pairings are tried.
  for (const auto& [before, answer, question_in_colour, title_in_colour] :
       {Case{true, "N", true, false}, Case{false, "Y", false, true}, Case{true, "y", true, true},
        Case{false, "n", false, false}}) {
    SCOPED_TRACE(answer + (before ? " after graphics" : " after none"));
    GameWorld game;
    game.caller_answers({answer, "", "Q", ""});
    EXPECT_EQ(game.play_remote({.graphics = before}), 0);
    const std::string& bytes = game.world.caller_received();
    // One byte past the question, to take in the echo of the answer: the question has 41
    // characters, so the split falls 42 bytes after its start.
    const std::size_t answered = bytes.find(kQuestion) + kQuestion.size() + 1;
    // If the question is missing, the sum above has wrapped round to a meaningless position.
    // Stopping here keeps it from being used.
    ASSERT_NE(bytes.find(kQuestion), std::string::npos);
    EXPECT_EQ(
        bytes.substr(0, answered).find("\x1b[31;40m" + std::string(kQuestion)) != std::string::npos,
        question_in_colour);
    const std::string after = bytes.substr(answered);
    // Looks for any escape byte at all, so even a single stray colour code after an "N" fails.
    EXPECT_EQ(after.find('\x1b') != std::string::npos, title_in_colour);
    EXPECT_EQ(after.find("\x1b[2J") != std::string::npos, title_in_colour);
    EXPECT_THAT(after, HasSubstr(" VERSION " + std::string(kProgramVersion)));
    // Bold goes out once, at the run's first colour, and only if the drop file allowed it.
    EXPECT_EQ(bytes.find("\x1b[1m") != std::string::npos, before);
  }
}

TEST(TitleScreen, RowsStandWhereAndInTheColoursTheyShould) {
  GameWorld game;
  game.console_answers({"Y", "", "Q", ""});
  ASSERT_EQ(game.play_local(), 0);
  // Both lambdas look at the screen as it was when the prompt first appeared, so the screens that
  // follow the title do not matter.
  auto row = [&](int r) { return game.row_at(kPromptEnd, 1, r); };
  auto colour = [&](int r, int c) { return game.cell_at(kPromptEnd, 1, r, c).foreground; };
  // Columns count from 1, hence the added 1. Counting bytes works because the characters before
  // the first mark are blanks of one byte each. A blank row has no such column.
  auto first_column = [&](int r) { return static_cast<int>(row(r).find_first_not_of(' ')) + 1; };
  constexpr int kWhite = 15, kCyan = 11, kYellow = 14, kGreen = 10, kRed = 12;

  // Eight blanks and 64 line characters put the frame in columns 9 to 72.
  EXPECT_EQ(row(1), std::string(8, ' ') + repeated("─", 64));
  EXPECT_EQ(colour(1, 9), kWhite);
  for (int r = 2; r <= 7; ++r) {
    SCOPED_TRACE(r);
    // Rows 2 to 4 hold the first word and rows 5 to 7 the second, which starts 13 columns further
    // right.
    const bool first_word = r <= 4;
    EXPECT_EQ(first_column(r), first_word ? 13 : 26);
    EXPECT_EQ(colour(r, first_column(r)), first_word ? kCyan : kYellow);
    // Column 73 is the first one past the frame's right end, so lettering that is too wide shows
    // up here.
    EXPECT_EQ(game.cell_at(kPromptEnd, 1, r, 73).text, " ");  // inside the frame
  }
  EXPECT_EQ(row(8), std::string(8, ' ') + repeated("─", 21) + " VERSION " +
                        std::string(kProgramVersion) + " " + repeated("─", 30));
  EXPECT_EQ(colour(8, 29), kWhite);
  EXPECT_EQ(colour(8, 31), kGreen);
  // The line fills columns 9 to 29 and " VERSION " columns 30 to 38. With a version of three
  // characters, 42 is the blank and 43 the line again, so a longer version shifts what this column
  // holds.
  EXPECT_EQ(colour(8, 43), kWhite);
  for (int r : {9, 12, 15, 17}) EXPECT_EQ(row(r), "") << r;
  for (auto [r, expected] : {std::pair{10, kRed}, {11, kRed}, {13, kWhite}, {14, kGreen}}) {
    SCOPED_TRACE(r);
    // Must come before the colour check, as first_column has no valid column to give for a blank
    // row.
    ASSERT_NE(row(r), "");
    EXPECT_EQ(colour(r, first_column(r)), expected);
  }
  // Columns 20 to 61, which centres this shorter line under the frame's 9 to 72.
  EXPECT_EQ(row(16), std::string(19, ' ') + repeated("─", 42));
  EXPECT_EQ(row(18), std::string(23, ' ') + "--> Press [ENTER] to continue <--");
}

TEST(TitleScreen, TheVersionRowReachesAGraphicsCallerByteForByte) {
  GameWorld game;
  game.caller_answers({"Y", "", "Q", ""});
  ASSERT_EQ(game.play_remote(), 0);
  // The caller's line carries CP437, where the line character is this single byte, unlike the
  // UTF-8 text compared on the local screen.
  const std::string rule = "\xC4";
  // Pins down where the colour changes fall: the word and the number share one green code, and the
  // blank after the number is already white.
  EXPECT_THAT(
      game.world.caller_received(),
      HasSubstr("\x1b[37;40m" + std::string(8, ' ') + repeated(rule, 21) + "\x1b[32;40m VERSION " +
                std::string(kProgramVersion) + "\x1b[37;40m " + repeated(rule, 30) + "\r\n"));
}

}  // namespace
}  // namespace craps::testing
