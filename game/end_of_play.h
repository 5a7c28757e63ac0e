// The shared end of every visit that is not cut short, and its two short entries.
#pragma once

#include "visit/visit.h"

namespace craps {

[[noreturn]] void finish_broke(Visit& visit);
[[noreturn]] void finish_played_today(Visit& visit);
[[noreturn]] void finish_visit(Visit& visit);

}  // namespace craps
