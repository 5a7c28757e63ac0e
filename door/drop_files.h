// The BBS's drop files and the opening of the caller's line.
#pragma once

#include "door/visit.h"

namespace craps {

// Reads the drop file that bbs_type names and, for a remote caller, opens the line.
void read_drop_file(Visit& visit);

}  // namespace craps
