#include "common/number_text.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace craps {

std::string format_number(float value) {
  if (!std::isfinite(value)) value = std::signbit(value) ? -FLT_MAX : FLT_MAX;
  if (value == 0) value = 0;  // no "-0"
  char digits[32];
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == std::floor(magnitude) && magnitude < 1e7) {
    std::snprintf(digits, sizeof digits, "%.0f", magnitude);
  } else {
    std::snprintf(digits, sizeof digits, "%.7G", magnitude);
  }
  std::string text(1, value < 0 ? '-' : ' ');
  text += digits;
  return text;
}

float parse_number(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t start = at;
  auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t count = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    count += digits();
  }
  if (count == 0) return 0;
  std::size_t end = at;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() > 0) end = at;
  }
  const std::string number(text.substr(start, end - start));
  const double value = std::strtod(number.c_str(), nullptr);
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace craps
