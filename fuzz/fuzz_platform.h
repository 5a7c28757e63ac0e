// A world for fuzz targets, kept in memory so that a million inputs run in minutes: files
// in a map (names matched regardless of letter case) in a quiet platform.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/quiet_platform.h"

namespace craps::fuzz {

class MemoryFiles final : public Files {
 public:
  void put(std::string_view name, std::string_view bytes);

  int open(std::string_view path, FileMode mode) override;
  std::size_t read_at(int handle, std::uint64_t offset, std::span<char> into) override;
  void write_at(int handle, std::uint64_t offset, std::string_view bytes) override;
  void append(int handle, std::string_view bytes) override;
  std::uint64_t size(int handle) override;
  void sync(int) override {}
  void truncate(int handle, std::uint64_t size) override;
  void close(int handle) noexcept override;
  void lock(int, std::chrono::milliseconds) override {}
  bool exists(std::string_view path) override;
  void remove(std::string_view path) override;
  void rename(std::string_view from, std::string_view to) override;
  // Every file, in upper case: there is one folder.
  std::vector<std::string> list(std::string_view folder) override;
  // Told apart, never guessed: nothing in a fuzz run plants files.
  std::string unguessable_name() override { return std::to_string(++names_); }

 private:
  int names_ = 0;
  std::string& contents(int handle);
  std::map<std::string, std::string> files_;      // by upper-case name, so any spelling finds them
  std::vector<std::optional<std::string>> open_;  // handle -> upper-case name while open
};

class FuzzPlatform final : public testing::QuietPlatform {
 public:
  MemoryFiles memory;
  Files& files() override { return memory; }
};

}  // namespace craps::fuzz
