// The local time of day, with the day it belongs to, as the platform's clock reads it.
#pragma once

#include <cstdint>

namespace craps {

struct LocalTime {
  int year = 1990, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
  double fraction = 0;          // of the current second, for the seed
  std::int64_t day_number = 0;  // days since 1970-01-01, local; carries deadlines over midnight
};

}  // namespace craps
