// The player file and the bulletin files as a test sees them: records built by hand from
// their fields, and files found in the fake's folder regardless of letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_platform.h"

namespace craps::testing {

inline constexpr std::string_view kNoReserved{"\0\0\0\0", 4};

// A record as the file holds it: name, date and money padded with blanks to 30, 10 and 15.
std::string stored_record(std::string_view name, std::string_view date, std::string_view money,
                          std::string_view reserved = kNoReserved);

// The bytes of the folder's one file named `name` regardless of letter case.
std::optional<std::string> file_named(const FakePlatform& world, std::string_view name);

// Every entry of the fake's folder, sorted.
std::vector<std::string> folder_entries(const FakePlatform& world);

}  // namespace craps::testing
