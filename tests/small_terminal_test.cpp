// A whole visit on an 80 x 24 terminal, as hosts that size the pty to the caller give it:
// every screen shows as on 80 x 25, above the status bar on the last two rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/version.h"
#include "door/start.h"
#include "support/fake_platform.h"
#include "support/screen.h"
#include "support/scripted_random.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

// The console's output of a local visit that looks at every screen once.
std::string visit_on(int rows) {
  FakePlatform world(FakeOptions{.rows = rows});
  ScriptedRandom random;
  world.sysop_types({"Y", "", "I", "", "V", "", "P", "100", "", "Q", ""});
  random.dice({4, 3});
  EXPECT_EQ(run_door(world, random, "LOCAL"), 0);
  EXPECT_TRUE(world.script_done());
  return world.console_output();
}

TEST(SmallTerminal, EveryScreenOfAVisitShowsOn24RowsAsOn25) {
  const std::string small = visit_on(24), full = visit_on(25);
  int prompts = 0;
  for (std::string_view prompt :
       {"(Y/N): ", "to continue <--", "Enter Choice: ", "Enter bet,", "Now Returning to BBS"}) {
    std::size_t in_small = 0, in_full = 0;
    for (int n = 1;; ++n) {
      in_small = small.find(prompt, in_small);
      in_full = full.find(prompt, in_full);
      ASSERT_EQ(in_small == std::string::npos, in_full == std::string::npos);
      if (in_small == std::string::npos) break;
      in_small += prompt.size();
      in_full += prompt.size();
      ++prompts;
      SCOPED_TRACE(std::string(prompt) + " #" + std::to_string(n));
      Screen screen24(24), screen25(25);
      screen24.feed(small.substr(0, in_small));
      screen25.feed(full.substr(0, in_full));
      for (int row = 1; row <= 22; ++row) {
        EXPECT_EQ(screen24.row(row), screen25.row(row)) << row << "\n" << screen24.dump();
      }
      EXPECT_EQ(screen25.row(23), "") << "a screen taller than 24 rows allow";
      EXPECT_EQ(screen24.cursor_row(), screen25.cursor_row());
      if (prompt != "Now Returning to BBS") {
        EXPECT_THAT(screen24.row(23), HasSubstr(name_and_version()));
        EXPECT_THAT(screen24.row(24), HasSubstr("[F10]=Return to BBS"));
      }
    }
  }
  EXPECT_GE(prompts, 9);
}

}  // namespace
}  // namespace craps::testing
