// The door's readings of the clock: day numbers, seconds, dates and times as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/local_time.h"

namespace craps {

// Whole seconds since midnight, as the screens and the seed count them.
double seconds_since_midnight(const LocalTime& time);

// Whole seconds on a clock that does not fall back at midnight; deadlines use it so that
// a caller who starts at 23:50 is still timed out after midnight.
double deadline_clock(const LocalTime& time);

// Days since 1970-01-01 of a date of the (proleptic) Gregorian calendar, month and day
// from 1; none for a day that calendar lacks (a February 30th, a 13th month).
std::optional<std::int64_t> day_number(int year, int month, int day);

// Seconds since 1970-01-01 00:00:00 on the time's own clock, local or UTC as it is.
std::int64_t seconds_since_1970(const LocalTime& time);

// The date and time of day `seconds` after 1970-01-01 00:00:00, its fraction 0.
LocalTime time_at(std::int64_t seconds);

std::string date_text(const LocalTime& time);      // mm-dd-yyyy
std::string time_text(const LocalTime& time);      // hh:mm:ss
std::string iso_date_text(const LocalTime& time);  // yyyy-mm-dd

}  // namespace craps
