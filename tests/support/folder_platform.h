// A copy of the door with no console and no caller's line: real files in one folder and a
// clock that stays where it is set. Several processes can each hold one on a shared folder.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/posix_platform.h"

namespace craps::testing {

class FolderPlatform final : public Platform {
 public:
  FolderPlatform(const std::string& folder, LocalTime today)
      : files_(make_posix_files(folder)), today_(today) {}
  bool has_console() override { return false; }
  int console_rows() override { return 25; }
  bool console_utf8() override { return false; }
  void write_console(std::string_view) override {}
  std::optional<Key> read_key() override { return std::nullopt; }
  void run_shell() override {}
  void open_serial(std::string_view) override {}
  bool line_open() override { return false; }
  void write_line(std::string_view) override {}
  std::optional<std::uint8_t> read_line_byte() override { return std::nullopt; }
  bool carrier_detected() override { return true; }
  void close_line() override {}
  bool hangup_signalled() override { return false; }
  void wait_for_input(std::chrono::milliseconds) override {}
  void pause(std::chrono::microseconds) override {}
  LocalTime now() override { return today_; }
  Files& files() override { return *files_; }

 private:
  std::unique_ptr<Files> files_;
  LocalTime today_;
};

}  // namespace craps::testing
