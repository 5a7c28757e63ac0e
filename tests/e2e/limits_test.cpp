// The real door under the limits a host may set: a file-size limit a write runs into, and
// too few descriptors. Each is a failure with its own code, the terminal given back, and
// no torn record left behind.
#include <termios.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/pty_runner.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

constexpr milliseconds kEnding{10000};
constexpr std::string_view kQuestion = "Do you wish to use ANSI graphics? (Y/N):";

// The door in LOCAL play with a limit set by prlimit, which then runs it.
ProgramRun limited_door(const TempFolder& folder, std::string limit) {
  ProgramRun run;
  run.program = "/usr/bin/prlimit";
  run.arguments = {std::move(limit), CRAPS_BINARY, "LOCAL"};
  run.folder = folder.path();
  return run;
}

std::string records(int count) {
  std::string file;
  for (int i = 0; i < count; ++i) {
    std::string record = "PLAYER " + std::to_string(i);
    record.resize(30, ' ');
    record += "12-20-1990" + std::string(4, '\0') + " 480";
    record.resize(59, ' ');
    file += record;
  }
  return file;
}

TEST(Limits, AWritePastTheFileSizeLimitIsADiskFullAndTheRecordIsCutOffAgain) {
  TempFolder folder;
  // 17 records end 21 bytes short of the 1024-byte limit: the new caller's record is cut.
  const std::string players = records(17);
  folder.write("CRAPSUSR.DAT", players);
  PtyProcess craps(limited_door(folder, "--fsize=1024"));
  ASSERT_TRUE(craps.wait_for_text(kQuestion, kEnding)) << craps.dump();
  craps.send("Y\r");
  craps.read_for(milliseconds(300));
  craps.send("\r");
  const std::optional<ExitStatus> status = craps.wait_exit(kEnding);
  ASSERT_TRUE(status) << craps.dump();
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(folder.read("CRAPSUSR.DAT"), players);
  EXPECT_THAT(folder.read("door.ERR").value_or(""), HasSubstr("ERROR 61 at line 0"));
  EXPECT_TRUE(craps.screen_shows("Now Returning to BBS")) << craps.dump();
  constexpr tcflag_t kCooked = ICANON | ECHO | ISIG;
  EXPECT_EQ(craps.terminal_modes().c_lflag & kCooked, craps.initial_modes().c_lflag & kCooked);
}

// From a limit the door cannot start under up to one it plays under: each that stops it
// after its first question is "too many open files", logged as 67 where the log itself
// could still open.
TEST(Limits, TooFewDescriptorsIsItsOwnFailureWithItsReason) {
  int logged = 0;
  for (int limit = 4;; ++limit) {
    SCOPED_TRACE(limit);
    ASSERT_LT(limit, 32) << "the door never reached its menu";
    TempFolder folder;
    folder.write("CRAPSUSR.DAT", records(2));
    PtyProcess craps(limited_door(folder, "--nofile=" + std::to_string(limit)));
    // Too few to load the program at all, or to start: no visit to speak of yet.
    if (!craps.wait_for_text(kQuestion, milliseconds(2000))) continue;
    craps.send("Y\r");
    craps.read_for(milliseconds(300));
    craps.send("\r");
    const auto shown = [&] {
      return craps.screen_shows("Enter Choice:") || craps.screen_shows("Now Returning to BBS");
    };
    ASSERT_TRUE(craps.wait_until(shown, kEnding)) << craps.dump();
    if (craps.screen_shows("Enter Choice:")) break;
    const std::optional<ExitStatus> status = craps.wait_exit(kEnding);
    ASSERT_TRUE(status && status->exited) << craps.dump();
    EXPECT_EQ(status->code, 1);
    EXPECT_TRUE(craps.screen_shows("Too many open files")) << craps.dump();
    if (const auto log = folder.read("door.ERR")) {
      EXPECT_THAT(*log, HasSubstr("ERROR 67 at line 0"));
      ++logged;
    }
  }
  EXPECT_GT(logged, 0);
}

}  // namespace
}  // namespace craps::testing
