// The one failure handler: every failure after start-up step 5 ends here, is shown to the
// sysop and the caller, appended to door.ERR and closes the door.
#pragma once

#include <string>

#include "door/visit.h"

namespace craps {

enum class FailureCode : int {
  kNoMatchingCase = 39,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kDeviceIo = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
};

// A failure the door raises itself (not from a file or device operation), with what its
// code alone does not tell the sysop, if anything.
struct DoorFailure {
  FailureCode code;
  std::string reason{};
};

[[noreturn]] void fail(FailureCode code, std::string reason = {});

// The code a platform error number stands for.
FailureCode failure_code_for(int error_number);

// Shows the failure's message, logs it and closes the door. Never returns; a failure
// while it runs skips the step that failed.
[[noreturn]] void handle_failure(Visit& visit, FailureCode code);
[[noreturn]] void append_error_log(Visit& visit, FailureCode code);
// Only the door.ERR line, for a failure after the visit has ended; marks the visit failed.
void log_failure(Visit& visit, FailureCode code);

// The door.ERR line for a failure at the given time, without its CR LF.
std::string error_log_line(FailureCode code, const LocalTime& when);

}  // namespace craps
