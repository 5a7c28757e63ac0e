/*
 * Sleeps on the platform, 500 us per count.
 */
#include "common/busy_pause.h"

namespace craps {

void busy_pause(Platform& platform, int count) {
  // The LL keeps large counts from overflowing int.
  if (count > 0) platform.pause(std::chrono::microseconds(count * 500LL));
}

}  // namespace craps
