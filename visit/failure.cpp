// The failure codes and their log, door.ERR.
#include "visit/failure.h"

#include <cerrno>
#include <utility>

#include "common/clock.h"
#include "common/number_text.h"
#include "common/version.h"
#include "platform/files.h"

namespace craps {

void fail(FailureCode code, std::string detail) {
  throw DoorFailure{code, std::move(detail)};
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

void log_failure(Visit& visit, FailureCode code) {
  visit.failed = true;
  try {
    File log(visit.platform.files(), "door.ERR", FileMode::kAppend);
    log.append(error_log_line(code, visit.platform.now()) + "\r\n");
  } catch (const IoError&) {
  } catch (const DoorFailure&) {
  }
}

}  // namespace craps
