/*
 * Converts a player record between its four fixed-width arrays and one flat string; writing and
 * reading use the same field order, so a full-length record survives the round trip.
 */
#include "visit/player_record.h"

#include <algorithm>

namespace craps {

std::string PlayerRecord::bytes() const {
  std::string out;
  out.reserve(kPlayerRecordSize);
  // Appending by size, not as a C string, keeps NULs, so later fields stay at their offsets.
  out.append(name.data(), name.size());
  out.append(play_date.data(), play_date.size());
  out.append(reserved.data(), reserved.size());
  out.append(money_text.data(), money_text.size());
  return out;
}

std::string blank_padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

PlayerRecord PlayerRecord::from_bytes(std::string_view bytes) {
  PlayerRecord record;
  // Bytes past the end of a short record stay NUL; nothing is read beyond what was given.
  auto take = [&bytes](auto& field, std::size_t offset) {
    // Keeps the unsigned subtraction below from wrapping. With 35 bytes, play_date at 30 gets 5
    // and reserved at 40 is skipped.
    if (offset >= bytes.size()) return;
    std::copy_n(bytes.data() + offset, std::min(field.size(), bytes.size() - offset),
                field.begin());
  };
  take(record.name, kNameOffset);
  take(record.play_date, kPlayDateOffset);
  take(record.reserved, kReservedOffset);
  take(record.money_text, kMoneyOffset);
  return record;
}

}  // namespace craps
