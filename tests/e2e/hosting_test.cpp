// The real door as today's BBS hosts run it: the caller on standard input and output of a
// pty the host sizes to 80 x 24, on a socket speaking telnet, or on a descriptor that
// DOOR32.SYS names; hung up on by a signal or a closed connection; and descriptors that
// are not what they claim.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/version.h"
#include "support/door_files.h"
#include "support/host_runner.h"
#include "support/pty_runner.h"
#include "support/visit_texts.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;
constexpr auto npos = std::string::npos;

constexpr milliseconds kStep{10000};  // generous: ctest runs many tests side by side
constexpr milliseconds kHangUpLimit{1000};

constexpr std::string_view kBet = "Enter bet,";

void write_config(const TempFolder& folder, std::string_view type, std::string_view drop) {
  folder.write("DOOR.CFG", door_config("DROP.SYS", type));
  folder.write("DROP.SYS", drop);
}

// What hosts write for every node, whatever the transport: COM1 at 38400.
std::string door_sys() {
  return crlf_lines({"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y",  "JANE",
                     "TOWN",  "",      "",  "",  "",      "",  "",  "",  "45", "GR"});
}

std::string door32(std::string_view type, std::string_view descriptor) {
  return crlf_lines({std::string(type), std::string(descriptor), "38400", "Host BBS", "17",
                     "Jane Q Public", "JANE", "20", "45", "1", "1"});
}

// The player file under any spelling of its name; empty when there is none.
std::string players(const TempFolder& folder) {
  return folder.read_any_case("CRAPSUSR.DAT").value_or("");
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// --- Standard input and output: a pty that the host holds, 80 x 24.

ProgramRun stdio_door(const TempFolder& folder) {
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = {"--stdio", "DOOR.CFG"};
  run.folder = folder.path();
  run.rows = 24;
  return run;
}

// Sends `keys` once the nth `prompt` has reached the host.
TEST(Stdio, ACallerPlaysAWholeVisitOverThePtyAndGetsItBackAsItWas) {
  TempFolder folder;
  write_config(folder, "DOOR.SYS", door_sys());
  PtyProcess door(stdio_door(folder));
  ASSERT_TRUE(answer(door, kGraphicsQuestion, 1, "Y\r", kStep)) << door.dump();
  // The stream is the caller's: raw, the door echoes; and no console screen is drawn on it.
  EXPECT_EQ(door.terminal_modes().c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(door.output().find("\x1b[?1049h"), std::string::npos);
  ASSERT_TRUE(answer(door, kPressEnter, 1, "\r", kStep)) << door.dump();
  ASSERT_TRUE(answer(door, kMenuPrompt, 1, "P\r", kStep)) << door.dump();
  ASSERT_TRUE(answer(door, kBet, 1, "100\r", kStep)) << door.dump();
  // The dice are the door's own: ENTER after each roll until the bet is decided.
  int enters = 1;
  while (occurrences(door.output(), kBet) < 2) {
    ASSERT_TRUE(door.wait_until(
        [&] {
          return occurrences(door.output(), kPressEnter) > enters ||
                 occurrences(door.output(), kBet) >= 2;
        },
        kStep))
        << door.dump();
    if (occurrences(door.output(), kPressEnter) > enters) {
      ++enters;
      door.send("\r");
    }
  }
  door.send("Q\r");
  ASSERT_TRUE(answer(door, kPressEnter, enters + 1, "\r", kStep)) << door.dump();
  const std::optional<ExitStatus> status = door.wait_exit(kStep);
  ASSERT_TRUE(status) << door.dump();
  EXPECT_TRUE(status->exited && status->code == 0) << status->signal;
  EXPECT_THAT(door.output(), HasSubstr(kReturning));
  EXPECT_THAT(players(folder), HasSubstr(today_text()));
  EXPECT_THAT(players(folder), HasSubstr("JANE "));
  EXPECT_FALSE(folder.read("door.ERR"));
  const termios now = door.terminal_modes(), before = door.initial_modes();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN),
            before.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_EQ(now.c_iflag & (ICRNL | IXON), before.c_iflag & (ICRNL | IXON));
  EXPECT_EQ(now.c_oflag & OPOST, before.c_oflag & OPOST);
}

TEST(Stdio, AHangUpMidPlayEndsTheDoorAtOnceWithoutWritingTheRecord) {
  struct Case {
    std::string_view way;
    std::function<void(PtyProcess&)> hang_up;
  };
  const Case cases[] = {
      {"SIGHUP", [](PtyProcess& door) { door.signal(SIGHUP); }},
      {"SIGTERM", [](PtyProcess& door) { door.signal(SIGTERM); }},
      {"the host closes the pty", [](PtyProcess& door) { door.close_terminal(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    TempFolder folder;
    write_config(folder, "DOOR.SYS", door_sys());
    PtyProcess door(stdio_door(folder));
    ASSERT_TRUE(answer(door, kGraphicsQuestion, 1, "Y\r", kStep)) << door.dump();
    ASSERT_TRUE(answer(door, kPressEnter, 1, "\r", kStep)) << door.dump();
    ASSERT_TRUE(answer(door, kMenuPrompt, 1, "P\r", kStep)) << door.dump();
    ASSERT_TRUE(door.wait_until([&] { return occurrences(door.output(), kBet) >= 1; }, kStep));
    const std::string record_before = players(folder);
    ASSERT_THAT(record_before, HasSubstr("01-01-80")) << "a new caller's record";

    const auto start = Clock::now();
    c.hang_up(door);
    const std::optional<ExitStatus> status = door.wait_exit(kStep);
    const double took = milliseconds_since(start);
    std::cout << "[ figures  ] --stdio, " << c.way << ": gone after " << took << " ms\n";
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_LT(took, kHangUpLimit.count());
    EXPECT_EQ(players(folder), record_before);
    EXPECT_FALSE(folder.read("door.ERR"));
  }
}

// --- A socket speaking telnet.

constexpr char kIac = '\xff';

std::string iac(std::initializer_list<int> bytes) {
  std::string out(1, kIac);
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// Every 0xFF the door sends is doubled, except in the door's own option negotiation.
bool every_ff_doubled(std::string_view wire) {
  for (std::size_t at = 0; at < wire.size(); ++at) {
    if (wire[at] != kIac) continue;
    if (at + 1 >= wire.size()) return false;
    const auto next = static_cast<unsigned char>(wire[at + 1]);
    if (next == 0xFF) {
      ++at;
    } else if (next >= 251 && next <= 254 && at + 2 < wire.size()) {
      at += 2;
    } else {
      return false;
    }
  }
  return true;
}

// A door started by the host with the given descriptors and arguments, from a folder
// holding DOOR.CFG and its drop file.
HostedRun hosted(const TempFolder& folder, std::vector<std::string> arguments,
                 std::vector<std::pair<int, int>> descriptors) {
  HostedRun run;
  run.program = CRAPS_BINARY;
  run.arguments = std::move(arguments);
  run.folder = folder.path();
  run.descriptors = std::move(descriptors);
  return run;
}

TEST(Socket, ATelnetCallerPlaysAWholeVisitHeadless) {
  TempFolder folder;
  write_config(folder, "DOOR.SYS", door_sys());
  const auto [door_end, caller_end] = socket_pair();
  HostedDoor door(hosted(folder, {"--socket", "5", "DOOR.CFG"}, {{5, door_end}}));
  close(door_end);
  WireEnd caller(caller_end);

  // The door's offer comes first: binary both ways, echo, no go-ahead.
  ASSERT_TRUE(caller.next(iac({253, 0}), kStep)) << caller.received();
  EXPECT_EQ(caller.received().substr(0, 12),
            iac({251, 0}) + iac({251, 1}) + iac({251, 3}) + iac({253, 0}));
  // A client's usual answers and requests, the window size among them.
  caller.send(iac({253, 0}) + iac({253, 1}) + iac({253, 3}) + iac({251, 0}) + iac({251, 31}) +
              iac({250, 31, 0, 80, 0, 24}) + iac({240}) + iac({253, 24}));
  ASSERT_TRUE(caller.next(kGraphicsQuestion, kStep)) << caller.received();
  caller.send("Y" + iac({241}) + "\r\n");  // a NOP inside the answer, CR LF at its end
  ASSERT_TRUE(answer(caller, kPressEnter, std::string("\r\0", 2), kStep));
  ASSERT_TRUE(
      answer(caller, kMenuPrompt, "P" + iac({250, 24, 0}) + "VT100" + iac({240}) + "\r", kStep));
  // 0xFF typed and rubbed out, then the stake.
  ASSERT_TRUE(answer(caller, kBet, iac({255}) + "\b100\r\n", kStep));
  // ENTER after each roll of the door's own dice until the bet is decided.
  for (;;) {
    const std::optional<std::size_t> next = caller.next_of({kPressEnter, kBet}, kStep);
    ASSERT_TRUE(next) << caller.received();
    if (*next == 1) break;
    caller.send("\r\n");
  }
  caller.send("Q\r\n");
  ASSERT_TRUE(answer(caller, kPressEnter, std::string("\r\0", 2), kStep));
  const std::optional<ExitStatus> status = door.wait_exit(kStep);
  ASSERT_TRUE(status) << caller.received();
  EXPECT_TRUE(status->exited && status->code == 0);
  caller.read_for(milliseconds(50));

  const std::string& wire = caller.received();
  EXPECT_THAT(wire, HasSubstr(kReturning));
  EXPECT_THAT(wire, HasSubstr(iac({254, 31})));                   // the window size refused
  EXPECT_THAT(wire, HasSubstr(iac({252, 24})));                   // the terminal type refused
  EXPECT_THAT(wire, HasSubstr(std::string("\xff\xff\b \b", 5)));  // the echo, doubled
  EXPECT_TRUE(every_ff_doubled(wire));
  EXPECT_TRUE(caller.ended());  // the door's end closed with the door
  EXPECT_THAT(players(folder), HasSubstr(today_text()));
  EXPECT_FALSE(folder.read("door.ERR"));
  EXPECT_EQ(door.console(), "") << "nothing goes to a console that is not there";
}

TEST(Socket, TheCallerHangingUpMidPlayEndsTheDoorAtOnceWithoutWritingTheRecord) {
  TempFolder folder;
  write_config(folder, "DOOR.SYS", door_sys());
  const auto [door_end, caller_end] = socket_pair();
  HostedDoor door(hosted(folder, {"--socket=5", "DOOR.CFG"}, {{5, door_end}}));
  close(door_end);
  WireEnd caller(caller_end);
  ASSERT_TRUE(answer(caller, kGraphicsQuestion, "Y\r", kStep));
  ASSERT_TRUE(answer(caller, kPressEnter, "\r", kStep));
  ASSERT_TRUE(answer(caller, kMenuPrompt, "P\r", kStep));
  ASSERT_TRUE(caller.next(kBet, kStep));
  const std::string record_before = players(folder);
  ASSERT_THAT(record_before, HasSubstr("01-01-80"));

  const auto start = Clock::now();
  caller.hang_up();
  const std::optional<ExitStatus> status = door.wait_exit(kStep);
  const double took = milliseconds_since(start);
  std::cout << "[ figures  ] --socket, the caller closes: gone after " << took << " ms\n";
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_LT(took, kHangUpLimit.count());
  EXPECT_EQ(players(folder), record_before);
  EXPECT_EQ(door.console(), "");
}

// --- DOOR32.SYS and its comm types.

TEST(Door32, ATelnetCallerOnTheSocketTheFileNames) {
  TempFolder folder;
  write_config(folder, "door32", door32("2", "5"));
  const auto [door_end, caller_end] = socket_pair();
  HostedDoor door(hosted(folder, {"DOOR.CFG"}, {{5, door_end}}));
  close(door_end);
  WireEnd caller(caller_end);
  ASSERT_TRUE(answer(caller, kGraphicsQuestion, "Y\r\n", kStep));
  ASSERT_TRUE(answer(caller, kPressEnter, "\r\n", kStep));
  ASSERT_TRUE(answer(caller, kMenuPrompt, "Q\r\n", kStep));
  ASSERT_TRUE(answer(caller, kPressEnter, "\r\n", kStep));
  const std::optional<ExitStatus> status = door.wait_exit(kStep);
  ASSERT_TRUE(status) << caller.received();
  EXPECT_TRUE(status->exited && status->code == 0);
  EXPECT_EQ(caller.received().substr(0, 3), iac({251, 0}));
  EXPECT_THAT(players(folder), HasSubstr("JANE "));
  EXPECT_EQ(door.console(), "");
}

TEST(Door32, ASerialCallerOnTheTerminalTheFileNames) {
  TempFolder folder;
  write_config(folder, "DOOR32", door32("1", "6"));
  Pty caller;  // cooked, as the host hands the line over
  const termios before = caller.slave_modes();
  {
    HostedDoor door(hosted(folder, {"DOOR.CFG"}, {{6, caller.slave()}}));
    ASSERT_TRUE(answer(caller, kGraphicsQuestion, "Y\r", kStep));
    const termios during = caller.slave_modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    ASSERT_TRUE(answer(caller, kPressEnter, "\r", kStep));
    ASSERT_TRUE(answer(caller, kMenuPrompt, "Q\r", kStep));
    ASSERT_TRUE(answer(caller, kPressEnter, "\r", kStep));
    const std::optional<ExitStatus> status = door.wait_exit(kStep);
    ASSERT_TRUE(status) << caller.received();
    EXPECT_TRUE(status->exited && status->code == 0);
    EXPECT_EQ(door.console(), "");
  }
  caller.read_for(milliseconds(50));
  // No telnet on a serial line; the line's modes are handed back.
  EXPECT_EQ(caller.received().find(kIac), std::string::npos);
  EXPECT_THAT(caller.received(), HasSubstr(kReturning));
  const termios after = caller.slave_modes();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  EXPECT_THAT(players(folder), HasSubstr("JANE "));
}

// On a terminal of 24 rows, the status bar on its last two.
TEST(Door32, AConsoleCallerPlaysAtTheSysopsTerminal) {
  TempFolder folder;
  write_config(folder, "DOOR32", door32("0", "0"));
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = {"DOOR.CFG"};
  run.folder = folder.path();
  run.rows = 24;
  PtyProcess door(run);
  const auto shows_above_the_bar = [&](std::string_view text) {
    door.read_for(milliseconds(50));  // let the screen settle
    const Screen& screen = door.screen();
    bool above = false;
    for (int row = 1; row <= 22; ++row) above = above || screen.row(row).find(text) != npos;
    EXPECT_TRUE(above) << text << "\n" << door.dump();
    EXPECT_THAT(screen.row(23), HasSubstr(" JANE ")) << door.dump();
    EXPECT_THAT(screen.row(23), HasSubstr("(Local)")) << door.dump();
    EXPECT_THAT(screen.row(24), HasSubstr("[F10]=Return to BBS")) << door.dump();
  };
  ASSERT_TRUE(answer(door, kGraphicsQuestion, 1, "", kStep)) << door.dump();
  shows_above_the_bar("Do you wish to use ANSI graphics? (Y/N):");
  door.send("Y\r");
  ASSERT_TRUE(answer(door, kPressEnter, 1, "\r", kStep)) << door.dump();
  ASSERT_TRUE(answer(door, kMenuPrompt, 1, "", kStep)) << door.dump();
  shows_above_the_bar("<Q>uit to BBS");
  door.send("Q\r");
  ASSERT_TRUE(answer(door, kPressEnter, 2, "", kStep)) << door.dump();
  shows_above_the_bar("YOU HAVE $");
  door.send("\r");
  const std::optional<ExitStatus> status = door.wait_exit(kStep);
  ASSERT_TRUE(status) << door.dump();
  EXPECT_TRUE(status->exited && status->code == 0);
  EXPECT_THAT(players(folder), HasSubstr("JANE "));
}

// --- The command line's own answers.

TEST(CommandLine, HelpVersionAndMistakesAnswerWithoutAVisit) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string says;  // all of it for a mistake: the reason and where help is
  };
  const std::string help = "\nTry 'craps --help'.\n";
  for (const auto& [arguments, code, says] :
       {Case{{"--version"}, 0, name_and_version() + "\n"},
        Case{{"--help", "DOOR.CFG"}, 0, "--socket N"},
        // With --stdio this pipe, standard output's too, would be the caller's: said nothing.
        Case{
            {"--aliases", "--bogus", "DOOR.CFG"}, 2, "craps: unrecognized option '--bogus'" + help},
        Case{{"--socket", "x", "DOOR.CFG"}, 2, "craps: 'x' is not a descriptor number" + help},
        Case{{"--sdtio", "DOOR.CFG"},
             2,
             "craps: unrecognized option '--sdtio'; did you mean '--stdio'?" + help},
        Case{{"--plyers"},
             2,
             "craps: unrecognized option '--plyers'; did you mean '--players'?" + help},
        // An escape sequence typed is shown, not obeyed, on the sysop's terminal.
        Case{{"--fo\x1b[31mo", "DOOR.CFG"}, 2, "craps: unrecognized option '--fo [31mo'" + help}}) {
    SCOPED_TRACE(arguments.front());
    TempFolder folder;
    HostedDoor door(hosted(folder, arguments, {}));
    const std::optional<ExitStatus> status = door.wait_exit(kStep);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, code);
    if (code == 2) {
      EXPECT_EQ(door.console(), says);
    } else {
      EXPECT_THAT(door.console(), HasSubstr(says));
    }
    EXPECT_TRUE(folder.entries().empty()) << "a visit was started";
  }
}

TEST(Door32, ADescriptorThatIsNotWhatItClaimsFailsWithoutAWrite) {
  struct Case {
    std::string_view shape;
    std::vector<std::string> arguments;
    std::string drop;
    bool socket_at_5;  // else a pipe at 5 (or nothing, for descriptor 9)
  };
  const Case cases[] = {
      {"DOOR32 telnet, not open", {"DOOR.CFG"}, door32("2", "9"), false},
      {"DOOR32 telnet, a pipe", {"DOOR.CFG"}, door32("2", "5"), false},
      {"DOOR32 serial, a socket", {"DOOR.CFG"}, door32("1", "5"), true},
      {"--socket, a pipe", {"--socket", "5", "DOOR.CFG"}, door_sys(), false},
      {"--socket, not open", {"--socket", "9", "DOOR.CFG"}, door_sys(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    TempFolder folder;
    const bool door32_file = c.arguments.size() == 1;
    write_config(folder, door32_file ? "DOOR32" : "DOOR.SYS", c.drop);
    int ends[2];
    if (c.socket_at_5) {
      std::tie(ends[0], ends[1]) = socket_pair();
    } else {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    }
    // The door gets the pipe's write end, or one end of the socket; the test keeps the other.
    const int given = c.socket_at_5 ? ends[0] : ends[1];
    const int kept = c.socket_at_5 ? ends[1] : ends[0];
    HostedDoor door(hosted(folder, c.arguments, {{5, given}}));
    close(given);
    const std::optional<ExitStatus> status = door.wait_exit(kStep);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_THAT(folder.read("door.ERR").value_or(""), HasSubstr("Stoopside Craps ERROR 52 "));
    EXPECT_EQ(players(folder), "");
    WireEnd far(kept);
    far.read_for(milliseconds(20));
    EXPECT_EQ(far.received(), "") << "written to a descriptor that was not the caller's";
  }
}

}  // namespace
}  // namespace craps::testing
