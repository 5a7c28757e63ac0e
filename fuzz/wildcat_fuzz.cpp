// Any bytes as a WILDCAT drop file: only an unlisted speed code may fail.
#include "fuzz/drop_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  craps::fuzz::fuzz_drop_file("WILDCAT", data, size, {craps::FailureCode::kNoMatchingCase});
  return 0;
}
