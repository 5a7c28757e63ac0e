// The real door as a host that writes BBSDEV.DRP starts it: no option but the configuration
// file, the drop file announced in BBSDEV_DRP, the caller on standard input and output of
// a pty sized 80 x 24, in UTF-8. And --check on the same set-up, which changes nothing.
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include "door/bbsdev_format.h"

#include "support/door_files.h"
#include "support/host_runner.h"
#include "support/pty_runner.h"
#include "support/visit_texts.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr milliseconds kStep{10000};  // generous: ctest runs many tests side by side

// The host's files: its own drop file in a folder of its own, and the door's folder.
struct Host {
  TempFolder door_folder, host_folder;
  Host() {
    door_folder.write("NODE1.CFG", door_config("UNUSED.DRP", "BBSDEV"));
    const std::int64_t logoff = static_cast<std::int64_t>(std::time(nullptr)) + 1800;
    host_folder.write("BBSDEV.DRP", bbsdev_file({{2, "stdio"}, {3, ""}, {7, "24"}, {12, "UTF-8"}},
                                                utc_text(logoff)));
  }
  ProgramRun run(std::vector<std::string> arguments) const {
    ProgramRun run;
    run.program = CRAPS_BINARY;
    run.arguments = std::move(arguments);
    run.folder = door_folder.path();
    run.rows = 24;
    run.environment.push_back("BBSDEV_DRP=" + host_folder.file("BBSDEV.DRP"));
    return run;
  }
};

TEST(Bbsdev, AHostThatWritesTheFilePlaysAWholeVisitWithNoOptionButTheConfiguration) {
  Host host;
  PtyProcess door(host.run({"NODE1.CFG"}));
  ASSERT_TRUE(answer(door, kGraphicsQuestion, 1, "Y\r", kStep)) << door.dump();
  // The pty is the caller's: raw, and never the sysop's screen.
  EXPECT_EQ(door.terminal_modes().c_lflag & (ICANON | ECHO | ISIG), 0u);
  ASSERT_TRUE(answer(door, kPressEnter, 1, "\r", kStep)) << door.dump();
  ASSERT_TRUE(answer(door, kMenuPrompt, 1, "Q\r", kStep)) << door.dump();
  ASSERT_TRUE(answer(door, kPressEnter, 2, "\r", kStep)) << door.dump();
  const std::optional<ExitStatus> status = door.wait_exit(kStep);
  ASSERT_TRUE(status) << door.dump();
  EXPECT_TRUE(status->exited && status->code == 0) << status->signal;
  const std::string& output = door.output();
  EXPECT_THAT(output, Not(HasSubstr("\x1b[?1049h")));  // no console screen
  EXPECT_THAT(output, Not(HasSubstr("\x1b[6n")));      // no probe: the file said UTF-8
  EXPECT_THAT(output, HasSubstr("\xE2\x94\x80"));      // ─ as UTF-8
  EXPECT_THAT(output, HasSubstr("\x1b[2J\x1b[H"));
  EXPECT_THAT(output, Not(HasSubstr(std::string(kBbsdevKey))));
  EXPECT_THAT(host.door_folder.read_any_case("CRAPSUSR.DAT").value_or(""),
              HasSubstr("Gus Sardine"));
  EXPECT_TRUE(host.door_folder.read("CRAPSKEY.DAT"));
  EXPECT_FALSE(host.door_folder.read("door.ERR"));
  const termios now = door.terminal_modes(), before = door.initial_modes();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN),
            before.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
}

// Every file of a folder with its bytes, to tell that nothing changed.
std::map<std::string, std::string> snapshot(const TempFolder& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : folder.entries()) files[name] = *folder.read(name);
  return files;
}

TEST(Bbsdev, CheckSaysWhatAVisitWouldDoAndTouchesNeitherFilesNorTheLine) {
  Host host;
  host.host_folder.write("BBSDEV.DRP", bbsdev_file({{11, ""}}));  // a telnet caller on 5
  for (const bool socket_open : {true, false}) {
    SCOPED_TRACE(socket_open ? "socket 5 open" : "nothing on 5");
    const auto door_files = snapshot(host.door_folder), host_files = snapshot(host.host_folder);
    const auto [ours, theirs] = socket_pair();
    WireEnd caller(ours);
    HostedRun run;
    static_cast<ProgramRun&>(run) = host.run({"--check", "NODE1.CFG"});
    if (socket_open) run.descriptors = {{5, theirs}};
    HostedDoor door(run);
    const std::optional<ExitStatus> status = door.wait_exit(kStep);
    ::close(theirs);
    ASSERT_TRUE(status);
    const std::string& output = door.console();
    EXPECT_THAT(output, HasSubstr("caller: 'Gus Sardine' (BBSDEV.DRP line 4)"));
    EXPECT_THAT(output, HasSubstr("(from BBSDEV_DRP)"));
    EXPECT_THAT(output, HasSubstr("caller's line: the telnet socket on descriptor 5"));
    EXPECT_THAT(output, Not(HasSubstr(std::string(kBbsdevKey))));
    if (socket_open) {
      EXPECT_TRUE(status->exited && status->code == 0) << output;
      EXPECT_THAT(output, HasSubstr("caller's line: usable now\n"));
      EXPECT_THAT(output, ::testing::EndsWith("a visit would start\n"));
    } else {
      EXPECT_TRUE(status->exited && status->code == 1) << output;
      EXPECT_THAT(output, HasSubstr("caller's line: not usable now: Bad file descriptor"));
      EXPECT_THAT(output, HasSubstr("craps --check: a visit would fail: ERROR 52, "));
    }
    caller.read_for(milliseconds(100));
    EXPECT_EQ(caller.received(), "") << "the check sent the caller something";
    EXPECT_EQ(snapshot(host.door_folder), door_files);
    EXPECT_EQ(snapshot(host.host_folder), host_files);
  }
}

}  // namespace
}  // namespace craps::testing
