/*
 * Turns address text into four 16-bit numbers and back. Parsing shortens one view from the left as
 * take_number cuts each number off, so the calls must run in the order zone, net, node, point.
 */
#include "league/ftn_address.h"

#include "common/text.h"

namespace craps {

namespace {

// Takes the number in front of `end` (or the whole rest when end is 0) off the text.
std::optional<std::uint16_t> take_number(std::string_view& text, char end) {
  const std::size_t at = end == 0 ? text.size() : text.find(end);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(0, at);
  text.remove_prefix(end == 0 ? at : at + 1);
  const std::optional<int> value = small_whole_number(digits);
  // 65535 is the most a part can hold: 70000 is refused here, where the cast alone would make it
  // 4464.
  if (!value || *value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

}  // namespace

std::string FtnAddress::text() const {
  std::string out = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point != 0) out += "." + std::to_string(point);
  return out;
}

std::optional<FtnAddress> parse_ftn_address(std::string_view text) {
  const auto zone = take_number(text, ':');
  const auto net = take_number(text, '/');
  // Looked for once zone and net are cut off. Without a dot, node takes the whole rest and point
  // is 0.
  const bool has_point = text.find('.') != std::string_view::npos;
  const auto node = take_number(text, has_point ? '.' : 0);
  const auto point = has_point ? take_number(text, 0) : std::optional<std::uint16_t>(0);
  if (!zone || !net || !node || !point || *zone == 0) return std::nullopt;
  return FtnAddress{*zone, *net, *node, *point};
}

}  // namespace craps
