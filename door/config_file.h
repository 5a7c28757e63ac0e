// The door's configuration file: eight lines, each taken whole (blanks, commas and quotes
// are ordinary characters); lines 2 and 3 are read and not used, anything after line 8 is
// ignored. Start-up and the sysop's commands both read it here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace craps {

struct DoorConfig {
  std::string bbs_name;             // line 1
  std::string drop_file_path;       // line 4
  std::string bbs_type;             // line 5: the drop file's type
  std::string plain_bulletin_path;  // line 6
  std::string ansi_bulletin_path;   // line 7
  std::string port_speed;           // line 8: a fixed speed, or NO for the caller's
};

// A line longer than this keeps its first part; no sane path or name is longer, and memory
// stays bounded whatever the file holds.
inline constexpr std::size_t kMaxConfigLine = 4096;

// The bulletins of local play, and of a sysop's command given LOCAL in place of CONFIG.
inline constexpr std::string_view kLocalAnsiBulletin = "CRAPS.SCR";
inline constexpr std::string_view kLocalPlainBulletin = "CRAPS.BBS";

// The file's fields; nothing when it has fewer than eight lines. One that cannot be opened
// or read throws its IoError.
std::optional<DoorConfig> read_config(Files& files, std::string_view path);

}  // namespace craps
