// The real door among a host's own things: a terminal that other copies of the door are
// started on too, the descriptors a host leaves open when it starts a door, and a host
// whose pump stops reading the pty as soon as the door has ended.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/door_files.h"
#include "support/host_runner.h"
#include "support/pty_runner.h"
#include "support/visit_texts.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

constexpr milliseconds kStep{10000};  // generous: ctest runs many tests side by side

std::string door_sys() {
  return crlf_lines({"COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y",  "JANE",
                     "TOWN",  "",      "",  "",  "",      "",  "",  "",  "45", "GR"});
}

std::string door32_sys(std::string_view descriptor) {
  return crlf_lines({"2", std::string(descriptor), "38400", "Host BBS", "17", "Jane Q Public",
                     "JANE", "20", "45", "1", "1"});
}

void write_config(const TempFolder& folder, std::string_view type, std::string_view drop) {
  folder.write("DOOR.CFG", door_config("DROP.SYS", type));
  folder.write("DROP.SYS", drop);
}

// After the graphics question: the title, quit, the last ENTER.
void quit_after_graphics(WireEnd& caller) {
  caller.send("Y\r");
  ASSERT_TRUE(answer(caller, kPressEnter, "\r", kStep)) << caller.received();
  ASSERT_TRUE(answer(caller, kMenuPrompt, "Q\r", kStep)) << caller.received();
  ASSERT_TRUE(answer(caller, kPressEnter, "\r", kStep)) << caller.received();
}

// Waits until the nth `text` has reached the program's terminal.
bool arrived(PtyProcess& program, std::string_view text, int nth = 1) {
  return program.wait_until([&] { return occurrences(program.output(), text) >= nth; }, kStep);
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// --- A caller at the console with no console.

// The three ways a host's drop file or command line makes the caller local, with standard
// input and output on /dev/null and on pipes: the door ends at once with status 1 and one
// door.ERR line instead of waiting for keys that never come.
TEST(NoConsole, ACallerAtTheConsoleEndsTheDoorAtOnceAsAFailure) {
  struct Way {
    std::string_view title;
    std::vector<std::string> arguments;
    std::string_view type;
    std::string drop;
  };
  const Way ways[] = {
      {"LOCAL", {"LOCAL"}, "", ""},
      {"DOOR32.SYS comm type 0",
       {"DOOR.CFG"},
       "DOOR32",
       crlf_lines(
           {"0", "6", "38400", "Host BBS", "2", "Jane Q Doe", "DICER", "10", "480", "1", "1"})},
      {"DOOR.SYS COM0:", {"DOOR.CFG"}, "DOOR.SYS", door_sys_file({{1, "COM0:"}})},
  };
  for (const Way& way : ways) {
    for (const bool pipes : {false, true}) {
      SCOPED_TRACE(std::string(way.title) + (pipes ? ", on pipes" : ", on /dev/null"));
      TempFolder folder;
      if (!way.type.empty()) write_config(folder, way.type, way.drop);
      HostedRun run;
      run.program = CRAPS_BINARY;
      run.arguments = way.arguments;
      run.folder = folder.path();
      int keys[2] = {-1, -1};
      if (pipes) {
        ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
        run.descriptors = {{STDIN_FILENO, keys[0]}};
      } else {
        run.descriptors = {{STDOUT_FILENO, open("/dev/null", O_WRONLY | O_CLOEXEC)}};
      }
      const auto start = std::chrono::steady_clock::now();
      HostedDoor door(run);
      close(run.descriptors.front().second);
      const std::optional<ExitStatus> status = door.wait_exit(kStep);
      const auto took = std::chrono::steady_clock::now() - start;
      if (keys[1] >= 0) close(keys[1]);
      ASSERT_TRUE(status) << "still waiting";
      EXPECT_TRUE(status->exited && status->code == 1);
      EXPECT_LT(took, std::chrono::seconds(1));
      const std::optional<std::string> log = folder.read("door.ERR");
      ASSERT_TRUE(log);
      EXPECT_EQ(occurrences(*log, "\r\n"), 1);
      EXPECT_THAT(*log, ::testing::StartsWith("Stoopside Craps ERROR 68 at line 0 on "));
    }
  }
}

// --headless on the sysop's own terminal: the door neither draws on it nor changes its modes,
// so a caller at the console fails at once there too.
TEST(NoConsole, HeadlessLeavesTheTerminalAsItIs) {
  TempFolder folder;
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = {"--headless", "LOCAL"};
  run.folder = folder.path();
  PtyProcess door(run);
  const std::optional<ExitStatus> status = door.wait_exit(kStep);
  ASSERT_TRUE(status) << door.dump();
  EXPECT_TRUE(status->exited && status->code == 1);
  EXPECT_TRUE(same_modes(door.terminal_modes(), door.initial_modes()));
  EXPECT_EQ(door.output().find("\x1b["), std::string::npos) << door.output();
  const std::optional<std::string> log = folder.read("door.ERR");
  ASSERT_TRUE(log);
  EXPECT_THAT(*log, ::testing::StartsWith("Stoopside Craps ERROR 68 "));
}

// --- Descriptors.

struct Held {
  std::string target;  // what /proc says it is: a path, "socket:[N]", "pipe:[N]"
  bool close_on_exec;
};

// Every descriptor above standard error that the running program holds.
std::vector<Held> descriptors_of(pid_t pid) {
  std::vector<Held> held;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (std::stoi(entry.path().filename().string()) <= 2) continue;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (error) continue;  // closed meanwhile
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                       entry.path().filename().string());
    std::string key;
    std::string flags;
    while (info >> key && key != "flags:") {
    }
    info >> flags;
    held.push_back({target.string(), (std::stoul(flags, nullptr, 8) & O_CLOEXEC) != 0});
  }
  return held;
}

std::string socket_name(int fd) {
  struct stat status {};
  EXPECT_EQ(fstat(fd, &status), 0);
  return "socket:[" + std::to_string(status.st_ino) + "]";
}

int listening_socket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(fd, 4), 0);
  return fd;
}

// A host that starts the door with its own listening socket and log file still open, as
// well as the caller's line: after start-up the door holds the line and nothing else of
// the host's, and nothing it holds would reach a program it starts (the sysop's shell).
TEST(Inherited, AfterStartUpTheDoorHoldsOnlyTheLineItWasGiven) {
  struct Case {
    std::string_view how;
    std::vector<std::string> arguments;
    std::string_view type;
    std::string drop;
  };
  const Case cases[] = {
      {"--socket", {"--socket", "5", "DOOR.CFG"}, "DOOR.SYS", door_sys()},
      {"DOOR32.SYS", {"DOOR.CFG"}, "DOOR32", door32_sys("5")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TempFolder folder;
    write_config(folder, c.type, c.drop);
    const auto [door_end, caller_end] = socket_pair();
    const int listener = listening_socket();
    const int log = open(folder.file("host.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(log, 0);
    HostedRun run;
    run.program = CRAPS_BINARY;
    run.arguments = c.arguments;
    run.folder = folder.path();
    run.descriptors = {{5, door_end}, {6, listener}, {9, log}};
    HostedDoor door(run);
    const std::string line = socket_name(door_end);
    const std::string listening = socket_name(listener);
    close(door_end);
    close(listener);
    close(log);
    WireEnd caller(caller_end);
    ASSERT_TRUE(caller.next(kGraphicsQuestion, kStep)) << caller.received();

    const std::vector<Held> held = descriptors_of(door.pid());
    std::string all;
    for (const Held& h : held) all += h.target + (h.close_on_exec ? " (cloexec)\n" : "\n");
    EXPECT_THAT(all, HasSubstr(line)) << "the caller's line is kept";
    EXPECT_THAT(all, ::testing::Not(HasSubstr(listening)));
    EXPECT_THAT(all, ::testing::Not(HasSubstr("host.log")));
    for (const Held& h : held) EXPECT_TRUE(h.close_on_exec) << h.target;

    quit_after_graphics(caller);
    const std::optional<ExitStatus> status = door.wait_exit(kStep);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0);
  }
}

// --- The last screen.

// A host's pump that looks at the pty every 100 ms and reads nothing more once its child
// has ended.
void pump_until_the_door_ends(Pty& host, ChildProcess& door) {
  for (int turn = 0; turn < 100 && door.running(); ++turn) {
    poll(nullptr, 0, 100);
    if (!door.running()) return;
    host.take_waiting();
  }
}

TEST(Stdio, AHostThatStopsReadingAtTheDoorsEndStillGetsTheFarewell) {
  TempFolder folder;
  write_config(folder, "DOOR.SYS", door_sys());
  Pty host(24, 80);
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = {"--stdio", "DOOR.CFG"};
  run.folder = folder.path();
  const int slave = host.slave();
  ChildProcess door(run, [slave] {
    setsid();
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
  });
  ASSERT_TRUE(host.next(kGraphicsQuestion, kStep)) << host.received();
  quit_after_graphics(host);
  pump_until_the_door_ends(host, door);
  ASSERT_FALSE(door.running());
  EXPECT_THAT(host.received(), HasSubstr(std::string(kReturning) + "\r\n"));
}

// --- One terminal, two doors.

// The host's terminal is the first copy's console; a second copy started on the same
// terminal (with its caller on a socket) runs headless. Whichever ends first, the terminal
// ends as it was before the first began, and the second drew nothing on it.
TEST(SharedTerminal, ASecondCopyLeavesTheFirstOnesTerminalAlone) {
  TempFolder first_folder, second_folder;
  ProgramRun first;
  first.program = CRAPS_BINARY;
  first.arguments = {"LOCAL"};
  first.folder = first_folder.path();
  PtyProcess console(first);
  ASSERT_TRUE(arrived(console, kGraphicsQuestion)) << console.dump();
  const termios taken = console.terminal_modes();
  ASSERT_FALSE(same_modes(taken, console.initial_modes()));
  // Its terminal's lock among them, nothing it holds would reach the sysop's shell.
  for (const Held& held : descriptors_of(console.pid())) {
    EXPECT_TRUE(held.close_on_exec) << held.target;
  }

  write_config(second_folder, "DOOR.SYS", door_sys());
  const auto [door_end, caller_end] = socket_pair();
  ProgramRun second;
  second.program = CRAPS_BINARY;
  second.arguments = {"--socket", "5", "DOOR.CFG"};
  second.folder = second_folder.path();
  const std::string terminal = console.terminal_path();
  ChildProcess copy(second, [&terminal, socket = door_end] {
    setsid();
    const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(fd, standard);
    dup2(socket, 5);
  });
  close(door_end);
  WireEnd caller(caller_end);
  ASSERT_TRUE(caller.next(kGraphicsQuestion, kStep)) << caller.received();
  EXPECT_TRUE(same_modes(console.terminal_modes(), taken));

  // The first ends while the second still plays.
  console.send("Y\r");
  ASSERT_TRUE(arrived(console, kPressEnter)) << console.dump();
  console.send("\r");
  ASSERT_TRUE(arrived(console, kMenuPrompt)) << console.dump();
  console.send("Q\r");
  ASSERT_TRUE(arrived(console, kPressEnter, 2)) << console.dump();
  console.send("\r");
  const std::optional<ExitStatus> first_end = console.wait_exit(kStep);
  ASSERT_TRUE(first_end) << console.dump();
  EXPECT_TRUE(same_modes(console.terminal_modes(), console.initial_modes()));
  const std::string drawn = console.output();

  quit_after_graphics(caller);
  const std::optional<ExitStatus> second_end = copy.wait_exit(kStep);
  ASSERT_TRUE(second_end);
  EXPECT_TRUE(second_end->exited && second_end->code == 0);
  console.read_for(milliseconds(50));
  EXPECT_EQ(console.output(), drawn) << "the second copy drew on the terminal";
  EXPECT_THAT(drawn, ::testing::Not(HasSubstr("JANE")));
  EXPECT_TRUE(same_modes(console.terminal_modes(), console.initial_modes()));
}

}  // namespace
}  // namespace craps::testing
