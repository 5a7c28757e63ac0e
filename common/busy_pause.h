// The door's pause for the reader: lets the caller read the last message. It reads no
// input and serves no sysop key; a count of n lasts n x 0.5 ms.
#pragma once

#include "platform/platform.h"

namespace craps {

void busy_pause(Platform& platform, int count);

}  // namespace craps
