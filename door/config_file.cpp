// Reading the configuration file's eight lines into their fields.
#include "door/config_file.h"

#include <array>
#include <utility>

namespace craps {

// Stops after the eighth line, so the length of the rest of the file costs nothing.
std::optional<DoorConfig> read_config(Files& files, std::string_view path) {
  std::array<std::string, 8> lines;
  File file(files, path, FileMode::kReadLinked);
  LineReader reader(file, kMaxConfigLine);
  for (std::string& line : lines) {
    auto next = reader.next();
    if (!next) return std::nullopt;
    line = std::move(*next);
  }
  return DoorConfig{.bbs_name = std::move(lines[0]),
                    .drop_file_path = std::move(lines[3]),
                    .bbs_type = std::move(lines[4]),
                    .plain_bulletin_path = std::move(lines[5]),
                    .ansi_bulletin_path = std::move(lines[6]),
                    .port_speed = std::move(lines[7])};
}

}  // namespace craps
