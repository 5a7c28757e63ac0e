// The failure codes, and the door.ERR line a failure leaves. The one failure handler that
// shows a failure and closes the door is door/failure_handler.h.
#pragma once

#include <string>
#include <string_view>

#include "common/local_time.h"
#include "visit/failure_code.h"
#include "visit/visit.h"

namespace craps {

// What a failure code says, one row a code (visit/failure.cpp). Where the screen and
// standard error spell a failure differently, each keeps its own words.
struct FailureText {
  FailureCode code;
  std::string_view screen;  // shown to the sysop and the caller; empty: nothing is shown
  std::string_view reason;  // standard error's once the door has ended
  // What --check names a failure by that has no detail and nothing on the screen; empty:
  // the reason.
  std::string_view check = {};
};

const FailureText& failure_text(FailureCode code);

// A failure the door raises itself (not from a file or device operation). The detail,
// when there is one, is shown in place of the code's own message. What it is about, a
// file and where there is one the line ("door32.sys line 1"), heads the reason that
// standard error and the log give, so that the sysop knows which file to look at.
struct DoorFailure {
  FailureCode code;
  std::string detail = {};
  std::string about = {};
};

[[noreturn]] void fail(FailureCode code, std::string detail = {}, std::string about = {});

// A line of a file, as a failure names what it is about.
std::string file_line(std::string_view path, int line);

// The code a platform error number stands for.
FailureCode failure_code_for(int error_number);

// A file or device error as the failure it is: its code, about the file it names.
DoorFailure failure_from(const IoError& error);

// Only the door.ERR line, for a failure after the visit has ended; marks the visit failed
// and notes what it was about for the log. A log that cannot be written is passed over.
// The reason is said on standard error once the door has ended: the detail when there is
// one, else the code's reason.
void log_failure(Visit& visit, const DoorFailure& failure);

// What standard error says of a failure once the door has ended, after "craps: ": what it
// is about, its reason and code, and whether door.ERR has it:
// "nosuch.cfg: File not found (error 53, in door.ERR)".
std::string failure_report(const DoorFailure& failure, bool logged);

// The door.ERR line for a failure at the given time, without its CR LF.
std::string error_log_line(FailureCode code, const LocalTime& when);

}  // namespace craps
