// A FidoNet-technology address, zone:net/node with an optional .point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace craps {

struct FtnAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
  std::string text() const;  // the point only when there is one
};

// zone:net/node[.point], each a number the message header can hold, zone from 1; nothing
// else around it. "1:2/3.0" and "1:2/3" are the same address.
std::optional<FtnAddress> parse_ftn_address(std::string_view text);

}  // namespace craps
