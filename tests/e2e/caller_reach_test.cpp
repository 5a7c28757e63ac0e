// What a caller can reach of the sysop's powers, with the real door as hosts start it: the
// door's terminal fed from the caller gives no shell without --shell; a DOOR32.SYS that
// says local while line 2 is the caller's socket starts no console visit; and standard
// error on the caller's pty tells the caller nothing.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/door_files.h"
#include "support/host_runner.h"
#include "support/pty_runner.h"
#include "support/visit_texts.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr milliseconds kStep{10000};  // generous: ctest runs many tests side by side
constexpr std::string_view kF10 = "\x1b[21~";
constexpr std::string_view kAltD =
    "\x1b"
    "d";
// What the shell would answer to the command typed after Alt-D.
constexpr std::string_view kCommand = "echo MARK-$((6*7))\r";
constexpr std::string_view kCommandRan = "MARK-42";

std::string door32(std::string_view type, std::string_view descriptor) {
  return crlf_lines({std::string(type), std::string(descriptor), "38400", "Host BBS", "17",
                     "Jane Q Public", "JANE", "20", "45", "1", "1"});
}

ProgramRun door_run(const TempFolder& folder, std::vector<std::string> arguments) {
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = std::move(arguments);
  run.folder = folder.path();
  run.environment.push_back("SHELL=/bin/sh");
  run.environment.push_back("PS1=sysop-shell$ ");
  return run;
}

// The door on a terminal a host feeds (standard input, output and error all on it), with
// the host's descriptors at the numbers given.
ChildProcess on_terminal(const ProgramRun& run, const Pty& terminal,
                         std::vector<std::pair<int, int>> descriptors) {
  return ChildProcess(run, [slave = terminal.slave(), descriptors] {
    setsid();
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, standard);
    for (const auto& [number, fd] : descriptors) dup2(fd, number);
  });
}

// Magicka's set-up: the caller on the socket DOOR32.SYS names, and a terminal
// the host feeds from the same caller. Alt-D typed there, and a command after it, reach
// no shell; the line is the menu's answer, and the visit goes on.
TEST(CallerReach, AltDOnATerminalTheCallerFeedsOpensNoShellWithoutTheOption) {
  TempFolder folder;
  folder.write("DOOR.CFG", door_config("DROP.SYS", "DOOR32"));
  folder.write("DROP.SYS", door32("2", "5"));
  const auto [door_end, caller_end] = socket_pair();
  Pty terminal(25, 80);
  ChildProcess door =
      on_terminal(door_run(folder, {"--charset", "cp437", "DOOR.CFG"}), terminal, {{5, door_end}});
  close(door_end);
  WireEnd caller(caller_end);
  caller.also_while_waiting([&] { terminal.take_waiting(); });
  terminal.also_while_waiting([&] { caller.take_waiting(); });

  ASSERT_TRUE(answer(caller, kGraphicsQuestion, "Y\r\n", kStep)) << caller.received();
  ASSERT_TRUE(answer(caller, kPressEnter, "\r\n", kStep)) << caller.received();
  ASSERT_TRUE(caller.next(kMenuPrompt, kStep)) << caller.received();
  terminal.send(kAltD);
  ASSERT_TRUE(terminal.next("the shell is off; start the door with --shell", kStep))
      << terminal.received();
  terminal.send(kCommand);
  ASSERT_TRUE(answer(caller, kMenuPrompt, "Q\r\n", kStep)) << caller.received();
  ASSERT_TRUE(answer(caller, kPressEnter, "\r\n", kStep)) << caller.received();
  const std::optional<ExitStatus> status = door.wait_exit(kStep, &terminal);
  ASSERT_TRUE(status) << terminal.received();
  EXPECT_TRUE(status->exited && status->code == 0);
  caller.read_for(milliseconds(20));

  for (const std::string& side : {terminal.received(), caller.received()}) {
    EXPECT_THAT(side, Not(HasSubstr(kCommandRan)));
    EXPECT_THAT(side, Not(HasSubstr("sysop-shell$")));
    EXPECT_THAT(side, Not(HasSubstr("Sysop has dropped to DOS")));
  }
  EXPECT_THAT(caller.received(), Not(HasSubstr("the shell is off")));
  EXPECT_THAT(caller.received(), HasSubstr(kReturning));
}

// A host that writes comm type 0 for every caller names the live socket on line 2: no
// console visit. Line 2 naming no socket leaves the caller at the console, as before.
TEST(CallerReach, ADoor32LocalCallerWhoseLineTwoIsAnOpenSocketIsRefused) {
  enum class At5 { kNothing, kSocket, kFile };
  struct Case {
    std::string_view title;
    std::string_view line_2;
    At5 at_5;
    bool refused;
  };
  const Case cases[] = {
      {"an open socket", "5", At5::kSocket, true},
      {"0", "0", At5::kNothing, false},
      {"a closed number", "9", At5::kNothing, false},
      {"an open file that is no socket", "5", At5::kFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    folder.write("DOOR.CFG", door_config("DROP.SYS", "DOOR32"));
    folder.write("DROP.SYS", door32("0", c.line_2));
    int given = -1, kept = -1;
    if (c.at_5 == At5::kSocket) std::tie(given, kept) = socket_pair();
    if (c.at_5 == At5::kFile) {
      given = open(folder.file("held").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    std::vector<std::pair<int, int>> descriptors;
    if (given >= 0) descriptors.push_back({5, given});
    Pty terminal(25, 80);
    ChildProcess door = on_terminal(door_run(folder, {"DOOR.CFG"}), terminal, descriptors);
    if (given >= 0) close(given);

    if (!c.refused) {
      ASSERT_TRUE(terminal.next(kGraphicsQuestion, kStep)) << terminal.received();
      terminal.send(kF10);
    }
    const std::optional<ExitStatus> status = door.wait_exit(kStep, &terminal);
    ASSERT_TRUE(status) << terminal.received();
    ASSERT_TRUE(status->exited);
    const std::string log = folder.read("CRAPS.LOG").value_or("");
    if (!c.refused) {
      EXPECT_EQ(status->code, 0);
      EXPECT_THAT(log, HasSubstr("] start drop=DOOR32 line=local "));
      EXPECT_FALSE(folder.read("door.ERR"));
      continue;
    }
    EXPECT_EQ(status->code, 1);
    EXPECT_THAT(folder.read("door.ERR").value_or(""), HasSubstr("Stoopside Craps ERROR 39 "));
    EXPECT_THAT(log, HasSubstr("] end how=failure code=39 "));
    EXPECT_THAT(terminal.received(),
                HasSubstr("craps: the DOOR32 drop file DROP.SYS: line 1 is 0 (local), but line 2 "
                          "names descriptor 5, an open socket: give the caller's line with "
                          "--socket 5 or --stdio (error 39, in door.ERR)"));
    EXPECT_THAT(terminal.received(), Not(HasSubstr(kGraphicsQuestion)));
    WireEnd far(kept);
    far.read_for(milliseconds(20));
    EXPECT_EQ(far.received(), "") << "the caller's socket was written to";
  }
}

// With --stdio, standard error on the caller's own pty says nothing: a failure is in
// door.ERR and CRAPS.LOG, a mistake on the command line only in the exit status. Where
// standard error is the sysop's (a file here) the line is said, a failure's before the door
// gives the caller's pty the last screen's wait, not after: the door's own writes show it,
// the line at least that wait before the log's end line.
TEST(CallerReach, StandardErrorOnTheCallersPtyIsToldNothing) {
  struct Case {
    std::string_view title;
    std::vector<std::string> arguments;
    bool on_callers_pty;
    std::string_view said;  // on the sysop's standard error
  };
  const std::string failed = "craps: MISSING.CFG: File not found (error 53, in door.ERR)";
  const Case cases[] = {
      {"a failing start, one pty for all three", {"--stdio", "MISSING.CFG"}, true, failed},
      {"a failing start, standard error the sysop's", {"--stdio", "MISSING.CFG"}, false, failed},
      {"no configuration file", {"--stdio"}, true, "a caller's line needs a configuration file"},
      {"no configuration file, standard error the sysop's",
       {"--stdio"},
       false,
       "craps: a caller's line needs a configuration file"},
      {"a mistaken option after --stdio",
       {"--stdio", "--charsett", "utf8", "DOOR.CFG"},
       true,
       "--charsett"},
      {"a folder that cannot be entered",
       {"-C", "nosuch", "--stdio", "DOOR.CFG"},
       true,
       "cannot enter the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempFolder folder;
    Pty caller(24, 80);
    const std::string sysops = folder.file("stderr.txt");
    const int error = c.on_callers_pty
                          ? caller.slave()
                          : open(sysops.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ChildProcess door(door_run(folder, c.arguments), [in = caller.slave(), error] {
      setsid();
      dup2(in, STDIN_FILENO);
      dup2(in, STDOUT_FILENO);
      dup2(error, STDERR_FILENO);
    });
    if (!c.on_callers_pty) close(error);
    const bool failure = c.said == failed;
    const std::optional<ExitStatus> status = door.wait_exit(kStep, &caller);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == (failure ? 1 : 2));
    if (!c.on_callers_pty) {
      EXPECT_THAT(folder.read("stderr.txt").value_or(""), HasSubstr(c.said));
      if (failure) {
        const auto said_at = std::filesystem::last_write_time(sysops);
        const auto ended_at = std::filesystem::last_write_time(folder.file("CRAPS.LOG"));
        EXPECT_GE(ended_at - said_at, milliseconds(250)) << "said after the last screen's wait";
      }
    }
    caller.read_for(milliseconds(20));
    EXPECT_THAT(caller.received(), Not(HasSubstr("craps:")));
    EXPECT_THAT(caller.received(), Not(HasSubstr(c.said)));
    if (!failure) continue;
    EXPECT_THAT(caller.received(), HasSubstr(kReturning));
    EXPECT_THAT(folder.read("door.ERR").value_or(""), HasSubstr("Stoopside Craps ERROR 53 "));
    const std::string log = folder.read("CRAPS.LOG").value_or("");
    EXPECT_THAT(log, HasSubstr("] end how=failure code=53 about=MISSING.CFG "));
    if (c.on_callers_pty) {
      EXPECT_THAT(log,
                  HasSubstr("] failure: MISSING.CFG: File not found (error 53, in door.ERR)\n"));
    }
  }
}

}  // namespace
}  // namespace craps::testing
