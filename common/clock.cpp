#include "common/clock.h"

#include <chrono>
#include <cstdio>

namespace craps {

std::optional<std::int64_t> day_number(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date).time_since_epoch().count();
}

std::int64_t seconds_since_1970(const LocalTime& time) {
  return time.day_number * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

LocalTime time_at(std::int64_t seconds) {
  const std::chrono::sys_seconds moment{std::chrono::seconds(seconds)};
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

std::string date_text(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month % 100, time.day % 100,
                time.year % 10000);
  return text;
}

std::string iso_date_text(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year % 10000, time.month % 100,
                time.day % 100);
  return text;
}

std::string time_text(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour % 100, time.minute % 100,
                time.second % 100);
  return text;
}

}  // namespace craps
