// The far end of a caller's serial line for tests of the real door: a raw pty whose slave
// side stands in for the door's COM port (an entry named COM1 in the door's folder leads
// to it), and whose master side is the caller: it types, reads what the door sent, and
// hangs up by closing.
#pragma once

#include <string>
#include <string_view>

#include "support/pty_runner.h"

namespace craps::testing {

class PtyCaller : public Pty {
 public:
  PtyCaller() { make_raw(); }

  // Puts an entry named `name` in `folder` that leads to this line.
  void link_as(const std::string& folder, std::string_view name) const;
};

}  // namespace craps::testing
