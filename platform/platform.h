// The one seam between the door and the world: the sysop's console and keyboard, the
// caller's line, the clock, files and the shell. PosixPlatform is the real one; tests
// put a scripted fake in its place and run whole visits in-process.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "platform/files.h"

namespace craps {

// A key from the sysop's keyboard, as a PC BIOS gives it: a character, or 0 and a scan
// code for keys without one.
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
  bool is_extended() const { return code == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

inline constexpr std::uint8_t kScanAltD = 32;
inline constexpr std::uint8_t kScanF7 = 0x41;
inline constexpr std::uint8_t kScanF10 = 0x44;
inline constexpr Key kKeyF7{0, kScanF7};
inline constexpr Key kKeyF10{0, kScanF10};
inline constexpr Key kKeyAltD{0, kScanAltD};

// What runs over a descriptor that the host hands the door as the caller's line.
enum class LineKind {
  kStream,            // plain bytes both ways: standard input and output as the host gives them
  kTelnet,            // a connected socket speaking telnet
  kSerialDescriptor,  // an open serial line: a terminal
};

// Everything the door does to the world goes through one of these.
class Platform {
 public:
  virtual ~Platform() = default;

  // The sysop's console. Without one (the BBS gave the door no terminal) output goes
  // nowhere and no key ever arrives.
  virtual bool has_console() = 0;
  virtual int console_rows() = 0;   // 24 or 25 (at least 24)
  virtual bool console_utf8() = 0;  // show CP437 as UTF-8, else as ASCII look-alikes
  virtual void write_console(std::string_view bytes) = 0;  // ECMA-48, already encoded
  virtual std::optional<Key> read_key() = 0;               // never blocks
  virtual void run_shell() = 0;  // the user's shell, interactive, until it exits
  // Lets go of the sysop's console for the rest of the run, the terminal handed back as
  // it was found: the door goes on headless, and the terminal may become the caller's.
  virtual void release_console() {}
  // Whether a visit started now, wanting the console, would have it: the test a visit
  // makes (a terminal on standard input and output, its lock free), made without taking
  // the terminal or changing its modes.
  virtual bool probe_console() { return false; }

  // The caller's line. Writes to a line that is not open go nowhere.
  virtual void open_serial(std::string_view device_text) = 0;  // throws IoError
  // Takes over descriptors the host opened as the caller's line. One that is not open, or
  // not a socket for kTelnet or not a terminal for kSerialDescriptor, throws IoError
  // (EBADF, ENOTSOCK, ENOTTY) before anything is written to it. A platform that cannot
  // take over descriptors refuses them all.
  virtual void adopt_line(int input_fd, int output_fd, LineKind kind) {
    (void)input_fd, (void)output_fd, (void)kind;
    throw IoError{EBADF};
  }
  // Whether adopt_line or open_serial would take the line now, without taking it or
  // sending it anything: 0, or the error number the call would throw. `with_console`: as
  // for a visit that has the sysop's console, whose own terminal is never the line.
  virtual int probe_line(int input_fd, int output_fd, LineKind kind, bool with_console) {
    (void)input_fd, (void)output_fd, (void)kind, (void)with_console;
    return EBADF;
  }
  virtual int probe_serial(std::string_view device_text) {
    (void)device_text;
    return ENODEV;
  }
  // Whether the descriptor is open in the door and a socket; looked at, never touched.
  virtual bool holds_socket(int fd) {
    (void)fd;
    return false;
  }
  virtual bool line_open() = 0;
  virtual void write_line(std::string_view bytes) = 0;
  virtual std::optional<std::uint8_t> read_line_byte() = 0;  // never blocks
  virtual bool carrier_detected() = 0;
  // DTR stays raised so the modem keeps the call. A host that stops reading when the door
  // ends is given the time to read the last screen first, unless the caller is gone.
  virtual void close_line() = 0;
  // Closes every descriptor the door was started with above standard error that is not
  // the caller's line; called once the line is settled. Until then they are kept from
  // every program the door starts.
  virtual void close_inherited_descriptors() {}

  // A hang-up or termination signal reached the door: it must end as if the carrier dropped.
  virtual bool hangup_signalled() = 0;

  // Sleeps until a key or a caller byte may be waiting, or at most the given time.
  virtual void wait_for_input(std::chrono::milliseconds at_most) = 0;
  // Lets time pass with nothing served (the door's busy pause).
  virtual void pause(std::chrono::microseconds length) = 0;
  virtual LocalTime now() = 0;
  // Bytes no one can guess, for a secret key; throws IoError when there is no such source.
  virtual void secret_random(std::span<unsigned char> into) {
    (void)into;
    throw IoError{ENOSYS};
  }
  // The same moment as seconds since 1970-01-01 UTC. A platform without a time zone takes
  // its local time for UTC.
  virtual std::int64_t utc_seconds() { return seconds_since_1970(now()); }
  // A variable of the environment the host started the door with, if it is set.
  virtual std::optional<std::string> environment(std::string_view name) {
    (void)name;
    return std::nullopt;
  }

  virtual Files& files() = 0;

  // A line for the sysop that must outlast the door's screen (why the door failed): said on
  // standard error once the terminal has been given back, or, with no terminal taken, as
  // the caller's line closes. A platform with no such place drops it.
  virtual void say_at_exit(std::string_view line) { (void)line; }
  // Bytes for standard error now (the log, when the sysop sends it there).
  virtual void write_standard_error(std::string_view bytes) { (void)bytes; }
  // Standard error is the caller's line (one terminal, socket or pipe with it, or what a
  // host passes on with it): from then on nothing is said or written there.
  virtual bool standard_error_reaches_caller() { return false; }
};

}  // namespace craps
