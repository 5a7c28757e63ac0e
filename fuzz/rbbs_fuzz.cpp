// Any bytes as an RBBS drop file: only a file of fewer than twelve lines may fail.
#include "fuzz/drop_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  craps::fuzz::fuzz_drop_file("RBBS", data, size, {craps::FailureCode::kInputPastEnd});
  return 0;
}
