// The failure codes a visit can end with; what each says is visit/failure.h.
#pragma once

namespace craps {

enum class FailureCode : int {
  kNoMatchingCase = 39,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kDeviceIo = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
};

}  // namespace craps
