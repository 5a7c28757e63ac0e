// The door's pause for the reader: lets the caller read the last message. It reads no
// input and serves no sysop key; a count of n lasts n x 0.5 ms, slept by whatever the
// caller passes that can pause (the platform).
#pragma once

#include <chrono>

namespace craps {

template <typename Sleeper>
requires requires(Sleeper& sleeper) {
  sleeper.pause(std::chrono::microseconds{});
}
void busy_pause(Sleeper& sleeper, int count) {
  if (count > 0) sleeper.pause(std::chrono::microseconds(count * 500LL));
}

}  // namespace craps
