/*
 * Turns a LocalTime into seconds or fixed-width text, without reading the clock itself.
 */
#include "common/clock.h"

#include <cstdio>

namespace craps {

double seconds_since_midnight(const LocalTime& time) {
  return time.hour * 3600.0 + time.minute * 60.0 + time.second;
}

double deadline_clock(const LocalTime& time) {
  return static_cast<double>(time.day_number) * 86400.0 + seconds_since_midnight(time);
}

std::string date_text(const LocalTime& time) {
  char text[32];
  // For fields from 0 up, each remainder limits the digits, so an oversized one cannot widen the
  // text: month 112 prints as 12.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month % 100, time.day % 100,
                time.year % 10000);
  return text;
}

std::string time_text(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour % 100, time.minute % 100,
                time.second % 100);
  return text;
}

}  // namespace craps
