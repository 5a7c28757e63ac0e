// BBSDEV.DRP read into the visit: the file the host announces in BBSDEV_DRP (or the one
// configuration line 4 names), its caller, time, charset, rows and line.
#pragma once

#include "visit/visit.h"

namespace craps {

// Fails with code 39 and a message naming the line for a file that breaks the format,
// before anything of it is taken; a line that cannot be taken over fails as DOOR32.SYS's.
void read_bbsdev_drop_file(Visit& visit);

}  // namespace craps
