// A world for fuzz targets, kept in memory so that a million inputs run in minutes: files
// in a map (names matched regardless of letter case), no console, a caller's line that
// only records the device texts it was opened with, and a clock that stands still.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace craps::fuzz {

class MemoryFiles final : public Files {
 public:
  void put(std::string_view name, std::string_view bytes);

  int open(std::string_view path, FileMode mode) override;
  std::size_t read_at(int handle, std::uint64_t offset, std::span<char> into) override;
  void write_at(int handle, std::uint64_t offset, std::string_view bytes) override;
  void append(int handle, std::string_view bytes) override;
  std::uint64_t size(int handle) override;
  FileIdentity identity(int handle) override;
  void sync(int) override {}
  void close(int handle) noexcept override;
  void lock(int, std::chrono::milliseconds) override {}
  bool exists(std::string_view path) override;
  std::optional<FileIdentity> identity_of(std::string_view path) override;
  void remove(std::string_view path) override;
  void rename(std::string_view from, std::string_view to) override;

 private:
  std::string& contents(int handle);
  std::map<std::string, std::string> files_;      // by upper-case name
  std::vector<std::optional<std::string>> open_;  // handle -> upper-case name while open
};

class FuzzPlatform final : public Platform {
 public:
  MemoryFiles memory;
  std::vector<std::string> opened_devices;

  bool has_console() override { return false; }
  int console_rows() override { return 25; }
  bool console_utf8() override { return true; }
  void write_console(std::string_view) override {}
  std::optional<Key> read_key() override { return std::nullopt; }
  void run_shell() override {}
  void open_serial(std::string_view device_text) override;
  bool line_open() override { return line_open_; }
  void write_line(std::string_view) override {}
  std::optional<std::uint8_t> read_line_byte() override { return std::nullopt; }
  bool carrier_detected() override { return true; }
  void close_line() override { line_open_ = false; }
  bool hangup_signalled() override { return false; }
  void wait_for_input(std::chrono::milliseconds) override {}
  void pause(std::chrono::microseconds) override {}
  LocalTime now() override { return LocalTime{}; }
  Files& files() override { return memory; }

 private:
  bool line_open_ = false;
};

}  // namespace craps::fuzz
