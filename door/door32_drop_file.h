// DOOR32.SYS, the drop file of hosts that hand the door a descriptor already open: the
// fifth drop-file type, chosen by configuration line 5 "DOOR32" in any letter case.
#pragma once

#include "visit/visit.h"

namespace craps {

// The lines of DOOR32.SYS the door reads; a shorter file fails as input past its end.
inline constexpr int kDoor32Lines = 10;

// The comm types of line 1.
enum class Door32Comm { kConsole = 0, kSerial = 1, kTelnet = 2 };

// Fills the caller's name, minutes and graphics and takes over the line that lines 1 and 2
// name, unless the command line named one (which wins).
void read_door32_drop_file(Visit& visit);

}  // namespace craps
