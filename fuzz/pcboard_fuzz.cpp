// Any bytes as a PCBOARD drop file: a file shorter than its record and an unlisted speed
// are the only failures.
#include "fuzz/drop_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  craps::fuzz::fuzz_drop_file(
      "PCBOARD", data, size,
      {craps::FailureCode::kNoMatchingCase, craps::FailureCode::kInputPastEnd});
  return 0;
}
