// The failure handler and its log, door.ERR.
#include "door/failure.h"

#include <cerrno>
#include <utility>

#include "common/clock.h"
#include "common/number_text.h"
#include "door/leaving.h"
#include "terminal/terminal.h"

namespace craps {

namespace {

// An empty result means the caller is shown no message; the code still reaches the log.
std::string_view message_for(FailureCode code) {
  switch (code) {
    case FailureCode::kFileNotFound:
      return "File not found";
    case FailureCode::kPermissionDenied:
      return "Permission denied";
    case FailureCode::kBadFileNumber:
      return "BAD FILE NAME OR NUMBER";
    case FailureCode::kBadFileName:
      return "Bad file name specified";
    default:
      return {};
  }
}

// Runs one step of the handler; a failure inside it skips that step, so the handler
// still reaches the end of the program.
template <typename Step>
void guarded(Step&& step) {
  // Just these two types are swallowed; another exception, such as std::bad_alloc, passes through.
  try {
    step();
  } catch (const IoError&) {
  } catch (const DoorFailure&) {
  }
}

}  // namespace

void fail(FailureCode code, std::string reason) {
  throw DoorFailure{code, std::move(reason)};
}

// An error number without a case here, 0 included, counts as a device I/O failure.
FailureCode failure_code_for(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return FailureCode::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EAGAIN:
      return FailureCode::kPermissionDenied;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
    case ELOOP:
      return FailureCode::kBadFileName;
    case EBADF:
      return FailureCode::kBadFileNumber;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FailureCode::kDiskFull;
    case ENXIO:
    case ENODEV:
    case EBUSY:
      return FailureCode::kDeviceUnavailable;
    default:
      return FailureCode::kDeviceIo;
  }
}

// The number logged is the enumerator's own value, so renumbering FailureCode changes what the log
// says.
std::string error_log_line(FailureCode code, const LocalTime& when) {
  return std::string(kProgramName) + " ERROR" + format_number(static_cast<float>(code)) + " " +
         "at line" + format_number(0) + " " + "on " + date_text(when) + " at " + time_text(when);
}

// The message goes first because append_error_log ends by closing the door.
void handle_failure(Visit& visit, FailureCode code) {
  const std::string_view message = message_for(code);
  if (!message.empty()) guarded([&] { send_line(visit, message); });
  append_error_log(visit, code);
}

// Each output step has its own guard, so a caller's line that fails at the first still leaves the
// second tried and the log written. Logging comes before close_door, so the entry does not depend
// on how closing goes.
void append_error_log(Visit& visit, FailureCode code) {
  visit.failed = true;
  guarded([&] { visit.console.new_line(); });
  guarded([&] { send_line(visit); });
  log_failure(visit, code);
  close_door(visit);
}

// Sets the flag itself, outside the guard, so a direct call marks the visit as failed even when
// door.ERR cannot be opened or written.
void log_failure(Visit& visit, FailureCode code) {
  visit.failed = true;
  guarded([&] {
    File log(visit.platform.files(), "door.ERR", FileMode::kAppend);
    log.append(error_log_line(code, visit.platform.now()) + "\r\n");
  });
}

}  // namespace craps
