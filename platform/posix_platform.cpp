// The real platform: the sysop's terminal, the caller's serial line, files, the clock, and
// the signals by which a host tells the door that the caller is gone.
#include "platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/clock.h"
#include "platform/posix_line.h"
#include "platform/posix_parts.h"

namespace craps {

namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// The handler's state is global because a signal handler can reach nothing else.
volatile sig_atomic_t g_signals_seen = 0;
int g_wake_pipe[2] = {-1, -1};

extern "C" void on_ending_signal(int number) {
  const int saved_errno = errno;
  // The first signal asks the door to end as after a hang-up; a second one means it did
  // not manage to, and it goes at once, handing the terminal back first.
  if (g_signals_seen > 0) {
    posix::restore_console_now();
    posix::restore_line_now();
    ::_exit(128 + number);
  }
  g_signals_seen = 1;
  const char byte = 1;
  if (::write(g_wake_pipe[1], &byte, 1) < 0) {
    // the pipe is full, so a waiter wakes anyway
  }
  errno = saved_errno;
}

// Installs the handlers for the platform's lifetime and puts the old ones back after.
class SignalWatch {
 public:
  SignalWatch() {
    g_signals_seen = 0;
    if (::pipe2(g_wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
    struct sigaction ending {};
    ending.sa_handler = on_ending_signal;
    sigfillset(&ending.sa_mask);
    ending.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &ending, &old_ending_[i]);
    }
    ::sigprocmask(SIG_UNBLOCK, &ending_set(), nullptr);
    // A write to a line whose far side is gone must come back as an error, not kill us.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old_pipe_);
    // A write past the file-size limit must fail as a full disk does, so that it is undone
    // and reported, not kill the door with the sysop's terminal left raw.
    ::sigaction(SIGXFSZ, &ignore, &old_file_size_);
  }
  ~SignalWatch() {
    // The kernel may send the hang-up's SIGHUP just after the door has seen the line go
    // and is on its way out: held back, it cannot turn a clean end into a kill.
    ::sigprocmask(SIG_BLOCK, &ending_set(), nullptr);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &old_ending_[i], nullptr);
    }
    ::sigaction(SIGPIPE, &old_pipe_, nullptr);
    ::sigaction(SIGXFSZ, &old_file_size_, nullptr);
    for (int& fd : g_wake_pipe) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  bool signalled() const { return g_signals_seen > 0; }
  static const sigset_t& ending_set() {
    static const sigset_t set = [] {
      sigset_t made{};
      sigemptyset(&made);
      for (const int number : kEndingSignals) sigaddset(&made, number);
      return made;
    }();
    return set;
  }
  int wake_fd() const { return g_wake_pipe[0]; }

 private:
  struct sigaction old_ending_[std::size(kEndingSignals)]{};
  struct sigaction old_pipe_ {};
  struct sigaction old_file_size_ {};
};

// Lines written to standard error when this goes, which is after the console has been
// given back (the console is declared after it, so it goes first), or earlier when asked.
// Where standard error is the caller's line they are never written.
class LinesAtExit {
 public:
  LinesAtExit() = default;
  LinesAtExit(const LinesAtExit&) = delete;
  LinesAtExit& operator=(const LinesAtExit&) = delete;
  ~LinesAtExit() { say_now(); }
  void add(std::string_view line) {
    if (kept_from_standard_error_) return;
    text_.append(line);
    text_.push_back('\n');
  }
  void say_now() {
    posix::write_all(STDERR_FILENO, text_);
    text_.clear();
  }
  void keep_from_standard_error() {
    kept_from_standard_error_ = true;
    text_.clear();
  }
  bool kept_from_standard_error() const { return kept_from_standard_error_; }

 private:
  std::string text_;
  bool kept_from_standard_error_ = false;
};

// The descriptors above standard error that the door was started with: a host's listening
// socket, its callers' connections, its files. From the start they are kept from every
// program the door starts, and once the caller's line is known they are closed, so that a
// running door holds nothing of the host's but what it was given.
class InheritedDescriptors {
 public:
  InheritedDescriptors() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO || fd == own) continue;
      fds_.push_back(static_cast<int>(fd));
    }
    ::closedir(folder);
    for (const int fd : fds_) {
      const int flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
  }

  // Closes them all but those of the caller's line.
  void close_all_but(const std::vector<int>& kept) {
    for (const int fd : fds_) {
      if (std::find(kept.begin(), kept.end(), fd) == kept.end()) ::close(fd);
    }
    fds_.clear();
  }
  // These are closed by their owner: the numbers may come back for files of the door's own.
  void forget(const std::vector<int>& closed) {
    std::erase_if(
        fds_, [&](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); });
  }

 private:
  std::vector<int> fds_;
};

int poll_timeout(std::chrono::milliseconds length) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(length.count(), 0, INT_MAX));
}

class PosixPlatform final : public Platform {
 public:
  explicit PosixPlatform(const PosixOptions& options)
      : root_(options.root.empty() ? "." : options.root),
        files_(make_posix_files(root_)),
        console_(options.console),
        serial_stall_limit_(options.serial_stall_limit) {}

  ~PosixPlatform() override { line_.reset(); }

  bool has_console() override { return console_.present(); }
  int console_rows() override { return console_.rows(); }
  bool console_utf8() override { return console_.utf8(); }
  void write_console(std::string_view bytes) override { console_.write(bytes); }
  std::optional<Key> read_key() override { return console_.read_key(); }
  void run_shell() override {
    console_.forget_keyboard();
    console_.run_shell();
  }

  void release_console() override { console_.release(); }

  bool probe_console() override { return posix::console_available(); }
  int probe_line(int input_fd, int output_fd, LineKind kind, bool with_console) override {
    return posix::descriptors_unusable(input_fd, output_fd, kind,
                                       with_console || console_.present());
  }
  int probe_serial(std::string_view device_text) override {
    return posix::serial_line_unusable(device_text, root_);
  }

  bool holds_socket(int fd) override {
    struct stat file {};
    return fd >= 0 && ::fstat(fd, &file) == 0 && S_ISSOCK(file.st_mode);
  }

  void open_serial(std::string_view device_text) override {
    line_ = posix::open_serial_line(device_text, root_, serial_stall_limit_);
    const int fd = line_->descriptor();
    note_standard_error(fd, fd, LineKind::kSerialDescriptor);
  }
  void adopt_line(int input_fd, int output_fd, LineKind kind) override {
    line_ = posix::adopt_descriptors(input_fd, output_fd, kind, console_.present());
    line_fds_ = {input_fd, output_fd};
    note_standard_error(input_fd, output_fd, kind);
  }
  bool line_open() override { return line_ != nullptr; }
  void write_line(std::string_view bytes) override {
    // The sysop's screen keeps pace with the caller's, also on a slow line.
    console_.flush();
    console_.forget_keyboard();
    if (line_) line_->write(bytes, signals_.wake_fd());
  }
  std::optional<std::uint8_t> read_line_byte() override {
    return line_ ? line_->read_byte() : std::nullopt;
  }
  bool carrier_detected() override { return line_ && line_->carrier(); }
  void close_line() override {
    // A host that stops reading when the door ends must get these before the last
    // screen's wait, not after it; a console still taken would swallow them.
    if (!console_.present()) at_exit_.say_now();
    if (line_) line_->finish(signals_.wake_fd());
    line_.reset();
    inherited_.forget(line_fds_);
    line_fds_.clear();
  }
  void close_inherited_descriptors() override { inherited_.close_all_but(line_fds_); }

  bool hangup_signalled() override { return signals_.signalled(); }

  void wait_for_input(std::chrono::milliseconds at_most) override {
    console_.flush();
    console_.forget_keyboard();
    if (signals_.signalled() || console_.key_ready() || (line_ && line_->byte_ready())) return;
    if (const auto resolves = console_.key_resolves_in()) at_most = std::min(at_most, *resolves);
    // A serial carrier drop raises no event to wake on: look again every second.
    if (line_ && line_->has_modem_lines()) {
      at_most = std::min(at_most, std::chrono::milliseconds(1000));
    }
    pollfd waits[3];
    int count = 0;
    const int keyboard = console_.keyboard();
    for (const int fd : {signals_.wake_fd(), keyboard, line_ ? line_->descriptor() : -1}) {
      if (fd >= 0) waits[count++] = {fd, POLLIN, 0};
    }
    if (::poll(waits, static_cast<nfds_t>(count), poll_timeout(at_most)) <= 0) return;
    for (int i = 0; i < count; ++i) {
      if (waits[i].fd == keyboard) console_.woke_for_keyboard(waits[i].revents == POLLIN);
    }
  }

  void pause(std::chrono::microseconds length) override {
    console_.flush();
    console_.forget_keyboard();
    const auto until = std::chrono::steady_clock::now() + length;
    for (;;) {
      if (signals_.signalled()) return;
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) return;
      // poll's milliseconds, rounded up so that no wait ends early and spins: ppoll's
      // timespec would do, but Debian 12's checked ppoll passes a 64-bit time_t's timespec
      // to the 32-bit call on 32-bit ARM, where the seconds' upper half becomes the
      // nanoseconds.
      const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left);
      pollfd wake{signals_.wake_fd(), POLLIN, 0};
      ::poll(&wake, wake.fd >= 0 ? 1 : 0,
             static_cast<int>(
                 std::min<std::chrono::milliseconds::rep>(milliseconds.count(), INT_MAX)));
    }
  }

  LocalTime now() override {
    timespec real{};
    ::clock_gettime(CLOCK_REALTIME, &real);
    // Every text the door sends reads the clock up to three times (the minutes left, the
    // time limit and its warning), so one screen reads it many times: the local date and
    // time are worked out once a second, not once a reading.
    if (real.tv_sec != converted_second_) {
      converted_second_ = real.tv_sec;
      tm local{};
      ::localtime_r(&real.tv_sec, &local);
      LocalTime& time = converted_;
      time.year = local.tm_year + 1900;
      time.month = local.tm_mon + 1;
      time.day = local.tm_mday;
      time.hour = local.tm_hour;
      time.minute = local.tm_min;
      time.second = std::min(local.tm_sec, 59);  // a leap second stays inside the minute
      time.day_number = *day_number(time.year, time.month, time.day);
    }
    LocalTime time = converted_;
    time.fraction = static_cast<double>(real.tv_nsec) / 1e9;
    return time;
  }

  void secret_random(std::span<unsigned char> into) override { posix::random_bytes(into); }

  std::int64_t utc_seconds() override {
    timespec real{};
    ::clock_gettime(CLOCK_REALTIME, &real);
    return real.tv_sec;
  }

  std::optional<std::string> environment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  Files& files() override {
    console_.forget_keyboard();  // a file task takes time: keys may come meanwhile
    return *files_;
  }

  void say_at_exit(std::string_view line) override { at_exit_.add(line); }
  void write_standard_error(std::string_view bytes) override {
    if (!at_exit_.kept_from_standard_error()) posix::write_all(STDERR_FILENO, bytes);
  }
  bool standard_error_reaches_caller() override { return at_exit_.kept_from_standard_error(); }

 private:
  void note_standard_error(int input_fd, int output_fd, LineKind kind) {
    if (posix::standard_error_on_line(input_fd, output_fd, kind)) {
      at_exit_.keep_from_standard_error();
    }
  }

  InheritedDescriptors inherited_;  // first, before the platform opens anything itself
  std::string root_;
  LinesAtExit at_exit_;  // before the console, so written after it is given back
  SignalWatch signals_;  // before the console, so a signal while it is taken finds a handler
  std::unique_ptr<Files> files_;
  posix::LocalConsole console_;
  std::unique_ptr<posix::CallerLine> line_;
  std::vector<int> line_fds_;           // descriptors the host handed over as the line
  std::int64_t converted_second_ = -1;  // the second `converted_` holds, -1 for none yet
  LocalTime converted_;
  std::optional<std::chrono::milliseconds> serial_stall_limit_;
};

}  // namespace

std::unique_ptr<Platform> make_posix_platform(const PosixOptions& options) {
  return std::make_unique<PosixPlatform>(options);
}

std::optional<std::string> enter_folder(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return std::nullopt;
  return std::string(std::strerror(errno));
}

bool standard_error_on_standard_line() {
  return posix::standard_error_on_line(STDIN_FILENO, STDOUT_FILENO, LineKind::kStream);
}

}  // namespace craps
