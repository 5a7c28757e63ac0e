// The player file as the sysop reads it: every record in the scoreboard's order, and what
// is wrong with a record said rather than hidden.
#pragma once

#include <cstddef>
#include <ostream>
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

// The whole listing, for people as aligned columns under a heading or for programs as
// place, name, money and date tab-separated, in UTF-8. The file is read once, a part of at
// most `records_per_part` records at a time, each part under the player file's lock and
// each carrying on where the last ended; a file of several parts is ranked through a
// scratch file, so that memory stays flat however large the file. No player file lists no
// players and creates nothing.
inline constexpr std::size_t kListingPart = 16384;
void write_player_listing(Files& files, std::ostream& out, bool tsv,
                          std::size_t records_per_part = kListingPart);

}  // namespace craps
