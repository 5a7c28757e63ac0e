// One visit's whole state, held in the entry's frame and passed to every operation; no
// globals, so each test builds a fresh one.
#pragma once

#include "common/random.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "visit/caller_info.h"
#include "visit/player_record.h"
#include "visit/terminal_state.h"

namespace craps {

struct Visit {
  Visit(Platform& platform, Random& random)
      : platform(platform), random(random), console(platform) {}

  Platform& platform;
  Random& random;
  Console console;
  CallerInfo caller{};
  Terminal terminal{};
  CurrentPlayer player{};
  bool failed = false;         // the failure handler ran: the door ends with status 1
  bool ending_chosen = false;  // the door is closing by the caller's or the sysop's choice
};

}  // namespace craps
