// The door's readings of the clock: seconds since midnight, dates and times as text.
#pragma once

#include <string>

#include "common/local_time.h"

namespace craps {

// Whole seconds since midnight, as the screens and the seed count them.
double seconds_since_midnight(const LocalTime& time);

// Whole seconds on a clock that does not fall back at midnight; deadlines use it so that
// a caller who starts at 23:50 is still timed out after midnight.
double deadline_clock(const LocalTime& time);

std::string date_text(const LocalTime& time);  // mm-dd-yyyy
std::string time_text(const LocalTime& time);  // hh:mm:ss

}  // namespace craps
