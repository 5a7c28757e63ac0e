// The one failure handler: every failure after start-up step 5 ends here, is shown to the
// sysop and the caller, appended to door.ERR and closes the door.
#pragma once

#include <string_view>

#include "visit/failure.h"
#include "visit/visit.h"

namespace craps {

// Shows the failure's message, logs it and closes the door. Never returns; a failure
// while it runs skips the step that failed.
[[noreturn]] void handle_failure(Visit& visit, const DoorFailure& failure);
// What the sysop is told of a failure: its detail, else the code's message (maybe empty).
std::string_view failure_message(FailureCode code, std::string_view detail = {});
[[noreturn]] void append_error_log(Visit& visit, const DoorFailure& failure);

}  // namespace craps
