// The program's name and version: what the status bar, --version, door.ERR, the league's
// messages and the Debian package (CMake reads the version from here) show.
#pragma once

#include <string>
#include <string_view>

namespace craps {

inline constexpr std::string_view kProgramName = "Stoopside Craps";
inline constexpr std::string_view kProgramVersion = "2.1";

// "Stoopside Craps 2.1", as the status bar and --version show it.
inline std::string name_and_version() {
  return std::string(kProgramName) + " " + std::string(kProgramVersion);
}

}  // namespace craps
