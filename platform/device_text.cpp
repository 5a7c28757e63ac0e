#include "platform/device_text.h"
#include "common/text.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"

namespace craps {

namespace {

[[noreturn]] void bad_text() {
  throw IoError{EINVAL};
}

// COM1 .. COM99 in any letter case; nothing else names a port (no path can slip through).
int port_number(std::string_view name) {
  name = without_blanks(name);
  if (name.size() < 4 || name.size() > 5) bad_text();
  for (int i = 0; i < 3; ++i) {
    if ((name[i] | 0x20) != "com"[i]) bad_text();
  }
  const std::string_view digits = name.substr(3);
  if (!all_digits(digits) || digits.front() == '0') bad_text();
  return std::stoi(std::string(digits));
}

}  // namespace

// A missing field takes BASIC's default for it: 300 bits per second, even parity, 7 data
// bits, 1 stop bit. Handshake options after the stop bits are not waited on, so any pass.
LineSettings parse_device_text(std::string_view text) {
  const std::size_t colon = text.find(':');
  LineSettings settings;
  settings.port = port_number(text.substr(0, colon));
  std::vector<std::string_view> fields;
  if (colon != std::string_view::npos) {
    std::string_view rest = text.substr(colon + 1);
    for (;;) {
      const std::size_t comma = rest.find(',');
      fields.push_back(without_blanks(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  fields.resize(std::max<std::size_t>(fields.size(), 4));

  const std::string_view speed = fields[0].empty() ? "300" : fields[0];
  if (!all_digits(speed) || speed.size() > 7) bad_text();
  settings.bits_per_second = std::stoul(std::string(speed));
  if (std::find(std::begin(kStandardSpeeds), std::end(kStandardSpeeds), settings.bits_per_second) ==
      std::end(kStandardSpeeds)) {
    bad_text();
  }

  const std::string_view parity = fields[1].empty() ? "E" : fields[1];
  if (parity.size() != 1) bad_text();
  settings.parity = static_cast<char>(parity[0] & ~0x20);
  if (settings.parity != 'N' && settings.parity != 'E' && settings.parity != 'O') bad_text();

  const std::string_view data = fields[2].empty() ? "7" : fields[2];
  if (data.size() != 1 || data[0] < '5' || data[0] > '8') bad_text();
  settings.data_bits = data[0] - '0';

  const std::string_view stop = fields[3].empty() ? "1" : fields[3];
  if (stop != "1" && stop != "2") bad_text();
  settings.stop_bits = stop[0] - '0';
  return settings;
}

}  // namespace craps
