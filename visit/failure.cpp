// The failure codes and their log, door.ERR.
#include "visit/failure.h"

#include <cerrno>
#include <utility>

#include "common/clock.h"
#include "common/number_text.h"
#include "common/version.h"
#include "platform/files.h"

namespace craps {

namespace {

// What the sysop reads on standard error after the door has ended, for every code.
std::string_view reason_for(FailureCode code) {
  switch (code) {
    case FailureCode::kNoMatchingCase:
      return "a value in the drop file that the door does not know";
    case FailureCode::kBadFileNumber:
      return "Bad file name or number";
    case FailureCode::kFileNotFound:
      return "File not found";
    case FailureCode::kDeviceIo:
      return "Device I/O error";
    case FailureCode::kDiskFull:
      return "Disk full";
    case FailureCode::kInputPastEnd:
      return "Input past end of file";
    case FailureCode::kBadFileName:
      return "Bad file name";
    case FailureCode::kTooManyFiles:
      return "Too many open files";
    case FailureCode::kDeviceUnavailable:
      return "Device unavailable";
    case FailureCode::kPermissionDenied:
      return "Permission denied";
  }
  return "failure";
}

}  // namespace

void fail(FailureCode code, std::string detail, std::string about) {
  throw DoorFailure{code, std::move(detail), std::move(about)};
}

std::string file_line(std::string_view path, int line) {
  return std::string(path) + " line " + std::to_string(line);
}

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

void log_failure(Visit& visit, FailureCode code, std::string_view detail) {
  visit.failed = true;
  visit.ending = Ending::kFailure;
  visit.failure_code = static_cast<int>(code);
  bool logged = false;
  try {
    File log(visit.platform.files(), "door.ERR", FileMode::kAppend);
    log.append(error_log_line(code, visit.platform.now()) + "\r\n");
    logged = true;
  } catch (const IoError&) {
  } catch (const DoorFailure&) {
  }
  // The console's message goes with the screen when the door ends; this stays.
  visit.platform.say_at_exit(failure_report(code, logged, detail));
}

std::string failure_report(FailureCode code, bool logged, std::string_view detail) {
  return "craps: " + std::string(detail.empty() ? reason_for(code) : detail) + " (error " +
         std::to_string(static_cast<int>(code)) +
         (logged ? ", in door.ERR)" : "; door.ERR could not be written)");
}

}  // namespace craps
