// --check CONFIG: start-up's own reading of the configuration and the drop file, run on a
// platform that only looks, then what was found and what the visit would do, one fact a
// line. It opens no caller's line, sends the caller nothing and writes no file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "door/host_line.h"
#include "platform/platform.h"

namespace craps {

struct CheckRequest {
  std::string_view config;  // the words a visit would get
  HostLine host_line{};     // --stdio, --socket, --charset as a visit would have them
  bool aliases = false;
  bool headless = false;               // --headless: the visit would take no console
  std::string_view score_page_path{};  // --html: the page the visit would write
};

struct CheckResult {
  std::string report;                  // one fact a line
  std::optional<std::string> failure;  // why a visit would not start: its code and reason
};

CheckResult check_setup(const CheckRequest& request, Platform& platform);

}  // namespace craps
