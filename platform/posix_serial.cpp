// The caller's serial line through termios. The DOS device text names the port, its speed
// and framing; the carrier and DTR, once UART registers, are the line's own modem lines.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/posix_line.h"
#include "platform/posix_parts.h"

namespace craps::posix {

namespace {

constexpr std::pair<unsigned long, speed_t> kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::optional<speed_t> speed_for(unsigned long bits_per_second) {
  for (const auto& [value, speed] : kSpeeds) {
    if (value == bits_per_second) return speed;
  }
  return std::nullopt;
}

std::string device_path(int port, const std::string& root) {
  const std::string name = "COM" + std::to_string(port);
  if (const auto entry = find_entry(root, name)) {
    return root.empty() || root.back() == '/' ? root + *entry : root + "/" + *entry;
  }
  return "/dev/ttyS" + std::to_string(port - 1);
}

void configure(int fd, const LineSettings& settings) {
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) throw IoError{errno};
  ::cfmakeraw(&mode);
  mode.c_iflag &= ~(IXOFF | INPCK);
  // CLOCAL: neither the open nor a write waits for carrier; no HUPCL: DTR outlives the door.
  mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  mode.c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  mode.c_cflag |= kSizes[settings.data_bits - 5];
  if (settings.parity != 'N') mode.c_cflag |= PARENB;
  if (settings.parity == 'O') mode.c_cflag |= PARODD;
  if (settings.stop_bits == 2) mode.c_cflag |= CSTOPB;
  mode.c_cc[VMIN] = 1;  // with O_NONBLOCK: no byte is EAGAIN, so 0 can only mean a hang-up
  mode.c_cc[VTIME] = 0;
  const speed_t speed = *speed_for(settings.bits_per_second);
  ::cfsetispeed(&mode, speed);
  ::cfsetospeed(&mode, speed);
  if (::tcsetattr(fd, TCSANOW, &mode) != 0) throw IoError{errno};
  // tcsetattr succeeds when any part took; a speed the port refused shows on reading back.
  termios taken{};
  if (::tcgetattr(fd, &taken) != 0) throw IoError{errno};
  if (::cfgetospeed(&taken) != speed) throw IoError{EINVAL};
}

}  // namespace

int serial_line_unusable(std::string_view device_text, const std::string& root) {
  LineSettings settings;
  try {
    settings = parse_device_text(device_text);
  } catch (const IoError& error) {
    return error.error_number;
  }
  if (!speed_for(settings.bits_per_second)) return EINVAL;
  const std::string path = device_path(settings.port, root);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  if (!S_ISCHR(info.st_mode)) return ENOTTY;
  return ::access(path.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

bool write_fully(int fd, std::string_view bytes, int wake_fd, std::chrono::milliseconds stall_limit,
                 bool socket) {
  auto last_progress = std::chrono::steady_clock::now();
  while (!bytes.empty()) {
    const ssize_t put = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                               : ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      last_progress = std::chrono::steady_clock::now();
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;  // EIO, EPIPE
    // The line's buffer is full: wait for room, but not for ever, and not past a signal.
    const auto left = stall_limit - std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - last_progress);
    if (left <= std::chrono::milliseconds(0)) return false;
    pollfd waits[2] = {{fd, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    const int count = ::poll(waits, wake_fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 || (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) ||
        (wake_fd >= 0 && waits[1].revents)) {
      return false;
    }
  }
  return true;
}

std::chrono::milliseconds stall_limit_of(int fd) {
  constexpr std::chrono::milliseconds kAtLeast{5000};
  termios modes{};
  if (::tcgetattr(fd, &modes) != 0) return kAtLeast;
  for (const auto& [bits_per_second, speed] : kSpeeds) {
    if (speed == ::cfgetospeed(&modes)) {
      return std::max(kAtLeast, std::chrono::milliseconds(10'240'000 / bits_per_second));
    }
  }
  return kAtLeast;
}

struct SerialLine::State {
  int fd = -1;
  bool modem_lines = false;
  bool lost = false;
  std::chrono::milliseconds stall_limit{};
  std::array<unsigned char, 4096> buffer{};  // what a pty gives one read at most
  std::size_t at = 0, filled = 0;
  // The carrier as last looked at. While bytes of one read are still being taken, that
  // look stands: a flood then costs one look per read, not one per byte.
  bool looked = false, carrier_seen = false;
};

SerialLine::SerialLine(std::string_view device_text, const std::string& root,
                       std::optional<std::chrono::milliseconds> stall_limit)
    : state_(std::make_unique<State>()) {
  const LineSettings settings = parse_device_text(device_text);
  const std::string path = device_path(settings.port, root);
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw IoError{errno};
  try {
    if (!::isatty(fd)) throw IoError{ENOTTY};
    configure(fd, settings);
  } catch (const IoError&) {
    ::close(fd);
    throw;
  }
  state_->fd = fd;
  int lines = 0;
  state_->modem_lines = ::ioctl(fd, TIOCMGET, &lines) == 0;
  if (state_->modem_lines) {
    const int raise = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &raise);
  }
  state_->stall_limit = stall_limit ? *stall_limit : stall_limit_of(fd);
}

SerialLine::~SerialLine() {
  if (state_->fd < 0) return;
  // Output a lost caller will never read would only hold up the close.
  if (state_->lost) ::tcflush(state_->fd, TCOFLUSH);
  if (state_->modem_lines) {
    const int dtr = TIOCM_DTR;
    ::ioctl(state_->fd, TIOCMBIS, &dtr);
  }
  ::close(state_->fd);
}

void SerialLine::write(std::string_view bytes, int wake_fd) {
  State& line = *state_;
  if (!line.lost && !write_fully(line.fd, bytes, wake_fd, line.stall_limit, false)) {
    line.lost = true;
  }
}

std::optional<std::uint8_t> SerialLine::read_byte() {
  State& line = *state_;
  if (line.at < line.filled) return line.buffer[line.at++];
  if (line.lost) return std::nullopt;
  ssize_t got;
  do got = ::read(line.fd, line.buffer.data(), line.buffer.size());
  while (got < 0 && errno == EINTR);
  if (got > 0) {
    line.filled = static_cast<std::size_t>(got);
    line.at = 1;
    return line.buffer[0];
  }
  if (got == 0 || errno != EAGAIN) line.lost = true;  // end of file, EIO: hung up
  return std::nullopt;
}

bool SerialLine::byte_ready() const {
  return state_->at < state_->filled;
}

bool SerialLine::carrier() {
  State& line = *state_;
  if (line.lost) return false;
  if (line.at < line.filled && line.looked) return line.carrier_seen;
  line.looked = true;
  line.carrier_seen = look_at_carrier();
  return line.carrier_seen;
}

bool SerialLine::look_at_carrier() {
  State& line = *state_;
  pollfd status{line.fd, 0, 0};
  if (::poll(&status, 1, 0) > 0 && (status.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    line.lost = true;
    return false;
  }
  if (!line.modem_lines) return true;  // a pty: present until the far side hangs up
  int lines = 0;
  if (::ioctl(line.fd, TIOCMGET, &lines) != 0) {
    line.lost = true;
    return false;
  }
  return (lines & TIOCM_CD) != 0;
}

int SerialLine::descriptor() const {
  return state_->lost ? -1 : state_->fd;
}

bool SerialLine::has_modem_lines() const {
  return state_->modem_lines;
}

}  // namespace craps::posix
