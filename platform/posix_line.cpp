// A serial port opened from a device text, as one kind of caller's line.
#include "platform/posix_line.h"

#include "platform/posix_parts.h"

namespace craps::posix {

namespace {

class PortLine final : public CallerLine {
 public:
  PortLine(std::string_view device_text, const std::string& root,
           std::optional<std::chrono::milliseconds> stall_limit)
      : port_(device_text, root, stall_limit) {}
  void write(std::string_view bytes, int wake_fd) override { port_.write(bytes, wake_fd); }
  std::optional<std::uint8_t> read_byte() override { return port_.read_byte(); }
  // A port that found its far side gone stops being waited on; the waiter must not sleep
  // through that either.
  bool byte_ready() const override { return port_.byte_ready() || port_.descriptor() < 0; }
  bool carrier() override { return port_.carrier(); }
  int descriptor() const override { return port_.descriptor(); }
  bool has_modem_lines() const override { return port_.has_modem_lines(); }

 private:
  SerialLine port_;
};

}  // namespace

std::unique_ptr<CallerLine> open_serial_line(std::string_view device_text, const std::string& root,
                                             std::optional<std::chrono::milliseconds> stall_limit) {
  return std::make_unique<PortLine>(device_text, root, stall_limit);
}

}  // namespace craps::posix
