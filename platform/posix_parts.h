// The pieces the POSIX platform is built from, shared between its source files only. No
// POSIX header here: the types behind them stay inside the posix_*.cpp files.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/device_text.h"
#include "platform/platform.h"

namespace craps::posix {

// The sysop's terminal on standard input/output, in raw mode on the alternate screen
// while this lives. Without a terminal it is absent: output goes nowhere, no key comes.
// A terminal another copy of the door holds (its advisory lock) is absent too, and its
// modes are neither read nor changed.
class LocalConsole {
 public:
  explicit LocalConsole(bool wanted);
  ~LocalConsole();
  LocalConsole(const LocalConsole&) = delete;
  LocalConsole& operator=(const LocalConsole&) = delete;

  bool present() const;
  // Hands the terminal back as it was found; from then on there is no console. What the
  // door drew and never wrote out is dropped, so a terminal that turns out to be the
  // caller's sees nothing of the sysop's screen.
  void release();
  int rows() const;
  bool utf8() const;
  // Output is held until flush, or until enough of it has gathered.
  void write(std::string_view bytes);
  void flush();
  std::optional<Key> read_key();
  // The descriptor to wait on for keys, or -1 when none can come.
  int keyboard() const;
  // A key is decoded and waiting, or how soon an unfinished sequence resolves.
  bool key_ready() const;
  std::optional<std::chrono::milliseconds> key_resolves_in() const;
  // A key may have come since the last look: the door wrote, waited, paused or turned
  // to a file.
  void forget_keyboard();
  // The wait woke, with a key waiting on the keyboard or not.
  void woke_for_keyboard(bool key_waiting);
  void run_shell();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Puts a taken terminal back as it was found; safe inside a signal handler.
void restore_console_now() noexcept;

// Whether a LocalConsole made now would be present, found by its own tests without
// taking the terminal: the lock is taken and let go at once.
bool console_available();

// All of `bytes` to the descriptor, written again after a signal; a failure drops the
// rest, as there is no one left to tell. Safe inside a signal handler.
void write_all(int fd, std::string_view bytes) noexcept;

using craps::LineSettings;
using craps::parse_device_text;

// The caller's serial line, opened from a DOS device text such as COM1:2400,N,8,1,CS,DS,CD.
class SerialLine {
 public:
  // Throws IoError. COMn is the entry named COMn in `root` if there is one, else a ttyS.
  // The stall limit, when given, replaces stall_limit_of the opened line.
  SerialLine(std::string_view device_text, const std::string& root,
             std::optional<std::chrono::milliseconds> stall_limit = std::nullopt);
  ~SerialLine();  // DTR stays raised
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  void write(std::string_view bytes, int wake_fd);  // never throws; a failure drops carrier
  std::optional<std::uint8_t> read_byte();
  bool byte_ready() const;
  bool carrier();
  // The descriptor to wait on for bytes, or -1 once the line is gone.
  int descriptor() const;
  bool has_modem_lines() const;

 private:
  bool look_at_carrier();
  struct State;
  std::unique_ptr<State> state_;
};

// Writes all of `bytes` to a non-blocking descriptor (a socket without SIGPIPE). False once
// the line fails, stays full past `stall_limit`, or a signal arrives on `wake_fd` while it
// is full: the caller is gone.
bool write_fully(int fd, std::string_view bytes, int wake_fd, std::chrono::milliseconds stall_limit,
                 bool socket);

// How long a line may stay full before its caller counts as gone: the time 1 KB takes at
// the terminal's output speed, at least 5 s (5 s for what is no terminal).
std::chrono::milliseconds stall_limit_of(int fd);

// The one entry of `folder` named `name` regardless of letter case, the exact spelling
// first; nullopt when there is none.
std::optional<std::string> find_entry(const std::string& folder, std::string_view name);

// Bytes from the system's source of randomness, through libsodium; IoError{ENOSYS} where
// there is none.
void random_bytes(std::span<unsigned char> into);

}  // namespace craps::posix
