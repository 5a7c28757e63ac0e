// Descriptors the host opened for the door as the caller's line: standard input and output
// (a pty, a pipe or a socket, plain bytes), a connected socket speaking telnet, or an open
// serial line. Whatever ends the connection (end of file, EIO, a reset, a hang-up on poll)
// is a lost carrier, noticed at once and never waited on again.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "platform/posix_line.h"
#include "platform/posix_parts.h"
#include "platform/telnet.h"

namespace craps::posix {

namespace {

constexpr std::size_t kReadSize = 512;
// How long the last screen is given on a pty that cannot tell whether its host has read it.
constexpr std::chrono::milliseconds kLastScreenTime{300};

// What restore_line_now needs, as plain data because a signal handler may read it: the
// terminals whose modes were changed and the descriptors whose flags were.
struct SavedModes {
  int fd = -1;
  termios modes{};
};
struct SavedFlags {
  int fd = -1;
  int flags = 0;
};
std::array<SavedModes, 2> g_modes;
std::array<SavedFlags, 2> g_flags;
volatile sig_atomic_t g_line_taken = 0;

bool same_terminal(const struct stat& a, int fd) {
  struct stat b {};
  return S_ISCHR(a.st_mode) && ::fstat(fd, &b) == 0 && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
}

// The slave side of a pty (Unix 98 ptys have majors 136 to 143). What its host has not read
// yet shows on neither side's queue from here, so the door cannot tell when it was read.
bool pty_slave(int fd) {
  struct stat device {};
  if (::fstat(fd, &device) != 0 || !S_ISCHR(device.st_mode)) return false;
  const unsigned int number = major(device.st_rdev);
  return number >= 136 && number <= 143;
}

bool connected_stream_socket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

// Checks the descriptors before anything touches them.
void check_descriptors(int input_fd, int output_fd, LineKind kind, bool console_present) {
  struct stat in {
  }, out{};
  if (input_fd < 0 || output_fd < 0 || ::fstat(input_fd, &in) != 0 ||
      ::fstat(output_fd, &out) != 0) {
    throw IoError{EBADF};
  }
  // The sysop's own terminal is never the caller's line: the caller would get the keys.
  if (console_present) {
    for (const struct stat* line : {&in, &out}) {
      if (same_terminal(*line, STDIN_FILENO) || same_terminal(*line, STDOUT_FILENO)) {
        throw IoError{EBUSY};
      }
    }
  }
  switch (kind) {
    case LineKind::kTelnet:
      if (!S_ISSOCK(in.st_mode) || !S_ISSOCK(out.st_mode)) throw IoError{ENOTSOCK};
      if (!connected_stream_socket(input_fd) || !connected_stream_socket(output_fd)) {
        throw IoError{ENOTCONN};
      }
      break;
    case LineKind::kSerialDescriptor:
      if (!::isatty(input_fd) || !::isatty(output_fd)) throw IoError{ENOTTY};
      break;
    case LineKind::kStream:
      break;
  }
}

// Raw, 8-bit, with reads that wait for one byte; a serial line keeps its speed and framing,
// and DTR outlives the door (no hang-up on close).
void make_raw(int fd, LineKind kind, SavedModes& saved) {
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return;
  saved.fd = fd;
  saved.modes = modes;
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  modes.c_oflag &= ~OPOST;
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  if (kind == LineKind::kSerialDescriptor) {
    modes.c_cflag &= ~HUPCL;
    saved.modes.c_cflag &= ~HUPCL;
  } else {
    modes.c_cflag &= ~(CSIZE | PARENB);
    modes.c_cflag |= CS8;
  }
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &modes);
}

class StreamLine final : public CallerLine {
 public:
  StreamLine(int input_fd, int output_fd, LineKind kind)
      : in_(input_fd), out_(output_fd), kind_(kind) {
    struct stat in {
    }, out{};
    ::fstat(in_, &in);
    ::fstat(out_, &out);
    in_socket_ = S_ISSOCK(in.st_mode);
    out_socket_ = S_ISSOCK(out.st_mode);

    // Both sides of one terminal share its modes; change them once.
    make_raw(in_, kind_, g_modes[0]);
    if (!same_terminal(in, out_)) make_raw(out_, kind_, g_modes[1]);
    // A socket is read and written without waiting through the call itself; anything else
    // is switched to non-blocking for the visit, and switched back after it.
    std::size_t flagged = 0;
    for (const int fd : {in_, out_}) {
      if (S_ISSOCK((fd == in_ ? in : out).st_mode) || (fd == out_ && out_ == in_)) continue;
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0) continue;
      g_flags[flagged++] = {fd, flags};
      ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    // The sysop's shell must not inherit the caller's connection.
    for (const int fd : {in_, out_}) {
      if (fd > STDERR_FILENO) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_line_taken = 1;

    if (kind_ == LineKind::kSerialDescriptor) {
      int lines = 0;
      modem_lines_ = ::ioctl(in_, TIOCMGET, &lines) == 0;
      stall_limit_ = stall_limit_of(out_);
    }
    if (kind_ == LineKind::kTelnet) send(telnet_.opening(), -1);
  }

  ~StreamLine() override {
    restore_line_now();
    if (modem_lines_) {
      const int dtr = TIOCM_DTR;
      ::ioctl(in_, TIOCMBIS, &dtr);
    }
    if (in_ > STDERR_FILENO) ::close(in_);
    if (out_ != in_ && out_ > STDERR_FILENO) ::close(out_);
  }

  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  void write(std::string_view bytes, int wake_fd) override {
    if (kind_ == LineKind::kTelnet) {
      send(TelnetSession::encode(bytes), wake_fd);
    } else {
      send(bytes, wake_fd);
    }
  }

  std::optional<std::uint8_t> read_byte() override {
    if (at_ < pending_.size()) return static_cast<std::uint8_t>(pending_[at_++]);
    if (lost_) return std::nullopt;
    pending_.clear();
    at_ = 0;
    ssize_t got;
    do {
      got = in_socket_ ? ::recv(in_, buffer_.data(), buffer_.size(), MSG_DONTWAIT)
                       : ::read(in_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      lost_ = true;  // end of file, EIO, a reset: the caller is gone
      return std::nullopt;
    }
    if (got < 0) return std::nullopt;
    const std::string_view received(buffer_.data(), static_cast<std::size_t>(got));
    if (kind_ == LineKind::kTelnet) {
      std::string answers;
      telnet_.receive(received, pending_, answers);
      send(answers, -1);
    } else {
      pending_.assign(received);
    }
    if (pending_.empty()) return std::nullopt;
    return static_cast<std::uint8_t>(pending_[at_++]);
  }

  bool byte_ready() const override { return at_ < pending_.size() || lost_; }

  bool carrier() override {
    if (lost_) return false;
    // One look per read: the bytes of a burst are taken without looking again.
    if (at_ < pending_.size() && looked_) return carrier_seen_;
    looked_ = true;
    carrier_seen_ = look_at_carrier();
    return carrier_seen_;
  }

  bool look_at_carrier() {
    pollfd ends[2] = {{in_, static_cast<short>(in_socket_ ? POLLIN | POLLRDHUP : POLLIN), 0},
                      {out_, 0, 0}};
    if (::poll(ends, out_ == in_ ? 1 : 2, 0) > 0) {
      for (const pollfd& end : ends) {
        const bool readable = (end.revents & POLLIN) != 0;
        // Bytes still waiting are read first; their end of file then tells the loss.
        if ((end.revents & (POLLERR | POLLNVAL)) ||
            (!readable && (end.revents & (POLLHUP | POLLRDHUP)))) {
          lost_ = true;
          return false;
        }
      }
    }
    if (!modem_lines_) return true;
    int lines = 0;
    if (::ioctl(in_, TIOCMGET, &lines) != 0) {
      lost_ = true;
      return false;
    }
    return (lines & TIOCM_CD) != 0;
  }

  int descriptor() const override { return lost_ ? -1 : in_; }
  bool has_modem_lines() const override { return modem_lines_; }

  // A host that stops reading its pty as soon as the door has ended would cut the last
  // screen off: it gets a short while to read it, which a hang-up or a signal ends at once.
  void finish(int wake_fd) override {
    if (kind_ != LineKind::kStream || lost_ || !wrote_ || !pty_slave(out_)) return;
    const auto until = std::chrono::steady_clock::now() + kLastScreenTime;
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds(0)) return;
      // No events asked of the line: poll reports only its hang-up.
      pollfd waits[2] = {{out_, 0, 0}, {wake_fd, POLLIN, 0}};
      const int count = ::poll(waits, wake_fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
      if (count < 0 && errno == EINTR) continue;
      if (count != 0) return;
    }
  }

 private:
  void send(std::string_view bytes, int wake_fd) {
    if (bytes.empty() || lost_) return;
    wrote_ = true;
    if (!write_fully(out_, bytes, wake_fd, stall_limit_, out_socket_)) lost_ = true;
  }

  int in_, out_;
  LineKind kind_;
  bool in_socket_ = false, out_socket_ = false;
  bool modem_lines_ = false;
  bool lost_ = false;
  bool wrote_ = false;                           // the caller was sent something
  std::chrono::milliseconds stall_limit_{5000};  // what a socket or pipe may stay full
  TelnetSession telnet_;
  std::array<char, kReadSize> buffer_{};
  std::string pending_;
  std::size_t at_ = 0;
  bool looked_ = false, carrier_seen_ = false;
};

}  // namespace

int descriptors_unusable(int input_fd, int output_fd, LineKind kind, bool console_present) {
  try {
    check_descriptors(input_fd, output_fd, kind, console_present);
  } catch (const IoError& error) {
    return error.error_number;
  }
  return 0;
}

std::unique_ptr<CallerLine> adopt_descriptors(int input_fd, int output_fd, LineKind kind,
                                              bool console_present) {
  check_descriptors(input_fd, output_fd, kind, console_present);
  return std::make_unique<StreamLine>(input_fd, output_fd, kind);
}

bool standard_error_on_line(int input_fd, int output_fd, LineKind kind) {
  struct stat error {};
  if (::fstat(STDERR_FILENO, &error) != 0) return false;
  for (const int fd : {input_fd, output_fd}) {
    struct stat line {};
    if (fd < 0 || ::fstat(fd, &line) != 0) continue;
    if (line.st_dev == error.st_dev && line.st_ino == error.st_ino) return true;
    if (same_terminal(error, fd)) return true;
  }
  const bool standard_streams = input_fd == STDIN_FILENO && output_fd == STDOUT_FILENO;
  return kind == LineKind::kStream && standard_streams &&
         (S_ISFIFO(error.st_mode) || S_ISSOCK(error.st_mode));
}

void restore_line_now() noexcept {
  if (!g_line_taken) return;
  g_line_taken = 0;
  for (SavedModes& saved : g_modes) {
    if (saved.fd >= 0) ::tcsetattr(saved.fd, TCSANOW, &saved.modes);
    saved.fd = -1;
  }
  // Backwards: standard input and output often share one open file, whose flags the
  // first saving saw unchanged.
  for (auto saved = g_flags.rbegin(); saved != g_flags.rend(); ++saved) {
    if (saved->fd >= 0) ::fcntl(saved->fd, F_SETFL, saved->flags);
    saved->fd = -1;
  }
}

}  // namespace craps::posix
