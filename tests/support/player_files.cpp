/*
 * Builds player records byte by byte and looks files up in the fake's folder without regard to
 * letter case. file_named goes through the sorted list from folder_entries, so if two spellings
 * exist, the one that sorts first is read.
 */
#include "support/player_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/text.h"

namespace craps::testing {

namespace fs = std::filesystem;

namespace {

// resize also cuts text longer than the width, which keeps each padded field at its fixed size.
std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string stored_record(std::string_view name, std::string_view date, std::string_view money,
                          std::string_view reserved) {
  return padded(name, 30) + padded(date, 10) + std::string(reserved) + padded(money, 15);
}

std::optional<std::string> file_named(const FakePlatform& world, std::string_view name) {
  for (const std::string& entry : folder_entries(world)) {
    if (upper_case(entry) != upper_case(name)) continue;
    std::ifstream in(world.path(entry), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  return std::nullopt;
}

std::vector<std::string> folder_entries(const FakePlatform& world) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(world.root())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order; sorting makes comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace craps::testing
