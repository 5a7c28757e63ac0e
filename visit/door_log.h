// CRAPS.LOG: one line for each event of every visit and every sysop command, for the
// sysop to read and grep; the door never reads it back.
//
// Each line is appended whole by one write to a file opened for appending, and the file is
// opened afresh for each line, so copies of the door on several nodes never mix inside a
// line and a log rotated away is simply started again.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace craps {

// Where the log goes: a file (CRAPS.LOG in the door's folder unless --log names another),
// standard error (--log -), or nowhere (--no-log).
struct LogTarget {
  enum class Kind { kFile, kStandardError, kNone };
  Kind kind = Kind::kFile;
  std::string path = "CRAPS.LOG";
};

class DoorLog {
 public:
  DoorLog(Platform& platform, LogTarget target) : platform_(platform), target_(std::move(target)) {}

  // One line: the date and time, where it happened (a node, a device, the sysop), then the
  // event. Never fails: a log that cannot be written is said once on standard error when
  // the door ends, and everything else goes on.
  void write(std::string_view where, std::string_view event);

 private:
  Platform& platform_;
  LogTarget target_;
  bool complained_ = false;
};

// A name as the log shows it: control bytes as blanks, trailing blanks gone.
std::string log_name(std::string_view name);

}  // namespace craps
