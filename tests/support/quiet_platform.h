// A door's world with nobody in it: no console, a caller's line that only records the
// device texts it was opened with and never has a byte, no signals, and a clock that
// stands where it is set. The files are the derived platform's. Free of any test
// framework, so that fuzz targets build on it too.
#pragma once

#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace craps::testing {

class QuietPlatform : public Platform {
 public:
  explicit QuietPlatform(LocalTime now = {}) : now_(now) {}

  std::vector<std::string> opened_devices;

  bool has_console() override { return false; }
  int console_rows() override { return 25; }
  bool console_utf8() override { return true; }
  void write_console(std::string_view) override {}
  std::optional<Key> read_key() override { return std::nullopt; }
  void run_shell() override {}
  void open_serial(std::string_view device_text) override {
    opened_devices.emplace_back(device_text);
    line_open_ = true;
  }
  bool line_open() override { return line_open_; }
  void write_line(std::string_view) override {}
  std::optional<std::uint8_t> read_line_byte() override { return std::nullopt; }
  bool carrier_detected() override { return true; }
  void close_line() override { line_open_ = false; }
  bool hangup_signalled() override { return false; }
  void wait_for_input(std::chrono::milliseconds) override {}
  void pause(std::chrono::microseconds) override {}
  LocalTime now() override { return now_; }
  // Not secret at all, but no two calls in a process give the same bytes, as keys must not.
  void secret_random(std::span<unsigned char> into) override {
    static std::atomic<unsigned> calls{0};
    const unsigned call = ++calls;
    for (std::size_t i = 0; i < into.size(); ++i) {
      into[i] = static_cast<unsigned char>((call >> (8 * (i % 4))) + i * 7);
    }
  }

 protected:
  bool line_open_ = false;

 private:
  LocalTime now_;
};

}  // namespace craps::testing
