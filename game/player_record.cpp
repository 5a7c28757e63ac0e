/*
 * Turns a player record into one run of bytes and back, in the order name, play date, reserved
 * bytes, money text.
 */
#include "game/player_record.h"

#include <algorithm>

namespace craps {

std::string PlayerRecord::bytes() const {
  std::string out;
  out.reserve(kPlayerRecordSize);
  out.append(name.data(), name.size());
  out.append(play_date.data(), play_date.size());
  out.append(reserved.data(), reserved.size());
  out.append(money_text.data(), money_text.size());
  return out;
}

PlayerRecord PlayerRecord::from_bytes(std::string_view bytes) {
  PlayerRecord record;
  // No length is checked here, so bytes must reach the end of money_text.
  auto take = [&bytes](auto& field, std::size_t offset) {
    std::copy_n(bytes.data() + offset, field.size(), field.begin());
  };
  take(record.name, 0);
  take(record.play_date, 30);
  take(record.reserved, 40);
  take(record.money_text, 44);
  return record;
}

}  // namespace craps
