// The real door binary in a real pty: local play, the command-line cases, start-up
// failures and their door.ERR line, and the terminal left as it was found.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/version.h"
#include "support/pty_runner.h"
#include "support/screen.h"

namespace craps::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// Generous bounds: the door needs milliseconds, but ctest runs many tests side by side.
constexpr milliseconds kStartUp{10000};
constexpr milliseconds kEnding{10000};
// A door at a prompt that is told to stop must not linger.
constexpr milliseconds kPromptStop{1000};

constexpr std::string_view kQuestion = "Do you wish to use ANSI graphics? (Y/N):";

ProgramRun door(const TempFolder& folder, std::vector<std::string> arguments, int rows = 25) {
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = std::move(arguments);
  run.folder = folder.path();
  run.rows = rows;
  return run;
}

std::string text_at(const Screen& screen, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += screen.cell(row, column + i).text;
  return text;
}

// Eight CR LF lines for a door that reads its drop file from a file that is not there.
std::string config_lines(int count) {
  static const char* const kLines[8] = {"TEST BBS", "unused",    "unused",    "nodrop.sys",
                                        "DOOR.SYS", "CRAPS.BBS", "CRAPS.SCR", "NO"};
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(kLines[i % 8]) + "\r\n";
  return text;
}

// Bytes of every value but the line ends, in a fixed order.
std::string junk(std::size_t length) {
  std::string bytes(length, '\0');
  unsigned state = 12345;
  for (char& byte : bytes) {
    do {
      state = state * 1103515245u + 12345u;
      byte = static_cast<char>(state >> 16);
    } while (byte == '\r' || byte == '\n');
  }
  return bytes;
}

// The flags that make a terminal cooked: line editing, echo, signals, CR to NL, output
// processing.
void expect_same_modes(const termios& now, const termios& before) {
  constexpr tcflag_t kLocal = ECHO | ECHOE | ICANON | ISIG | IEXTEN;
  constexpr tcflag_t kInput = ICRNL | IXON;
  EXPECT_EQ(now.c_lflag & kLocal, before.c_lflag & kLocal);
  EXPECT_EQ(now.c_iflag & kInput, before.c_iflag & kInput);
  EXPECT_EQ(now.c_oflag & OPOST, before.c_oflag & OPOST);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
}

// door.ERR holds exactly one well-formed line, stamped with the local date and time of the
// run; `code` 0 takes any failure code.
void expect_one_log_line(const TempFolder& folder, int code) {
  const std::optional<std::string> log = folder.read("door.ERR");
  ASSERT_TRUE(log) << "no door.ERR";
  static const std::regex kLine(
      "Stoopside Craps ERROR (\\d+) at line 0 on (\\d\\d)-(\\d\\d)-(\\d{4}) at "
      "(\\d\\d):(\\d\\d):(\\d\\d)\r\n");
  std::smatch field;
  ASSERT_TRUE(std::regex_match(*log, field, kLine)) << "door.ERR holds: " << *log;
  if (code != 0) {
    EXPECT_EQ(std::stoi(field[1]), code);
  }
  std::tm stamp{};
  stamp.tm_mon = std::stoi(field[2]) - 1;
  stamp.tm_mday = std::stoi(field[3]);
  stamp.tm_year = std::stoi(field[4]) - 1900;
  stamp.tm_hour = std::stoi(field[5]);
  stamp.tm_min = std::stoi(field[6]);
  stamp.tm_sec = std::stoi(field[7]);
  stamp.tm_isdst = -1;
  const double age = std::difftime(std::time(nullptr), std::mktime(&stamp));
  EXPECT_GE(age, -2) << "stamped in the future: " << *log;
  EXPECT_LE(age, 120) << "not stamped with the local time of the run: " << *log;
}

// The door's screen as it stood when the door gave the terminal back (left the alternate
// screen), and what came after that.
struct DoorScreen {
  explicit DoorScreen(const std::string& output) {
    const std::size_t at = output.rfind(kLeaveAlternateScreen);
    given_back = at != std::string::npos;
    screen.feed(std::string_view(output).substr(0, at));
    if (given_back) after = output.substr(at + kLeaveAlternateScreen.size());
  }
  static constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
  Screen screen{25};
  bool given_back = false;
  std::string after;
};

TEST(LocalPlay, ShowsTheStatusBarOnTheLastTwoRowsAndAsksTheGraphicsQuestion) {
  struct Case {
    std::string argument;
    int rows;
  };
  for (const auto& [argument, rows] : {Case{"LOCAL", 25}, Case{"local", 25}, Case{"LOCAL", 24}}) {
    SCOPED_TRACE(argument + " on " + std::to_string(rows) + " rows");
    TempFolder folder;
    PtyProcess craps(door(folder, {argument}, rows));
    ASSERT_TRUE(craps.wait_for_text(kQuestion, kStartUp)) << craps.dump();
    // Let any drawing that follows the question settle before the screen is read.
    craps.read_for(milliseconds(100));
    const Screen& screen = craps.screen();

    const int bar = rows - 1;
    EXPECT_EQ(text_at(screen, bar, 1, 6), " Sysop");
    EXPECT_EQ(text_at(screen, bar, 30, 19), name_and_version());
    EXPECT_EQ(text_at(screen, bar, 60, 7), "(Local)");
    // 999 minutes less the minute held back; a second that turns while the door starts
    // (under an emulator, often) takes the count down one.
    EXPECT_THAT(text_at(screen, bar, 75, 6), ::testing::AnyOf("  998 ", "  997 "));
    EXPECT_EQ(text_at(screen, rows, 1, 21), " [ALT-D]=Drop to DOS ");
    EXPECT_EQ(text_at(screen, rows, 24, 20), "[F10]=Return to BBS ");
    EXPECT_EQ(text_at(screen, rows, 49, 10), "[F7]=Chat ");
    for (int column : {1, 40, 80}) {
      EXPECT_EQ(screen.cell(bar, column).foreground, 15) << column;
      EXPECT_EQ(screen.cell(bar, column).background, 1) << column;
    }
    EXPECT_EQ(screen.cell(rows, 79).background, 1);

    EXPECT_EQ(screen.row(3), kQuestion) << craps.dump();
    EXPECT_EQ(screen.cell(3, 1).foreground, 12);
    EXPECT_EQ(screen.cursor_row(), 3);
    EXPECT_EQ(screen.cursor_column(), 42);
    EXPECT_EQ(screen.row(bar - 1), "") << "the text area runs into the bar";

    // The door reads keys one by one and echoes them itself.
    const termios modes = craps.terminal_modes();
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
  }
}

TEST(LocalPlay, EchoesTheAnswerErasesWithBackspaceAndAsksAgainAfterAWrongOne) {
  TempFolder folder;
  PtyProcess craps(door(folder, {"LOCAL"}));
  const Screen& screen = craps.screen();
  const auto question_with = [&](std::string_view answer) {
    return [&screen, answer] {
      return screen.row(3) ==
                 std::string(kQuestion) + (answer.empty() ? "" : " ") + std::string(answer) &&
             screen.cursor_row() == 3 &&
             screen.cursor_column() == 42 + static_cast<int>(answer.size());
    };
  };
  ASSERT_TRUE(craps.wait_until(question_with(""), kStartUp)) << craps.dump();
  craps.send("q");
  ASSERT_TRUE(craps.wait_until(question_with("q"), kStartUp)) << craps.dump();
  EXPECT_EQ(screen.cell(3, 42).foreground, 15);
  // The question takes one character: z is dropped, and the Backspace key (DEL from a
  // terminal) erases the q.
  craps.send("z\x7f");
  EXPECT_TRUE(craps.wait_until(question_with(""), kStartUp)) << craps.dump();
  craps.send("x");
  ASSERT_TRUE(craps.wait_until(question_with("x"), kStartUp)) << craps.dump();
  craps.send("\r");
  EXPECT_TRUE(craps.wait_until(question_with(""), kStartUp)) << craps.dump();
  EXPECT_TRUE(craps.running());
}

TEST(SysopKeys, F10AtTheQuestionSendsTheSysopBackAndLogsNothing) {
  TempFolder folder;
  PtyProcess craps(door(folder, {"LOCAL"}));
  ASSERT_TRUE(craps.wait_for_text(kQuestion, kStartUp)) << craps.dump();
  craps.send("\x1b[21~");
  const std::optional<ExitStatus> status = craps.wait_exit(kEnding);
  ASSERT_TRUE(status) << craps.dump();
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  for (std::string_view text :
       {"Kicking back Sysop...", "A CRITICAL error has occured!!!!!", "Returning you to DOS",
        "Closing Stoopside Craps", "Now Returning to BBS"}) {
    EXPECT_TRUE(craps.screen_shows(text)) << text << "\n" << craps.dump();
  }
  EXPECT_FALSE(folder.read("door.ERR"));
  expect_same_modes(craps.terminal_modes(), craps.initial_modes());
}

TEST(SysopKeys, AltDGivesTheSysopAShellInTheTerminalsOwnModesAndComesBack) {
  TempFolder folder;
  ProgramRun run = door(folder, {"--shell", "LOCAL"});
  run.environment.push_back("SHELL=/bin/sh");
  run.environment.push_back("PS1=sysop-shell$ ");
  PtyProcess craps(run);
  ASSERT_TRUE(craps.wait_for_text(kQuestion, kStartUp)) << craps.dump();
  craps.send(
      "\x1b"
      "d");
  ASSERT_TRUE(craps.wait_for_text("sysop-shell$", kStartUp)) << craps.dump();
  EXPECT_TRUE(craps.screen_shows(" Type EXIT to return to Stoopside Craps")) << craps.dump();
  // The shell gets the terminal as it was before the door started: cooked, with echo.
  expect_same_modes(craps.terminal_modes(), craps.initial_modes());
  craps.send("echo $((6 * 7))x\r");
  ASSERT_TRUE(craps.wait_for_text("42x", kStartUp)) << craps.dump();

  craps.send("exit\r");
  ASSERT_TRUE(craps.wait_for_text("Sysop has returned from DOS, You may now continue...", kStartUp))
      << craps.dump();
  EXPECT_EQ(text_at(craps.screen(), 24, 1, 6), " Sysop") << craps.dump();
  EXPECT_EQ(craps.terminal_modes().c_lflag & (ICANON | ECHO), 0u);
  EXPECT_TRUE(craps.running());
}

TEST(CommandLine, AnEmptyTailStopsAtOnceAndLeavesNothingBehind) {
  using Arguments = std::vector<std::string>;
  for (const Arguments& arguments : {Arguments{}, Arguments{""}, Arguments{"   "}}) {
    SCOPED_TRACE(arguments.size());
    TempFolder folder;
    PtyProcess craps(door(folder, arguments));
    const std::optional<ExitStatus> status = craps.wait_exit(kEnding);
    ASSERT_TRUE(status) << craps.dump();
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    EXPECT_EQ(status->code, 2) << "a usage error";
    const DoorScreen at_end(craps.output());
    ASSERT_TRUE(at_end.given_back);
    EXPECT_EQ(at_end.screen.row(1), "NO CONFIGURATION FILE GIVEN") << at_end.screen.dump();
    EXPECT_EQ(at_end.screen.row(2), "");
    EXPECT_TRUE(folder.entries().empty());
    expect_same_modes(craps.terminal_modes(), craps.initial_modes());
    // The reason stays on the terminal once the screen above is gone, as any usage error's.
    EXPECT_EQ(at_end.after, "craps: NO CONFIGURATION FILE GIVEN\r\nTry 'craps --help'.\r\n");
  }
}

TEST(CommandLine, AStartUpFailureIsShownLoggedAndClosesTheDoor) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::function<void(const TempFolder&)> prepare;
    int code;
    std::string message;  // empty for a code without one
  };
  const auto nothing = [](const TempFolder&) {};
  const Case cases[] = {
      {"LOCAL with more words is a path", {"LOCAL", "extra"}, nothing, 53, "File not found"},
      {"a missing file", {"door.cfg"}, nothing, 53, "File not found"},
      {"odd bytes in the argument", {"\x01\x1b[2J\xff"}, nothing, 53, "File not found"},
      {"a directory",
       {"cfg"},
       [](const TempFolder& folder) { mkdir(folder.file("cfg").c_str(), 0755); },
       70,
       "Permission denied"},
      {"seven lines",
       {"door.cfg"},
       [](const TempFolder& folder) { folder.write("door.cfg", config_lines(7)); },
       62,
       ""},
      {"megabytes of junk without a line end",
       {"door.cfg"},
       [](const TempFolder& folder) { folder.write("door.cfg", junk(3 << 20)); },
       62,
       ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TempFolder folder;
    test.prepare(folder);
    PtyProcess craps(door(folder, test.arguments));
    const std::optional<ExitStatus> status = craps.wait_exit(kEnding);
    ASSERT_TRUE(status) << craps.dump();
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    const DoorScreen at_end(craps.output());
    ASSERT_TRUE(at_end.given_back);
    const Screen& screen = at_end.screen;

    std::vector<std::string> rows = {"", "", "Closing Stoopside Craps", "Now Returning to BBS"};
    if (!test.message.empty()) rows.insert(rows.begin(), test.message);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(screen.row(static_cast<int>(i) + 1), rows[i]) << screen.dump();
    }
    // "Closing " is the run's first colour, which shows in normal intensity.
    const int closing = static_cast<int>(rows.size()) - 1;
    EXPECT_EQ(screen.cell(closing, 1).foreground, 3);
    EXPECT_EQ(screen.cell(closing, 9).foreground, 14);
    EXPECT_EQ(screen.cell(closing + 1, 1).foreground, 10);

    expect_one_log_line(folder, test.code);
    // CRAPS.LOG has the visit's start and its end with the code.
    const std::string visits = folder.read("CRAPS.LOG").value_or("");
    EXPECT_EQ(std::count(visits.begin(), visits.end(), '\n'), 2) << visits;
    // Both name the configuration file as given, with any control byte as a blank.
    std::string named;
    for (const std::string& word : test.arguments) named += (named.empty() ? "" : " ") + word;
    for (char& c : named) c = static_cast<unsigned char>(c) < 32 ? ' ' : c;
    EXPECT_THAT(visits, AllOf(HasSubstr("] start "),
                              HasSubstr("] end how=failure code=" + std::to_string(test.code) +
                                        " about=" + named + " money=- caller=-\n")));
    expect_same_modes(craps.terminal_modes(), craps.initial_modes());
    // That screen goes when the terminal is given back; the reason stays after it.
    // A code without a message of its own (62 here) has its reason there.
    const std::string reason = "craps: " + named + ": " +
                               (test.message.empty() ? "Input past end of file" : test.message) +
                               " ";
    EXPECT_THAT(at_end.after,
                HasSubstr(reason + "(error " + std::to_string(test.code) + ", in door.ERR)\r\n"));
  }
}

TEST(CommandLine, AConfigurationOfJunkAndHugeLinesEndsCleanly) {
  TempFolder folder;
  const std::string huge(5 << 20, 'A');
  folder.write("door.cfg", huge + "\r\n" + junk(100000) + "\r\n" + junk(300) + "\r\n" +
                               config_lines(8).substr(config_lines(3).size()));
  PtyProcess craps(door(folder, {"door.cfg"}));
  const std::optional<ExitStatus> status = craps.wait_exit(kEnding);
  ASSERT_TRUE(status) << "still running:\n" << craps.dump();
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_TRUE(craps.screen_shows("Now Returning to BBS")) << craps.dump();
  expect_one_log_line(folder, 0);
  expect_same_modes(craps.terminal_modes(), craps.initial_modes());
}

TEST(Signals, ADoorAtAPromptStopsAtOnceAndRestoresTheTerminal) {
  for (int number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(number));
    TempFolder folder;
    PtyProcess craps(door(folder, {"LOCAL"}));
    ASSERT_TRUE(craps.wait_for_text(kQuestion, kStartUp)) << craps.dump();
    craps.signal(number);
    const std::optional<ExitStatus> status = craps.wait_exit(kPromptStop);
    ASSERT_TRUE(status) << "still running after the signal";
    // Ending by itself or by the same signal once the terminal is restored are both clean.
    EXPECT_TRUE(status->exited || status->signal == number) << "signal " << status->signal;
    expect_same_modes(craps.terminal_modes(), craps.initial_modes());
  }
}

TEST(Signals, TheSysopsTerminalGoingAwayEndsTheDoor) {
  TempFolder folder;
  PtyProcess craps(door(folder, {"LOCAL"}));
  ASSERT_TRUE(craps.wait_for_text(kQuestion, kStartUp)) << craps.dump();
  craps.close_terminal();
  const std::optional<ExitStatus> status = craps.wait_exit(kPromptStop);
  ASSERT_TRUE(status) << "still running with its terminal gone";
  EXPECT_TRUE(status->exited || status->signal == SIGHUP) << "signal " << status->signal;
}

TEST(Headless, WithoutATerminalTheDoorStillRunsAndLogs) {
  TempFolder folder;
  ProgramRun run = door(folder, {"LOCAL", "extra"});
  const std::optional<ExitStatus> status = run_headless(run, kEnding);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  expect_one_log_line(folder, 53);

  TempFolder empty;
  const std::optional<ExitStatus> bare = run_headless(door(empty, {}), kEnding);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->exited) << "signal " << bare->signal;
  EXPECT_TRUE(empty.entries().empty());
}

}  // namespace
}  // namespace craps::testing
