// Any bytes as BBSDEV.DRP: the reader either names a line at fault and why, or gives a
// caller whose every value keeps the format's rules; the same file with LF alone for each
// CR LF reads the same. Read into a visit, as start-up reads it, the file either fails with
// code 39 (or 52 for a descriptor that is not what it claims) and takes over nothing, or
// takes over exactly the line it names, and never sends a byte.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "door/bbsdev_format.h"
#include "door/drop_files.h"
#include "fuzz/fuzz_platform.h"
#include "visit/failure.h"

namespace {

using namespace craps;

void require(bool promise) {
  if (!promise) std::abort();
}

bool printable_text(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return false;
  }
  return true;
}

// The same file with each CR LF as LF alone.
std::string lf_only(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

// Descriptor 5 is a connected socket and 7 a serial line; standard input and output are
// a stream; nothing else is open.
class HostPlatform final : public testing::QuietPlatform {
 public:
  fuzz::MemoryFiles memory;
  std::vector<std::pair<int, LineKind>> adopted;
  bool written = false;
  int releases = 0;

  void open_serial(std::string_view) override { std::abort(); }  // BBSDEV names no port
  void release_console() override { ++releases; }
  void adopt_line(int input_fd, int output_fd, LineKind kind) override {
    const bool fits = (input_fd == 5 && output_fd == 5 && kind == LineKind::kTelnet) ||
                      (input_fd == 7 && output_fd == 7 && kind == LineKind::kSerialDescriptor) ||
                      (input_fd == 0 && output_fd == 1 && kind == LineKind::kStream);
    if (!fits) throw IoError{EBADF};
    adopted.emplace_back(input_fd, kind);
    line_open_ = true;
  }
  void write_line(std::string_view) override { written = true; }
  Files& files() override { return memory; }
};

void read_into_a_visit(std::string_view input, bool parsed) {
  HostPlatform platform;
  SeededRandom random;
  Visit visit(platform, random);
  visit.caller.bbs_type = "BBSDEV";
  visit.caller.drop_file_path = "BBSDEV.DRP";
  visit.caller.port_speed = "NO";
  platform.memory.put("BBSDEV.DRP", input);
  bool failed = false;
  try {
    read_drop_file(visit);
  } catch (const DoorFailure& failure) {
    failed = true;
    // A caller at the console with no console to play on fails at once.
    const bool no_console = failure.code == FailureCode::kDeviceUnavailable &&
                            visit.caller.local_mode == 1 && !platform.has_console();
    require(no_console || failure.code == FailureCode::kNoMatchingCase ||
            failure.code == FailureCode::kBadFileNumber);
    require(failure.code == FailureCode::kBadFileNumber || !failure.detail.empty());
  }
  require(!platform.written);
  if (!parsed) require(failed && platform.adopted.empty() && platform.releases == 0);
  if (failed) {
    require(platform.adopted.empty());
    return;
  }
  const CallerInfo& caller = visit.caller;
  require(!caller.caller_name.empty() && !caller.user_key.empty() && !caller.bbs_name.empty());
  require(caller.caller_name.size() <= kMaxBbsdevLineLength);
  require(caller.ansi_graphics == 0 || caller.ansi_graphics == 1);
  require((caller.ansi_graphics == 1) == !visit.terminal.ansi.bold.empty());
  require(caller.drop_charset.has_value());
  if (caller.local_mode == 1) {
    require(platform.adopted.empty() && caller.connect_speed == "Local");
  } else {
    require(platform.adopted.size() == 1 && caller.line_feed_after_cr == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto result = parse_bbsdev(input);
  if (const auto* fault = std::get_if<BbsdevFault>(&result)) {
    require(fault->line >= 0 && fault->line <= kBbsdevLines + 1 + static_cast<int>(size));
    require(!fault->reason.empty() && printable_text(bbsdev_fault_text(*fault)));
  } else {
    const BbsdevDrop& drop = std::get<BbsdevDrop>(result);
    const bool takes_descriptor =
        drop.comm == BbsdevComm::kSocket || drop.comm == BbsdevComm::kSerial;
    require(takes_descriptor ? drop.descriptor >= 0 : drop.descriptor == -1);
    require(!drop.alias.empty() && !drop.user_key.empty() && !drop.encoding.empty() &&
            !drop.board_name.empty());
    require(printable_text(drop.alias) && printable_text(drop.user_key) &&
            printable_text(drop.board_name));
    require(drop.width >= 1 && drop.width <= 65535 && drop.height >= 1 && drop.height <= 65535);
    require(drop.node >= 0);
  }
  // A file without a bare CR reads the same with LF line ends.
  const std::string lf = lf_only(input);
  if (lf.find('\r') == std::string::npos) {
    const auto again = parse_bbsdev(lf);
    if (std::holds_alternative<BbsdevDrop>(result)) {
      require(std::holds_alternative<BbsdevDrop>(again));
      require(std::get<BbsdevDrop>(again).user_key == std::get<BbsdevDrop>(result).user_key);
    } else if (lf.size() <= kMaxBbsdevBytes) {
      require(std::holds_alternative<BbsdevFault>(again));
    }
  }
  read_into_a_visit(input, std::holds_alternative<BbsdevDrop>(result));
  return 0;
}
