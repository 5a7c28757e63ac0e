// The failure codes and their log, door.ERR.
#include "visit/failure.h"

#include <cerrno>
#include <utility>

#include "common/clock.h"
#include "common/number_text.h"
#include "common/sysop_text.h"
#include "common/version.h"
#include "platform/files.h"

namespace craps {

namespace {

using Code = FailureCode;

// Rows are found by code, not by position, so their order is free. A new code needs a row here, or
// its reason becomes the bare "failure".
constexpr FailureText kFailureTexts[] = {
    {Code::kNoMatchingCase, "", "a value in the drop file that the door does not know",
     "a drop-file value the door does not know"},
    {Code::kBadFileNumber, "BAD FILE NAME OR NUMBER", "Bad file name or number"},
    {Code::kFileNotFound, "File not found", "File not found"},
    {Code::kDeviceIo, "", "Device I/O error"},
    {Code::kDiskFull, "", "Disk full"},
    {Code::kInputPastEnd, "", "Input past end of file",
     "the drop file ends before the lines the door reads"},
    {Code::kBadFileName, "Bad file name specified", "Bad file name"},
    {Code::kTooManyFiles, "Too many open files", "Too many open files"},
    {Code::kDeviceUnavailable, "", "Device unavailable"},
    {Code::kPermissionDenied, "Permission denied", "Permission denied"},
};

}  // namespace

const FailureText& failure_text(FailureCode code) {
  for (const FailureText& row : kFailureTexts) {
    if (row.code == code) return row;
  }
  // Static, because the function returns a reference. Its code is zero, which no enumerator has,
  // so a caller should keep the code it asked with rather than read it from the row.
  static constexpr FailureText kUnknown{{}, "", "failure"};
  return kUnknown;
}

void fail(FailureCode code, std::string detail, std::string about) {
  throw DoorFailure{code, std::move(detail), std::move(about)};
}

std::string file_line(std::string_view path, int line) {
  return std::string(path) + " line " + std::to_string(line);
}

// An error number with no case of its own, EIO among them, falls through to kDeviceIo; ENOSPC
// gives 61 and EACCES 70. EWOULDBLOCK shares EAGAIN's value on Linux, so a separate case for it
// would not compile there.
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
    case EMLINK:
      return FailureCode::kBadFileName;
    case EBADF:
      return FailureCode::kBadFileNumber;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FailureCode::kDiskFull;
    case EMFILE:
    case ENFILE:
      return FailureCode::kTooManyFiles;
    case ENXIO:
    case ENODEV:
    case EBUSY:
      return FailureCode::kDeviceUnavailable;
    default:
      return FailureCode::kDeviceIo;
  }
}

std::string error_log_line(FailureCode code, const LocalTime& when) {
  return std::string(kProgramName) + " ERROR" + format_number(static_cast<float>(code)) + " " +
         "at line" + format_number(0) + " " + "on " + date_text(when) + " at " + time_text(when);
}

// The detail stays empty, so the report falls back on the reason in the table.
DoorFailure failure_from(const IoError& error) {
  return {failure_code_for(error.error_number), {}, error.path};
}

void log_failure(Visit& visit, const DoorFailure& failure) {
  const FailureCode code = failure.code;
  // Set before the log is tried: exit_door takes exit code 1 from this field, and the host must
  // learn of the failure even when door.ERR cannot be written.
  visit.failure = code;
  visit.failure_about = failure.about;
  bool logged = false;
  try {
    File log(visit.platform.files(), "door.ERR", FileMode::kAppend);
    log.append(error_log_line(code, visit.platform.now()) + "\r\n");
    // Reached only when both the open and the append went through. Either kind of exception is
    // swallowed, since a second failure here would replace the one being reported.
    logged = true;
  } catch (const IoError&) {
  } catch (const DoorFailure&) {
  }
  // The console's message goes with the screen when the door ends; this stays.
  visit.failure_said = failure_report(failure, logged);
  visit.platform.say_at_exit("craps: " + visit.failure_said);
}

std::string failure_report(const DoorFailure& failure, bool logged) {
  // A path comes from outside (the command line, a drop file): no control byte in it acts.
  const std::string about = failure.about.empty() ? "" : shown_to_sysop(failure.about) + ": ";
  // The view points into the table or into the caller's failure, both of which outlive its use
  // below. With no detail, code 53 about "a.cfg" and no log, the result is "a.cfg: File not found
  // (error 53; door.ERR could not be written)".
  const std::string_view reason =
      failure.detail.empty() ? failure_text(failure.code).reason : failure.detail;
  return about + std::string(reason) + " (error " + std::to_string(static_cast<int>(failure.code)) +
         (logged ? ", in door.ERR)" : "; door.ERR could not be written)");
}

}  // namespace craps
