// The sysop's terminal: raw mode and the alternate screen while the door runs, keys read
// without blocking, the user's shell in the terminal's own mode. Whatever way the door
// ends, the terminal is handed back as it was found. One copy of the door at a time takes a
// terminal: the others run headless and leave it alone.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/key_decoder.h"
#include "platform/posix_parts.h"

namespace craps::posix {

namespace {

// Back to the main screen with a visible cursor, plain colours and the full screen scrolling.
constexpr std::string_view kLeaveScreen = "\x1b[r\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view kEnterScreen = "\x1b[?1049h";
// Output waiting beyond this goes out at once, so that a long screen flows as it is made.
constexpr std::size_t kWriteAtOnce = 4096;

// What the signal handler, atexit and std::terminate need to put the terminal back. Plain
// data, because a signal handler may read it at any moment.
termios g_original_mode{};
volatile sig_atomic_t g_console_taken = 0;
volatile sig_atomic_t g_screen_entered = 0;  // the alternate screen was written out
std::terminate_handler g_previous_terminate = nullptr;

[[noreturn]] void restore_then_terminate() {
  restore_console_now();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// The locale decides whether the terminal takes UTF-8; it is asked, then put back, so that
// nothing else in the door sees a changed LC_CTYPE.
bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

std::chrono::milliseconds steady_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

std::pair<std::string, std::string> terminfo_f7_f10();

// The terminal's own lock, on a descriptor of this copy's own: copies started by one host
// share the host's open terminal, whose lock they would all hold at once. Without waiting,
// so a second copy runs headless instead of queueing. -1 when another copy holds it; a
// terminal that cannot be opened by name cannot be locked by any copy, so it is taken as
// before, unlocked (-2).
int lock_terminal() {
  char name[256];
  if (::ttyname_r(STDOUT_FILENO, name, sizeof name) != 0) return -2;
  int fd;
  do fd = ::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -2;
  struct stat opened {
  }, console{};
  if (::fstat(fd, &opened) != 0 || ::fstat(STDOUT_FILENO, &console) != 0 ||
      opened.st_rdev != console.st_rdev) {
    ::close(fd);
    return -2;
  }
  int locked;
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Standard input and output are one terminal: keys from one terminal and the screen on
// another is no console to take.
bool one_terminal() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return false;
  struct stat in {
  }, out{};
  return ::fstat(STDIN_FILENO, &in) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         in.st_rdev == out.st_rdev;
}

}  // namespace

void restore_console_now() noexcept {
  if (!g_console_taken) return;
  g_console_taken = 0;
  if (g_screen_entered) write_all(STDOUT_FILENO, kLeaveScreen);
  g_screen_entered = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_original_mode);
}

struct LocalConsole::State {
  bool present = false;
  bool utf8 = false;
  bool keyboard_alive = true;
  bool screen_alive = true;
  // What the last look at the keyboard found, kept until the door next writes out,
  // waits, pauses or turns to a file, so that the many looks of one pass through the
  // input loop cost one system call, not many.
  bool drained = false;   // nothing was waiting
  bool readable = false;  // the wait woke for a key: read without asking again
  // F7 and F10 as terminfo has them, looked up at the first key rather than before the
  // first screen.
  bool decoder_set_up = false;
  // Output not yet written: a screen goes out in one write when the door next waits,
  // not in a write for every piece of it.
  std::string unwritten;
  termios original{};
  termios raw{};
  int lock = -2;  // the terminal's lock, held while the console is taken
  KeyDecoder decoder{KeyDecoderSetup{}};
};

bool console_available() {
  if (g_console_taken || !one_terminal()) return false;
  const int lock = lock_terminal();
  if (lock == -1) return false;
  if (lock >= 0) ::close(lock);
  termios modes{};
  return ::tcgetattr(STDIN_FILENO, &modes) == 0;
}

LocalConsole::LocalConsole(bool wanted) : state_(std::make_unique<State>()) {
  State& console = *state_;
  console.utf8 = locale_is_utf8();
  if (!wanted || g_console_taken || !one_terminal()) return;
  console.lock = lock_terminal();
  if (console.lock == -1) return;  // another copy's console: never touched
  if (::tcgetattr(STDIN_FILENO, &console.original) != 0) {
    release();
    return;
  }
  console.raw = console.original;
  ::cfmakeraw(&console.raw);  // no echo, no line editing, no signals, no output translation
  console.raw.c_cc[VMIN] = 0;
  console.raw.c_cc[VTIME] = 0;
  g_original_mode = console.original;
  g_console_taken = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &console.raw) != 0) {
    g_console_taken = 0;  // nothing was changed: tcsetattr fails only when no part took
    release();
    return;
  }
  static const bool registered = std::atexit([] { restore_console_now(); }) == 0;
  (void)registered;
  g_previous_terminate = std::set_terminate(restore_then_terminate);
  console.present = true;
  write(kEnterScreen);
}

LocalConsole::~LocalConsole() {
  if (!state_->present) return;
  flush();
  release();
}

void LocalConsole::release() {
  State& console = *state_;
  if (console.present) {
    // A screen already on the terminal is finished first; one never written out is dropped,
    // so a terminal that turns out to be the caller's sees nothing of the sysop's screen.
    if (g_screen_entered) {
      flush();
    } else {
      console.unwritten.clear();
    }
    restore_console_now();
    std::set_terminate(g_previous_terminate);
    console.present = false;
  }
  if (console.lock >= 0) ::close(console.lock);
  console.lock = -2;
}

bool LocalConsole::present() const {
  return state_->present;
}

int LocalConsole::rows() const {
  winsize size{};
  if (state_->present && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
    return std::max<int>(size.ws_row, 24);
  }
  return 25;
}

bool LocalConsole::utf8() const {
  return state_->utf8;
}

void LocalConsole::write(std::string_view bytes) {
  State& console = *state_;
  if (!console.present || !console.screen_alive) return;
  console.unwritten += bytes;
  if (console.unwritten.size() >= kWriteAtOnce) flush();
}

void LocalConsole::flush() {
  State& console = *state_;
  if (console.unwritten.empty()) return;
  forget_keyboard();
  std::string_view bytes = console.unwritten;
  if (console.present) g_screen_entered = 1;  // the first output enters the alternate screen
  while (console.present && console.screen_alive && !bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    pollfd room{STDOUT_FILENO, POLLOUT, 0};
    // A terminal that takes nothing for seconds, or fails, is gone: stop writing to it.
    if (put < 0 && errno == EAGAIN && ::poll(&room, 1, 2000) > 0 && !(room.revents & ~POLLOUT)) {
      continue;
    }
    console.screen_alive = false;
  }
  console.unwritten.clear();
}

std::optional<Key> LocalConsole::read_key() {
  State& console = *state_;
  if (!console.present) return std::nullopt;
  // Nothing decoded, nothing half decoded, nothing new to read: no key, and no reading of
  // the clock, which a caller's flood would otherwise pay for every byte.
  if (!console.decoder.has_key() && console.decoder.pending_size() == 0 &&
      (!console.keyboard_alive || console.drained)) {
    return std::nullopt;
  }
  const auto now = steady_now();
  if (const auto key = console.decoder.next(now)) return key;
  if (!console.keyboard_alive || console.drained) return std::nullopt;
  // Raw mode returns at once from read; poll tells no key from a terminal that hung up.
  pollfd keys{STDIN_FILENO, POLLIN, console.readable ? short{POLLIN} : short{0}};
  if (!console.readable && ::poll(&keys, 1, 0) <= 0) {
    console.drained = true;
    return std::nullopt;
  }
  console.readable = false;
  if (keys.revents & POLLIN) {
    char bytes[256];
    const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (got > 0) {
      if (!console.decoder_set_up) {
        auto [f7, f10] = terminfo_f7_f10();
        console.decoder = KeyDecoder({console.utf8, std::move(f7), std::move(f10)});
        console.decoder_set_up = true;
      }
      console.decoder.feed(std::string_view(bytes, static_cast<std::size_t>(got)), now);
      console.drained = static_cast<std::size_t>(got) < sizeof bytes;
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      console.keyboard_alive = false;
    }
  } else {
    console.keyboard_alive = false;
  }
  return console.decoder.next(now);
}

void LocalConsole::forget_keyboard() {
  state_->drained = false;
  state_->readable = false;
}

void LocalConsole::woke_for_keyboard(bool key_waiting) {
  forget_keyboard();
  state_->readable = key_waiting;
}

int LocalConsole::keyboard() const {
  return state_->present && state_->keyboard_alive ? STDIN_FILENO : -1;
}

bool LocalConsole::key_ready() const {
  return state_->decoder.has_key();
}

std::optional<std::chrono::milliseconds> LocalConsole::key_resolves_in() const {
  return state_->decoder.time_to_resolve(steady_now());
}

void LocalConsole::run_shell() {
  State& console = *state_;
  if (!console.present) return;
  // The shell gets the whole screen to scroll in, and the terminal's own line discipline.
  write(
      "\x1b"
      "7\x1b[r\x1b"
      "8");
  flush();
  ::tcsetattr(STDIN_FILENO, TCSANOW, &console.original);

  // Like system(): ^C and ^\ in the shell are the shell's, not a reason for the door to end.
  struct sigaction ignore {
  }, old_interrupt{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &old_interrupt);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  const pid_t child = ::fork();
  if (child == 0) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (const int number : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) {
      ::sigaction(number, &plain, nullptr);
    }
    ::execl(shell, shell, "-i", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (child > 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::sigaction(SIGINT, &old_interrupt, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);

  // A job-control shell may leave its own process group in the foreground.
  if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) {
    sigset_t block{}, old{};
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &console.raw);
}

void write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace craps::posix

// Last, because term.h defines macros under many everyday names.
#include <term.h>

namespace craps::posix {

namespace {

// What the terminal's terminfo entry says F7 and F10 send, where it says anything.
std::pair<std::string, std::string> terminfo_f7_f10() {
  int error = 0;
  if (::setupterm(nullptr, STDOUT_FILENO, &error) != 0) return {};
  auto text = [](const char* name) -> std::string {
    const char* value = ::tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
  };
  auto found = std::make_pair(text("kf7"), text("kf10"));
  ::del_curterm(cur_term);
  return found;
}

}  // namespace

}  // namespace craps::posix
