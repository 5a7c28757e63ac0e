/*
 * Drives the ways a visit can end: closing the door, losing the carrier and receiving a hangup
 * signal. Each test runs a callback through TerminalWorld::run, then compares its result, and in
 * most cases the bytes the caller received and the local screen. A result of 0 means the visit
 * ended inside the callback; -1 is expected when the callback simply returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/terminal_world.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

TEST(Leaving, CloseDoorShowsTheClosingLinesOnBothSides) {
  TerminalWorld t;
  t.visit.terminal.first_colour_done = true;
  EXPECT_EQ(t.run([&] { close_door(t.visit); }), 0);
  EXPECT_EQ(t.world.caller_received(),
            "\x1b[36;40mClosing \x1b[33;40mStoopside Craps\r\n\x1b[32;40mNow Returning to BBS\r\n");
  EXPECT_EQ(t.screen_row(1), "Closing Stoopside Craps");
  EXPECT_EQ(t.screen_cell(1, 1).foreground, 11);
  // "Closing " fills columns 1 to 8, so column 9 is where the name and its second colour begin.
  EXPECT_EQ(t.screen_cell(1, 9).foreground, 14);
  EXPECT_EQ(t.screen_cell(2, 1).foreground, 10);
  EXPECT_FALSE(t.world.line_open());
  EXPECT_EQ(t.world.line_closes(), 1);
}

TEST(Leaving, TheCarrierMessageIsCentredOnRowFive) {
  struct Case {
    std::string bbs;
    int column;
  };
  // With 31 characters before the name, "DOS" makes 34, and (80 - 34) / 2 + 1 gives column 24. An
  // odd remainder rounds down, 49 letters fill the row exactly, and longer text stays at column 1.
  for (const auto& [bbs, column] : {Case{"DOS", 24}, Case{"TEST BBS", 21},
                                    Case{std::string(49, 'B'), 1}, Case{std::string(70, 'B'), 1}}) {
    SCOPED_TRACE(bbs);
    TerminalWorld t;
    t.visit.caller.bbs_name = bbs;
    t.world.hang_up();
    EXPECT_EQ(t.run([&] { check_carrier(t.visit); }), 0);
    EXPECT_EQ(t.screen_row(5).substr(0, column - 1 + 30),
              std::string(column - 1, ' ') + "Carrier Dropped - Returning to");
    EXPECT_EQ(t.screen_cell(5, column).foreground, 12);
    EXPECT_EQ(t.world.caller_received(), "");
    EXPECT_FALSE(t.world.line_open());
  }
}

TEST(Leaving, LocalPlayNeverLooksAtTheCarrier) {
  TerminalWorld t({.remote = false});
  t.world.hang_up();
  EXPECT_EQ(t.run([&] { check_carrier(t.visit); }), -1);
}

TEST(Leaving, AHangupSignalEndsEvenLocalPlay) {
  TerminalWorld t({.remote = false});
  t.world.raise_hangup_signal();
  EXPECT_EQ(t.run([&] { read_line(t.visit); }), 0);
}

TEST(Leaving, NothingIsSentAfterTheCallerHangsUp) {
  TerminalWorld t;
  t.visit.terminal.first_colour_done = true;
  // The first line, with its line ending, must go out as a single write; the second then meets the
  // dropped carrier.
  t.world.drop_carrier_after_writes(1);
  EXPECT_EQ(t.run([&] {
    send_line(t.visit, "one");
    send_line(t.visit, "two");
  }),
            0);
  EXPECT_EQ(t.world.caller_received(), "one\r\n");
  EXPECT_EQ(t.world.sent_after_hangup(), "");
  EXPECT_THAT(t.screen_dump(), HasSubstr("Carrier Dropped - Returning to TEST BBS"));
}

}  // namespace
}  // namespace craps::testing
