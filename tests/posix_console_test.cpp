// The sysop's terminal, taken and handed back. Each case runs the platform in a child whose
// standard input/output is a pty slave; the test plays the terminal on the master.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/posix_platform.h"

namespace craps {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kHandBack = "\x1b[r\x1b[0m\x1b[?25h\x1b[?1049l";

class Terminal {
 public:
  explicit Terminal(unsigned short rows) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = 80;
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
  }
  ~Terminal() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  // Runs `body` in a child on the slave; its result is the child's exit status.
  void start(const std::function<int()>& body) {
    child_ = ::fork();
    if (child_ == 0) {
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(slave_, STDOUT_FILENO);
      ::close(master_);
      ::_exit(body());
    }
  }
  // The child's exit status, or -1 when it was killed by a signal.
  int finish() {
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Everything the screen receives until `until` shows up or a second of silence.
  std::string read_until(std::string_view until) {
    pollfd ready{master_, POLLIN, 0};
    while (screen_.find(until) == std::string::npos && ::poll(&ready, 1, 1000) > 0) {
      char chunk[512];
      const ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got <= 0) break;
      screen_.append(chunk, static_cast<std::size_t>(got));
    }
    return screen_;
  }
  void type(std::string_view keys) { ASSERT_GT(::write(master_, keys.data(), keys.size()), 0); }
  termios mode() {
    termios now{};
    ::tcgetattr(master_, &now);
    return now;
  }
  void set_mode(const termios& mode) { ::tcsetattr(master_, TCSANOW, &mode); }
  // The slave opened anew, as another program on the terminal would open it.
  int open_again() const { return ::open(::ttyname(slave_), O_RDONLY | O_NOCTTY | O_CLOEXEC); }
  pid_t child() const { return child_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  std::string screen_;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// A terminal set up as no default has it, so that a hand-back to anything but what was
// found shows.
termios unusual(termios mode) {
  mode.c_lflag &= ~ECHOCTL;
  mode.c_iflag |= IXANY;
  mode.c_cc[VERASE] = 8;
  mode.c_cc[VMIN] = 3;
  return mode;
}

bool cooked(const termios& mode) {
  return (mode.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG) &&
         (mode.c_oflag & OPOST) != 0;
}

std::optional<Key> wait_for_key(Platform& platform) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < give_up) {
    if (const auto key = platform.read_key()) return key;
    platform.wait_for_input(milliseconds(500));
  }
  return std::nullopt;
}

TEST(PosixConsole, TakesTheTerminalRawAndHandsItBack) {
  Terminal terminal(20);
  ASSERT_TRUE(cooked(terminal.mode()));
  terminal.start([] {
    {
      const auto platform = make_posix_platform();
      termios mode{};
      ::tcgetattr(STDIN_FILENO, &mode);
      if (!platform->has_console() || cooked(mode)) return 10;
      if ((mode.c_lflag & (ECHO | ICANON | ISIG)) != 0 || (mode.c_oflag & OPOST) != 0) return 11;
      if (platform->console_rows() != 24) return 12;  // a 20-row terminal still gets 24
      platform->write_console("ready\n");
      if (wait_for_key(*platform) != kKeyF7) return 13;
      if (wait_for_key(*platform) != Key{27, 0}) return 14;  // a lone ESC, after its delay
    }
    termios mode{};
    ::tcgetattr(STDIN_FILENO, &mode);
    return cooked(mode) ? 0 : 15;
  });
  // No output translation: the LF arrives without a CR before it.
  EXPECT_EQ(terminal.read_until("ready\n"), "\x1b[?1049hready\n");
  terminal.type("\x1b[18~");
  std::this_thread::sleep_for(milliseconds(50));
  terminal.type("\x1b");
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_TRUE(terminal.read_until(kHandBack).ends_with(kHandBack));
  EXPECT_TRUE(cooked(terminal.mode()));
}

TEST(PosixConsole, ASecondEndingSignalHandsTheTerminalBackAndEnds) {
  Terminal terminal(25);
  terminal.start([] {
    const auto platform = make_posix_platform();
    platform->write_console("ready");
    platform->wait_for_input(milliseconds(0));  // on the screen
    // A door stuck somewhere that never looks at hangup_signalled().
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    return 0;
  });
  terminal.read_until("ready");
  ::kill(terminal.child(), SIGHUP);
  std::this_thread::sleep_for(milliseconds(100));
  ::kill(terminal.child(), SIGTERM);
  EXPECT_EQ(terminal.finish(), 128 + SIGTERM);
  EXPECT_TRUE(terminal.read_until(kHandBack).ends_with(kHandBack));
  EXPECT_TRUE(cooked(terminal.mode()));
}

// Another copy of the door holds the terminal's lock: this one runs headless and neither
// draws on the terminal nor touches its modes; once the lock is free, it is taken.
TEST(PosixConsole, ATerminalAnotherCopyHoldsIsLeftAlone) {
  Terminal terminal(25);
  terminal.set_mode(unusual(terminal.mode()));
  const termios before = terminal.mode();
  const int other_copy = terminal.open_again();
  ASSERT_GE(other_copy, 0);
  ASSERT_EQ(::flock(other_copy, LOCK_EX | LOCK_NB), 0);
  terminal.start([] {
    const auto platform = make_posix_platform();
    platform->write_console("drawn");
    platform->wait_for_input(milliseconds(0));
    platform->run_shell();
    return platform->has_console() ? 10 : 0;
  });
  EXPECT_EQ(terminal.finish(), 0);
  EXPECT_EQ(terminal.read_until("drawn"), "");
  EXPECT_TRUE(same_modes(terminal.mode(), before));

  ::close(other_copy);
  terminal.start([] { return make_posix_platform()->has_console() ? 0 : 10; });
  EXPECT_EQ(terminal.finish(), 0);
}

// What the door changed it puts back exactly, and nothing it did not change: a console given
// up before anything was drawn leaves the screen as it was. After the hand-back the
// terminal is free for another copy, and nothing more is drawn on it.
TEST(PosixConsole, GivingTheConsoleUpHandsBackExactlyWhatWasChanged) {
  for (const bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "after drawing" : "before drawing");
    Terminal terminal(25);
    terminal.set_mode(unusual(terminal.mode()));
    const termios before = terminal.mode();
    terminal.start([drawn] {
      const auto platform = make_posix_platform();
      if (!platform->has_console()) return 10;
      if (drawn) {
        platform->write_console("drawn");
        platform->wait_for_input(milliseconds(0));
      }
      platform->release_console();
      platform->write_console("after");
      platform->wait_for_input(milliseconds(0));
      const int again = ::open(::ttyname(STDOUT_FILENO), O_RDONLY | O_NOCTTY);
      if (again < 0 || ::flock(again, LOCK_EX | LOCK_NB) != 0) return 11;
      return platform->has_console() ? 12 : 0;
    });
    EXPECT_EQ(terminal.finish(), 0);
    const std::string screen = terminal.read_until("after");
    EXPECT_EQ(screen, drawn ? "\x1b[?1049hdrawn" + std::string(kHandBack) : "");
    EXPECT_TRUE(same_modes(terminal.mode(), before));
  }
}

TEST(PosixConsole, WithoutATerminalThereIsNoConsole) {
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    const auto platform = make_posix_platform();
    platform->write_console("nothing");
    platform->run_shell();
    const bool quiet = !platform->has_console() && !platform->read_key();
    ::_exit(quiet && platform->console_rows() == 25 ? 0 : 1);
  }
  ::close(output[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  char byte;
  EXPECT_EQ(::read(output[0], &byte, 1), 0);  // not one byte reached standard output
  ::close(output[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace craps
