#include "common/number_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace craps {

namespace {

// The largest whole amount whose digits and sign still fit the player record's 15
// characters; anything beyond (only a damaged file could hold it) stands at this.
constexpr double kLargestWritten = 99999999999999.0;

std::string digits_of(double magnitude) {
  char digits[64];
  if (magnitude == std::floor(magnitude)) {
    std::snprintf(digits, sizeof digits, "%.0f", std::min(magnitude, kLargestWritten));
    return digits;
  }
  // A fraction: seven significant digits, written out without an exponent, so that the
  // number text reads back with no more than digits and a decimal part.
  int whole_digits = 0;
  for (double power = 1; magnitude >= power; power *= 10) ++whole_digits;
  const int decimals = std::clamp(7 - whole_digits, 0, 12);
  std::snprintf(digits, sizeof digits, "%.*f", decimals, magnitude);
  std::string text = digits;
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

std::string format_number(float value) {
  if (!std::isfinite(value)) value = std::signbit(value) ? -FLT_MAX : FLT_MAX;
  const std::string digits = digits_of(std::fabs(static_cast<double>(value)));
  std::string text(1, value < 0 && digits != "0" ? '-' : ' ');
  text += digits;
  return text;
}

namespace {

// Where the number at the start of a text begins and how long it is: leading blanks, then
// an optional sign, digits and a decimal part; a length of 0 when there is no number.
struct NumberSpan {
  std::size_t start = 0, length = 0;
};
NumberSpan find_number(std::string_view text) {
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
  if (count == 0) return {};
  return {start, at - start};
}

}  // namespace

bool begins_with_number(std::string_view text) {
  return find_number(text).length > 0;
}

float parse_number(std::string_view text) {
  const NumberSpan span = find_number(text);
  if (span.length == 0) return 0;
  const std::string number(text.substr(span.start, span.length));
  const double value = std::strtod(number.c_str(), nullptr);
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace craps
