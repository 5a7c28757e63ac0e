// The real platform on Linux: the terminal on standard input/output as the sysop's
// console (raw mode, restored on every way out), serial ports through termios, real files
// with real locks, the local clock and the user's shell.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace craps {

struct PosixOptions {
  std::string root = ".";  // folder that relative file names resolve against
  bool console = true;     // false: headless, even when standard input/output is a terminal
  // How long a serial line may stay full before its caller counts as gone, in place of the
  // time the line's speed gives (for tests, that would otherwise wait it out).
  std::optional<std::chrono::milliseconds> serial_stall_limit = std::nullopt;
};

std::unique_ptr<Platform> make_posix_platform(const PosixOptions& options = {});

// Makes `path` the working folder of the whole program, before anything else opens a
// file; gives the reason when it cannot be entered.
std::optional<std::string> enter_folder(const std::string& path);

// Whether standard error would reach a caller on standard input and output handed over as
// a plain stream (--stdio): the same file or terminal as either, or a pipe or socket.
bool standard_error_on_standard_line();

// The real file system, relative names resolved against root (also used by tests).
std::unique_ptr<Files> make_posix_files(const std::string& root);

}  // namespace craps
