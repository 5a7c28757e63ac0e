#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/terminal_world.h"

namespace craps::testing {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using ::testing::HasSubstr;
using ::testing::Not;

// A remote caller at a prompt, past the start-up screens.
struct Prompt : TerminalWorld {
  explicit Prompt(CallerSetup setup = {}) : TerminalWorld(setup) {
    visit.terminal.first_colour_done = true;
    visit.terminal.time_deadline = clock_now(visit) + 3600;
    visit.terminal.last_shown_minutes = minutes_text(visit);
  }
  std::string answer(std::size_t max_length = kMaxLineLength) {
    std::string line;
    // run gives -1 when the lambda returns and an exit status when the door ends inside it, so an
    // ended door can't pass for an empty answer.
    const int ended = run([&] { line = read_line(visit, max_length); });
    EXPECT_EQ(ended, -1) << "the door ended at the prompt";
    return line;
  }
};

TEST(LineInput, CapsTheLineAndEchoesOnlyWhatItKeeps) {
  struct Case {
    std::string typed;
    std::size_t max_length;
    std::string answer;
    std::string echo;
  };
  for (const auto& [typed, max_length, answer, echo] : {
           Case{"yes\r", 1, "y", "y\r\n"},
           Case{"letters\b\r", 0, "", "\r\n"},
           Case{std::string("\x1b[A\x01\x00\xff\r", 8), 255, "[A\xff", "[A\xff\r\n"},
       }) {
    SCOPED_TRACE(typed);
    Prompt p;
    p.world.caller_sends(typed);
    EXPECT_EQ(p.answer(max_length), answer);
    EXPECT_EQ(p.world.caller_received(), echo);
  }
}

// BS, BEL and DEL (which many terminals send for Backspace) erase alike, from the caller and
// at the console: the same answer, and the same echo on both sides as BS gives.
TEST(LineInput, BackspaceBellAndDeleteEraseAlikeOnBothSides) {
  struct Edit {
    std::string_view name;
    std::string keys;  // with E for the erase key
    std::string answer;
    std::string echo;  // the caller's, with BS for every erase
  };
  const Edit edits[] = {
      {"one erased mid-line", "15E0", "10", "15\b \b0\r\n"},
      {"more erased than typed", "abEEE", "", "ab\b \b\b \b\r\n"},
      {"erased on an empty line", "EEa", "a", "a\r\n"},
  };
  struct EraseKey {
    std::string_view name;
    char byte;
  };
  for (const Edit& edit : edits) {
    for (const bool at_console : {false, true}) {
      std::string bs_console;  // the console's bytes with BS, which every key must match
      for (const EraseKey erase :
           {EraseKey{"BS", '\b'}, EraseKey{"BEL", '\a'}, EraseKey{"DEL", '\x7f'}}) {
        SCOPED_TRACE(std::string(edit.name) + ", " + std::string(erase.name) +
                     (at_console ? " at the console" : " from the caller"));
        std::string keys = edit.keys + "\r";
        std::replace(keys.begin(), keys.end(), 'E', erase.byte);
        Prompt p;
        if (at_console) {
          for (const char c : keys) p.world.sysop_presses(Key{static_cast<std::uint8_t>(c), 0});
        } else {
          p.world.caller_sends(keys);
        }
        EXPECT_EQ(p.answer(), edit.answer);
        EXPECT_EQ(p.world.caller_received(), edit.echo);
        EXPECT_EQ(p.screen_row(1), edit.answer);
        if (bs_console.empty()) bs_console = p.world.console_output();
        EXPECT_EQ(p.world.console_output(), bs_console);
      }
    }
  }
}

TEST(LineInput, NeverGrowsPast255WhateverArrivesAtOnce) {
  Prompt p;
  p.world.caller_sends(std::string(1000, 'x') + "\r");
  // The cap of 255 wins over the requested 100000; the other 745 characters are neither kept nor
  // echoed.
  EXPECT_EQ(p.answer(100000), std::string(255, 'x'));
  EXPECT_EQ(p.world.caller_received(), std::string(255, 'x') + "\r\n");
}

TEST(LineInput, SemicolonsQueueAnswersForTheNextPrompts) {
  Prompt p;
  p.world.caller_sends("a;;b\r");
  EXPECT_EQ(p.answer(), "a");
  EXPECT_EQ(p.answer(), "");
  EXPECT_EQ(p.answer(), "b");
  p.world.caller_sends("100;S\r");
  EXPECT_EQ(p.answer(), "100");
  EXPECT_EQ(p.answer(0), "");  // a press-ENTER prompt drops the queued S
  EXPECT_TRUE(p.visit.terminal.type_ahead.empty());
}

TEST(LineInput, TheSysopAndTheCallerTypeIntoOneLine) {
  Prompt p;
  p.world.sysop_presses(Key{'s', 0});
  p.world.caller_sends("c");
  p.world.sysop_presses(Key{0, 0x48});  // a cursor key is ignored
  p.world.sysop_presses(Key{13, 0});
  EXPECT_EQ(p.answer(), "sc");
}

TEST(LineInput, ARemoteCallerHasFiveMinutesForTheWholeLine) {
  Prompt p;
  // Every gap is far below five minutes, so a limit restarted by each key would never fire here.
  // Ten keys arrive by 290 seconds and are echoed; the eleventh comes too late.
  for (int i = 0; i < 10; ++i) p.world.caller_sends("k", seconds(29));
  p.world.caller_sends("k", seconds(31));  // 5 min 21 s after the prompt
  const int ended = p.run([&] { read_line(p.visit); });
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(p.world.caller_received(),
            "kkkkkkkkkkNo input in 5 minutes! You will now be returned to the BBS.\r\n");
}

TEST(LineInput, LocalPlayWaitsForEver) {
  Prompt p({.remote = false});
  p.world.sysop_presses(Key{'y', 0}, std::chrono::hours(30));
  p.world.sysop_presses(Key{13, 0});
  EXPECT_EQ(p.answer(), "y");
}

TEST(LineInput, WaitsWithoutSpinning) {
  Prompt p;
  p.world.caller_sends("x\r", minutes(4));
  EXPECT_EQ(p.answer(), "x");
  // The fake counts each wait as time passing; four minutes took a handful of naps.
  EXPECT_LT(p.world.waits(), 10);
}

TEST(LineInput, ALostCarrierEndsTheWaitWithTheCarrierMessage) {
  Prompt p;
  p.world.caller_sends("ab");
  // The carrier lasts for the echoes of "a" and "b"; the message then appears on the sysop's
  // screen alone.
  p.world.drop_carrier_after_writes(2);
  EXPECT_EQ(p.run([&] { read_line(p.visit); }), 0);
  EXPECT_EQ(p.world.caller_received(), "ab");
  EXPECT_EQ(p.world.sent_after_hangup(), "");
  EXPECT_EQ(p.screen_row(5), std::string(20, ' ') + "Carrier Dropped - Returning to TEST BBS");
  EXPECT_EQ(p.screen_cell(5, 21).foreground, 12);
}

}  // namespace
}  // namespace craps::testing
