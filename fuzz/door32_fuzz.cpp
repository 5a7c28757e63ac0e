// Any bytes as a DOOR32.SYS drop file, with or without a line named on the command line:
// the reader fails with one of its own codes and takes over nothing, or it takes over
// exactly the descriptor the file names, and only when that descriptor is of the kind its
// comm type says; a console caller or a command-line line takes over nothing.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/random.h"
#include "door/drop_files.h"
#include "fuzz/fuzz_platform.h"
#include "terminal/terminal.h"
#include "visit/failure.h"

namespace {

using namespace craps;

// Descriptor 5 is a connected socket and 7 a serial line; nothing else is open.
constexpr int kSocket = 5;
constexpr int kSerial = 7;

void require(bool promise) {
  if (!promise) std::abort();
}

class HostPlatform final : public testing::QuietPlatform {
 public:
  fuzz::MemoryFiles memory;
  std::vector<std::pair<int, LineKind>> adopted;
  bool written = false;

  void open_serial(std::string_view) override { std::abort(); }  // DOOR32 names no port
  void adopt_line(int input_fd, int output_fd, LineKind kind) override {
    require(input_fd == output_fd);
    const bool fits = (input_fd == kSocket && kind == LineKind::kTelnet) ||
                      (input_fd == kSerial && kind == LineKind::kSerialDescriptor);
    if (!fits) throw IoError{input_fd == kSocket || input_fd == kSerial ? ENOTSOCK : EBADF};
    adopted.emplace_back(input_fd, kind);
    line_open_ = true;
  }
  void write_line(std::string_view) override { written = true; }
  Files& files() override { return memory; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bool host_line = false;
  if (!input.empty()) {
    host_line = (input.front() & 1) != 0;
    input.remove_prefix(1);
  }
  HostPlatform platform;
  SeededRandom random;
  Visit visit(platform, random);
  visit.caller.bbs_type = "door32";
  visit.caller.drop_file_path = "DOOR32.SYS";
  visit.caller.port_speed = "NO";
  if (host_line) visit.caller.host_line = {HostLine::Kind::kSocket, 3};
  platform.memory.put("DOOR32.SYS", input);

  bool failed = false;
  try {
    read_drop_file(visit);
  } catch (const DoorFailure& failure) {
    failed = true;
    // A console caller without a console to play on fails at once, before any line.
    const bool no_console = failure.code == FailureCode::kDeviceUnavailable && !host_line &&
                            visit.caller.local_mode == 1 && !platform.has_console();
    require(no_console || failure.code == FailureCode::kInputPastEnd ||
            failure.code == FailureCode::kNoMatchingCase ||
            failure.code == FailureCode::kBadFileNumber);
  }
  const CallerInfo& caller = visit.caller;
  require(!platform.written);
  if (failed) {
    require(platform.adopted.empty());
    return 0;
  }
  require(caller.ansi_graphics == 0 || caller.ansi_graphics == 1);
  require((caller.ansi_graphics == 1) == !visit.terminal.ansi.bold.empty());
  require(caller.caller_name.size() <= kMaxDropLineLength);
  require(caller.minutes_left.size() <= kMaxDropLineLength);
  require(caller.connect_speed.size() <= kMaxDropLineLength);
  if (caller.local_mode == 1) {
    require(!host_line && caller.connect_speed == "Local" && platform.adopted.empty());
  } else {
    require(caller.local_mode == 0 && caller.line_feed_after_cr == 1);
    require(platform.adopted.size() == (host_line ? 0u : 1u));
  }
  return 0;
}
