// Any bytes as a DOOR.SYS drop file: missing lines count as empty, so nothing may fail.
#include "fuzz/drop_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  craps::fuzz::fuzz_drop_file("DOOR.SYS", data, size, {});
  return 0;
}
