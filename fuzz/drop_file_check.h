// What every reading of a drop file must leave behind, whatever the file held: a failure
// with one of the reader's own codes (or, for a caller at the console with no console to
// play on, device unavailable) and no port opened, or a caller whose flags are flags,
// whose register numbers belong to one port or none, whose texts stay bounded, and whose
// line was opened with exactly the device text its fields make (or not at all at the
// console). A broken promise aborts, which the fuzzer reports.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/random.h"
#include "door/drop_files.h"
#include "fuzz/fuzz_platform.h"
#include "terminal/terminal.h"
#include "tests/support/door_files.h"
#include "visit/failure.h"

namespace craps::fuzz {

inline void require(bool promise) {
  if (!promise) std::abort();
}

// Reads the drop file the caller's fields name and checks the outcome; gives the failure.
inline std::optional<FailureCode> read_and_check(Visit& visit, FuzzPlatform& platform,
                                                 std::initializer_list<FailureCode> allowed) {
  const std::optional<FailureCode> failure = testing::drop_file_failure(visit);

  const CallerInfo& caller = visit.caller;
  if (failure) {
    // A caller at the console with no console to play on fails at once.
    bool known = *failure == FailureCode::kDeviceUnavailable && caller.local_mode == 1 &&
                 caller.connect_speed == "Local" && !platform.has_console();
    for (const FailureCode code : allowed) known = known || code == *failure;
    require(known);
    require(platform.opened_devices.empty());
    return failure;
  }
  require(caller.local_mode == 0 || caller.local_mode == 1);
  require(caller.line_feed_after_cr == 0 || caller.line_feed_after_cr == 1);
  require(caller.ansi_graphics == 0 || caller.ansi_graphics == 1);
  require((caller.ansi_graphics == 1) == !visit.terminal.ansi.bold.empty());
  const auto ports = std::pair(caller.modem_control_port, caller.modem_status_port);
  require(ports == std::pair<std::uint16_t, std::uint16_t>(0, 0) ||
          ports == std::pair(kCom1ModemControl, kCom1ModemStatus) ||
          ports == std::pair(kCom2ModemControl, kCom2ModemStatus));
  constexpr std::size_t kBound = 2 * kMaxDropLineLength + 16;
  for (const std::string* text :
       {&caller.caller_name, &caller.bbs_name, &caller.minutes_left, &caller.port_name,
        &caller.port_speed, &caller.connect_speed, &caller.line_params}) {
    require(text->size() <= kBound);
  }
  if (caller.local_mode == 1) {
    require(caller.connect_speed == "Local");
    require(platform.opened_devices.empty());
  } else {
    require(platform.opened_devices.size() == 1);
    require(platform.opened_devices.front() ==
            caller.port_name + ":" + caller.port_speed + caller.line_params);
  }
  return failure;
}

// One fuzz input as a drop file of the given type: its first byte chooses the
// configuration's port speed, the rest is the file.
inline void fuzz_drop_file(std::string_view type, const std::uint8_t* data, std::size_t size,
                           std::initializer_list<FailureCode> allowed) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string port_speed = "NO";
  if (!input.empty()) {
    if (input.front() & 1) port_speed = "19200";
    input.remove_prefix(1);
  }
  FuzzPlatform platform;
  SeededRandom random;
  Visit visit(platform, random);
  visit.caller.bbs_name = "FUZZ BBS";
  visit.caller.bbs_type = std::string(type);
  visit.caller.drop_file_path = "DROP.DAT";
  visit.caller.port_speed = port_speed;
  platform.memory.put("DROP.DAT", input);
  read_and_check(visit, platform, allowed);
}

}  // namespace craps::fuzz
