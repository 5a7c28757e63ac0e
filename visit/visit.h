// One visit's whole state, held in the entry's frame and passed to every operation; no
// globals, so each test builds a fresh one.
#pragma once

#include <optional>

#include "common/random.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "visit/caller_info.h"
#include "visit/door_log.h"
#include "visit/failure_code.h"
#include "visit/player_record.h"
#include "visit/terminal_state.h"

namespace craps {

// How a visit ended, as the log tells it.
enum class Ending {
  kNone,
  kQuit,           // the caller chose to
  kBroke,          // lost every dollar
  kPlayedOut,      // used up the day's rolls
  kAlreadyPlayed,  // came back the same day
  kHangUp,         // carrier lost, or the host's hang-up or termination signal
  kTimeLimit,
  kInputTimeout,
  kSentBack,  // the sysop's F10
};

struct Visit {
  Visit(Platform& platform, Random& random)
      : platform(platform), random(random), console(platform) {}

  Platform& platform;
  Random& random;
  Console console;
  CallerInfo caller{};
  Terminal terminal{};
  CurrentPlayer player{};
  bool ending_chosen = false;  // the door is closing by the caller's or the sysop's choice

  // The failure handler ran: the door ends with status 1, and the log tells this code
  // however else the visit was ending.
  std::optional<FailureCode> failure;
  std::string failure_said;   // what standard error is told of it (failure_report)
  std::string failure_about;  // the file (and line) it was about, when known

  // For the log: where the visit stands, how it ended, the caller's money on entering.
  DoorLog* log = nullptr;
  bool start_logged = false;
  Ending ending = Ending::kNone;
  std::optional<float> money_on_entry;
};

// The first ending reached is the visit's (a hang-up during a quit's closing lines leaves
// it a quit); a failure, noted apart by the failure handler, counts over any.
inline void note_ending(Visit& visit, Ending ending) {
  if (visit.ending == Ending::kNone) visit.ending = ending;
}

}  // namespace craps
