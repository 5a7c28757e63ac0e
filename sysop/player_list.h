// The player file as the sysop reads it: every record in the scoreboard's order, and what
// is wrong with a record said rather than hidden.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace craps {

inline constexpr std::string_view kNotANumber = "not a number";

struct PlayerRow {
  std::string place;           // "1", "2", …; "torn" for a torn last record
  std::string name;            // code page 437, control bytes as blanks, trailing blanks trimmed
  std::string money;           // as stored, trimmed; kNotANumber when it does not read as one
  std::string date;            // as stored, trimmed
  std::size_t torn_bytes = 0;  // the bytes a torn last record has
};

// Read under the player file's lock. No player file gives no rows and creates nothing.
std::vector<PlayerRow> read_player_rows(Files& files);

// For people: aligned columns under a heading, in UTF-8.
std::string players_table(std::span<const PlayerRow> rows);
// For programs: place, name, money and date, tab-separated, one row a line, in UTF-8.
std::string players_tsv(std::span<const PlayerRow> rows);

}  // namespace craps
