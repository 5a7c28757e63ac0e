/*
 * Checks the sysop's status bar on the last two rows and the time limit that it counts down.
 * start_time_limit draws the bar and sets the end of the visit, and later output redraws the
 * minutes, warns the caller or ends the door. The fake clock moves only when a test advances it,
 * so a change appears with the first output after that. The visit gets one minute less than its
 * setting, which explains the numbers in these tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/version.h"
#include "support/terminal_world.h"

namespace craps::testing {
namespace {

using std::chrono::seconds;
using ::testing::HasSubstr;

// Keeps all 80 cells, trailing blanks included, so that offsets stay fixed: offset n is column n +
// 1.
std::string row_text(TerminalWorld& t, int row) {
  Screen screen(t.world.console_rows());
  screen.feed(t.world.console_output());
  std::string text;
  for (int column = 1; column <= 80; ++column) text += screen.cell(row, column).text;
  return text;
}

TEST(StatusBar, LocalPlayLayout) {
  TerminalWorld t({.remote = false, .name = "Sysop", .minutes = "999"});
  // Must be set before start_time_limit, which draws the bar.
  t.visit.caller.connect_speed = "Local";
  start_time_limit(t.visit);
  const std::string top = row_text(t, 24);
  EXPECT_EQ(top.substr(1, 5), "Sysop");
  EXPECT_EQ(top.substr(29, 19), name_and_version());
  EXPECT_EQ(top.substr(59, 7), "(Local)");
  // 999 minutes show as 998, because one is taken off at the start.
  EXPECT_EQ(top.substr(75, 5), " 998 ");
  const std::string keys = row_text(t, 25);
  EXPECT_EQ(keys.substr(1, 19), "[ALT-D]=Drop to DOS");
  EXPECT_EQ(keys.substr(23, 23), "[F10]=Return to BBS    ");
  EXPECT_EQ(keys.substr(48, 12), "[F7]=Chat   ");
  for (int column : {1, 40, 79}) {
    EXPECT_EQ(t.screen_cell(24, column).foreground, 15);
    EXPECT_EQ(t.screen_cell(24, column).background, 1);
    EXPECT_EQ(t.screen_cell(25, column).background, 1);
  }
}

TEST(StatusBar, ALongNamePushesTheTitleRight) {
  // 30 letters from column 2 reach column 31, past column 30 where the title normally starts. The
  // title moves to column 33, with one blank between.
  TerminalWorld t({.name = std::string(30, 'N')});
  t.run([&] { start_time_limit(t.visit); });
  const std::string top = row_text(t, 24);
  EXPECT_EQ(top.substr(1, 30), std::string(30, 'N'));
  EXPECT_EQ(top.substr(31, 1), " ");
  EXPECT_EQ(top.substr(32, 19), name_and_version());
}

TEST(StatusBar, TakesTheLastTwoRowsOfA24RowTerminal) {
  TerminalWorld t({.remote = false, .console = {.rows = 24}});
  start_time_limit(t.visit);
  EXPECT_THAT(row_text(t, 23), HasSubstr(name_and_version()));
  EXPECT_THAT(row_text(t, 24), HasSubstr("[F10]=Return to BBS"));
  // Text scrolls within rows 1-22 and never runs into the bar.
  for (int i = 0; i < 40; ++i) send_line(t.visit, "line " + std::to_string(i));
  // Row 21 and not 22, because the line end after the last text leaves the cursor on an empty row
  // 22.
  EXPECT_EQ(t.screen_row(21), "line 39");
  EXPECT_THAT(row_text(t, 23), HasSubstr(name_and_version()));
}

TEST(StatusBar, MinutesFieldIsRedrawnWhenTheMinuteChanges) {
  TerminalWorld t({.remote = false, .minutes = "10"});
  start_time_limit(t.visit);
  EXPECT_EQ(row_text(t, 24).substr(75, 4), " 9  ");
  t.world.advance(seconds(61));
  send_line(t.visit, "text");
  // 10 minutes less one are 540 seconds; 61 later 479 are left, which is 7 whole minutes, so the
  // field goes from 9 to 7.
  EXPECT_EQ(row_text(t, 24).substr(75, 3), " 7 ");  // 479 seconds left
  EXPECT_EQ(t.screen_cell(24, 76).background, 15);
  EXPECT_EQ(t.screen_cell(24, 76).foreground, 0);
  // The line's own text shows in light cyan after a refresh.
  EXPECT_EQ(t.screen_cell(1, 1).foreground, 11);
}

TEST(StatusBar, ARedrawnMinutesFieldLeavesAFullRowWhereItWas) {
  TerminalWorld t({.remote = false, .minutes = "10"});
  start_time_limit(t.visit);
  // 80 characters fill the row and leave the cursor waiting to wrap. Redrawing the minutes moves
  // the cursor away and back; if that lost the wrap, "next" would land on row 1.
  send_coloured(t.visit, TextColour::kGreen, std::string(80, 'x'));  // ends past column 80
  t.world.advance(seconds(61));
  send_line(t.visit, "next");
  EXPECT_EQ(t.screen_row(1), std::string(80, 'x'));
  EXPECT_EQ(t.screen_row(2), "next");
}

TEST(TimeLimit, WarnsOnceWithABellAtTheCaller) {
  TerminalWorld t({.minutes = "4"});
  t.run([&] { start_time_limit(t.visit); });
  // Of the 180 seconds 179 are left, so 2 whole minutes. The warning follows the first line sent
  // and must not come again after the second.
  t.world.advance(seconds(1));
  const std::size_t before = t.world.caller_received().size();
  send_line(t.visit, "a");
  send_line(t.visit, "b");
  EXPECT_EQ(t.world.caller_received().substr(before),
            "a\r\n\a\r** YOU HAVE 2 MINUTES REMAINING!! **\r\nb\r\n");
}

TEST(TimeLimit, EndsTheDoorWithoutTheClosingLines) {
  TerminalWorld t({.minutes = "3"});
  t.run([&] { start_time_limit(t.visit); });
  t.world.advance(seconds(121));
  // Sending an empty text is enough to notice that the time is up: 121 seconds have passed of 120.
  EXPECT_EQ(t.run([&] { send_text(t.visit); }), 0);
  EXPECT_THAT(t.world.caller_received(), HasSubstr("TIME LIMIT EXCEEDED!\r\n"));
  EXPECT_THAT(t.world.caller_received(), ::testing::Not(HasSubstr("Closing")));
  EXPECT_FALSE(t.world.line_open());
}

TEST(TimeLimit, NoMinutesEndsAtTheFirstLineOfOutput) {
  // Empty and unreadable settings count as 0, and the minute taken off makes -1, so the door ends
  // while the limit is being started.
  for (const char* minutes : {"", "0", "junk"}) {
    TerminalWorld t({.minutes = minutes});
    EXPECT_EQ(t.run([&] { start_time_limit(t.visit); }), 0) << minutes;
    EXPECT_THAT(t.world.caller_received(), HasSubstr("TIME LIMIT EXCEEDED!"));
    EXPECT_EQ(row_text(t, 24).substr(75, 3), "-1 ");
  }
}

TEST(TimeLimit, CarriesAcrossMidnight) {
  TerminalWorld t({.minutes = "11"});
  // The limit falls on the next day, at 00:05, so a plain comparison of times of day would go
  // wrong here.
  t.world.set_time(1990, 12, 31, 23, 55, 0);
  t.run([&] { start_time_limit(t.visit); });
  t.world.advance(seconds(9 * 60));  // 00:04 on the next day, one minute left
  EXPECT_EQ(t.run([&] { send_line(t.visit, "still here"); }), -1);
  EXPECT_THAT(t.world.caller_received(), HasSubstr("** YOU HAVE 1 MINUTES REMAINING!! **"));
  // 60 seconds were left, so 61 more go just past the end.
  t.world.advance(seconds(61));
  EXPECT_EQ(t.run([&] { send_line(t.visit, "gone"); }), 0);
  EXPECT_THAT(t.world.caller_received(), HasSubstr("TIME LIMIT EXCEEDED!"));
}

}  // namespace
}  // namespace craps::testing
