// BBSDEV.DRP, the drop file of the hosts that tell a door the caller's encoding, screen
// size, a stable user key and an absolute logoff time: the sixth drop-file type, chosen by
// configuration line 5 "BBSDEV" in any letter case. Reading it is pure: the file's bytes
// in, every value checked, and either the whole caller or the first line at fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/charset.h"

namespace craps {

// The lines every file of major version 1 has; a later minor version may add more.
inline constexpr int kBbsdevLines = 19;
// Where a host announces the file; set and not empty, it wins over configuration line 4.
inline constexpr std::string_view kBbsdevPathVariable = "BBSDEV_DRP";
// The file is small; anything longer is not one, and memory stays bounded.
inline constexpr std::size_t kMaxBbsdevBytes = 65536;
inline constexpr std::size_t kMaxBbsdevLineLength = 4096;

// The caller's line as line 2 and 3 give it.
enum class BbsdevComm { kLocal, kStdio, kSocket, kSerial };

// The values of one file, as written (texts UTF-8); only what the door uses is named.
struct BbsdevDrop {
  int minor_version = 0;
  BbsdevComm comm = BbsdevComm::kLocal;
  int descriptor = -1;   // for kSocket and kSerial; 0 is a real descriptor
  std::string alias;     // line 4
  std::string user_key;  // line 5: opaque, compared byte for byte, never shown
  int width = 80, height = 25;
  bool ansi = false;
  std::optional<std::int64_t> logoff;  // line 11: seconds since 1970-01-01 UTC, or none
  std::string encoding;                // line 12, an IANA name as written
  std::string board_name;              // line 15
  int node = 0;
  bool local_display = true;  // line 19
};

// The first line that breaks the format, and why, in words that never quote the line (it
// may be the user key).
struct BbsdevFault {
  int line = 0;
  std::string reason;
};

std::variant<BbsdevDrop, BbsdevFault> parse_bbsdev(std::string_view bytes);

// What a fault says to the sysop: "BBSDEV.DRP line 4: the alias is empty".
std::string bbsdev_fault_text(const BbsdevFault& fault);

// The caller's charset for line 12's encoding, compared regardless of letter case:
// IBM437, CP437 and 437 are code page 437, UTF-8 is UTF-8, anything else plain ASCII.
Charset charset_for_encoding(std::string_view encoding);

// Seconds since 1970 UTC as line 11 writes them: YYYY-MM-DDTHH:MM:SSZ.
std::string utc_text(std::int64_t seconds);

// Whole minutes from `now` to the logoff time, rounded down; none when it has come already.
std::optional<std::int64_t> minutes_until(std::int64_t logoff, std::int64_t now);

}  // namespace craps
