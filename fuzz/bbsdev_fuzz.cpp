// Any bytes as BBSDEV.DRP: the reader either names a line at fault and why, or gives a
// caller whose every value keeps the format's rules; the same file with LF alone for each
// CR LF reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/bbsdev_format.h"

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
  const auto again = parse_bbsdev(lf);
  if (std::holds_alternative<BbsdevDrop>(result)) {
    require(std::holds_alternative<BbsdevDrop>(again));
    require(std::get<BbsdevDrop>(again).user_key == std::get<BbsdevDrop>(result).user_key);
  } else if (lf.size() <= kMaxBbsdevBytes) {
    require(std::holds_alternative<BbsdevFault>(again));
  }
  return 0;
}
