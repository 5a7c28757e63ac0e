// The player file's 59-byte record and the caller's state in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace craps {

inline constexpr float kStartingMoney = 250;
inline constexpr std::string_view kNewPlayerDate = "01-01-80";

struct PlayerRecord {
  std::array<char, 30> name{};
  std::array<char, 10> play_date{};
  std::array<char, 4> reserved{};  // an IEEE single nobody reads, carried back untouched
  std::array<char, 15> money_text{};

  std::string bytes() const;  // the 59 bytes as stored
  // A short input leaves the missing bytes NUL.
  static PlayerRecord from_bytes(std::string_view bytes);
};

// As stored, the fields above follow one another with nothing between them: where each
// starts in the record, and the record's size.
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kPlayDateOffset =
    kNameOffset + std::tuple_size_v<decltype(PlayerRecord::name)>;
inline constexpr std::size_t kReservedOffset =
    kPlayDateOffset + std::tuple_size_v<decltype(PlayerRecord::play_date)>;
inline constexpr std::size_t kMoneyOffset =
    kReservedOffset + std::tuple_size_v<decltype(PlayerRecord::reserved)>;
inline constexpr std::size_t kMoneyLength = std::tuple_size_v<decltype(PlayerRecord::money_text)>;
inline constexpr std::size_t kPlayerRecordSize = kMoneyOffset + kMoneyLength;
static_assert(kPlayerRecordSize == 59, "the player file's record is 59 bytes");

// A player's name is this many characters wherever it goes: a caller is matched by them,
// and the bulletins and boards show them.
inline constexpr std::size_t kPlayerNameLength = std::tuple_size_v<decltype(PlayerRecord::name)>;

// A field's bytes as text, all of them.
template <std::size_t N>
std::string_view field_text(const std::array<char, N>& field) {
  return {field.data(), N};
}

// The text extended with blanks to `width` characters, or cut to its first `width`.
std::string blank_padded(std::string_view text, std::size_t width);

struct CurrentPlayer {
  PlayerRecord record{};
  std::uint64_t record_number = 0;  // from 1
  float money = 0;
  int rolls_used = 0;
  bool decided_bet_unsaved = false;  // a bet was decided since the record was last written
};

}  // namespace craps
