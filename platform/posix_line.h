// The caller's line inside the POSIX platform, whatever is behind it: a serial port the door
// opened from a device text, or descriptors the host opened for it (standard input and
// output, a socket speaking telnet, a serial line). No POSIX header here.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace craps::posix {

class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // Never throws; a failure, or a signal while the line is full, is a lost carrier.
  virtual void write(std::string_view bytes, int wake_fd) = 0;
  virtual std::optional<std::uint8_t> read_byte() = 0;  // never blocks
  // A byte is read and waiting, or the line has ended: either must be acted on, not slept
  // through.
  virtual bool byte_ready() const = 0;
  virtual bool carrier() = 0;
  // The descriptor to wait on for bytes, or -1 once the line is gone.
  virtual int descriptor() const = 0;
  // The carrier shows only in modem lines, which raise no event: look now and then.
  virtual bool has_modem_lines() const = 0;
  // The door is about to close the line after its last output.
  virtual void finish(int wake_fd) { (void)wake_fd; }
};

// Throws IoError. COMn is the entry named COMn in `root` if there is one, else a ttyS.
std::unique_ptr<CallerLine> open_serial_line(
    std::string_view device_text, const std::string& root,
    std::optional<std::chrono::milliseconds> stall_limit = std::nullopt);

// Takes over descriptors the host opened. Throws IoError before anything is written:
// EBADF for one that is not open, ENOTSOCK (or ENOTCONN) when kTelnet is no connected
// stream socket, ENOTTY when kSerialDescriptor is no terminal, EBUSY for the sysop's own
// terminal while the door has a console there. Descriptors 0 to 2 stay open at the end;
// others are closed. A terminal's modes and every descriptor's flags are put back.
std::unique_ptr<CallerLine> adopt_descriptors(int input_fd, int output_fd, LineKind kind,
                                              bool console_present);

// What adopt_descriptors would throw for these descriptors, as an error number, or 0;
// nothing is taken over, changed or written.
int descriptors_unusable(int input_fd, int output_fd, LineKind kind, bool console_present);
// What opening the serial port of a device text would fail with, or 0, judged without
// opening it: the device must be there, a character device, readable and writable.
int serial_line_unusable(std::string_view device_text, const std::string& root);

// Whether what the door writes on standard error would reach the caller on these
// descriptors: it is the same terminal, socket, pipe or file as either of them, or, for
// standard input and output handed over as a plain stream, a pipe or socket the host may
// pass on to the caller as well.
bool standard_error_on_line(int input_fd, int output_fd, LineKind kind);

// Puts the modes of a taken-over terminal back at once; safe inside a signal handler.
void restore_line_now() noexcept;

}  // namespace craps::posix
