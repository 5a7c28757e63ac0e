/*
 * Converts between calendar fields and counts of days or seconds from 1970-01-01, and writes dates
 * and times as text. It reads no clock itself: callers pass in a LocalTime. The seconds are
 * counted from its day_number, not from year, month and day, so the two must agree; time_at fills
 * both from one moment.
 */
#include "common/clock.h"

#include <chrono>
#include <cstdio>

namespace craps {

std::optional<std::int64_t> day_number(int year, int month, int day) {
  // Checked before the casts: a negative int would turn into a huge unsigned value, and
  // std::chrono::month and day keep only small ones reliably.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Catches what the ranges above let through, such as April 31st, or February 29th in 1990.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date).time_since_epoch().count();
}

std::int64_t seconds_since_1970(const LocalTime& time) {
  // day_number is 64 bits wide, so the product is too. Day 1 at 01:00:05 gives 86400 + 3600 + 5 =
  // 90005.
  return time.day_number * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

LocalTime time_at(std::int64_t seconds) {
  const std::chrono::sys_seconds moment{std::chrono::seconds(seconds)};
  // floor goes to the earlier midnight even before 1970: -1 second becomes day -1 at 23:59:59,
  // where rounding toward zero would leave day 0 and a negative time of day.
  const std::chrono::sys_days days = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss in_day{moment - days};
  LocalTime time;
  time.year = static_cast<int>(date.year());
  time.month = static_cast<int>(static_cast<unsigned>(date.month()));
  time.day = static_cast<int>(static_cast<unsigned>(date.day()));
  time.hour = static_cast<int>(in_day.hours().count());
  time.minute = static_cast<int>(in_day.minutes().count());
  time.second = static_cast<int>(in_day.seconds().count());
  time.day_number = days.time_since_epoch().count();
  return time;
}

double seconds_since_midnight(const LocalTime& time) {
  return time.hour * 3600.0 + time.minute * 60.0 + time.second;
}

double deadline_clock(const LocalTime& time) {
  return static_cast<double>(seconds_since_1970(time));
}

namespace {

// A field of a date or time: its last `width` digits, zero-padded to that width.
std::string field(int value, int width) {
  const int modulus = width == 4 ? 10000 : 100;
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", width, value % modulus);
  return text;
}

}  // namespace

std::string date_text(const LocalTime& time) {
  return field(time.month, 2) + "-" + field(time.day, 2) + "-" + field(time.year, 4);
}

std::string iso_date_text(const LocalTime& time) {
  return field(time.year, 4) + "-" + field(time.month, 2) + "-" + field(time.day, 2);
}

std::string time_text(const LocalTime& time) {
  return field(time.hour, 2) + ":" + field(time.minute, 2) + ":" + field(time.second, 2);
}

}  // namespace craps
