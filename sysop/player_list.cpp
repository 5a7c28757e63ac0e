// Listing the player file for the sysop, ranked as the scoreboard ranks it.
#include "sysop/player_list.h"

#include <cerrno>

#include "common/cp437.h"
#include "common/number_text.h"
#include "common/text.h"
#include "game/player_file.h"
#include "game/scoreboard.h"

namespace craps {

namespace {

std::string without_trailing_blanks(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

// A field as the listing shows it: control bytes as blanks, as the bulletins show them.
std::string shown(std::string_view field) {
  return without_trailing_blanks(controls_as_blanks(std::string(field)));
}

PlayerRow row_of(const PlayerRecord& record) {
  const std::string_view money = field_text(record.money_text);
  return {.place = {},
          .name = shown(field_text(record.name)),
          .money = begins_with_number(money) ? std::string(without_blanks(shown(money)))
                                             : std::string(kNotANumber),
          .date = std::string(without_blanks(shown(field_text(record.play_date))))};
}

std::string utf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) out += cp437::glyph_utf8(static_cast<unsigned char>(c));
  return out;
}

std::string right_aligned(std::string_view text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + std::string(text);
}

}  // namespace

std::vector<PlayerRow> read_player_rows(Files& files) {
  if (!files.exists(kPlayerFileForReading)) return {};
  std::vector<PlayerRecord> records;
  std::string torn;
  {
    PlayerFileLock lock(files);
    try {
      File players(files, kPlayerFileForReading, FileMode::kRead);
      scan_players(players, [&](std::string_view bytes) {
        records.push_back(PlayerRecord::from_bytes(bytes));
        return true;
      });
      torn = read_torn_tail(players);
    } catch (const IoError& error) {
      if (error.error_number != ENOENT) throw;  // a reset took it away meanwhile
      return {};
    }
  }
  std::vector<float> amounts;
  for (const PlayerRecord& record : records) {
    amounts.push_back(parse_number(field_text(record.money_text)));
  }
  std::vector<PlayerRow> rows;
  for (const std::size_t index : scoreboard_order(amounts)) {
    rows.push_back(row_of(records[index]));
    rows.back().place = std::to_string(rows.size());
  }
  if (!torn.empty()) {
    rows.push_back({.place = "torn",
                    .name = shown(std::string_view(torn).substr(0, kPlayerNameLength)),
                    .money = {},
                    .date = {},
                    .torn_bytes = torn.size()});
  }
  return rows;
}

std::string players_table(std::span<const PlayerRow> rows) {
  if (rows.empty()) return "No players.\n";
  std::string out = "Place  " + blank_padded("Name", kPlayerNameLength) + "  " +
                    right_aligned("Money", 15) + "  Last play\n";
  for (const PlayerRow& row : rows) {
    const std::string money = row.torn_bytes > 0
                                  ? "(torn: " + std::to_string(row.torn_bytes) + " of 59 bytes)"
                                  : right_aligned(row.money, 15);
    std::string line = right_aligned(row.place, 5) + "  " +
                       utf8(blank_padded(row.name, kPlayerNameLength)) + "  " + money + "  " +
                       row.date;
    out += without_trailing_blanks(line) + "\n";
  }
  return out;
}

std::string players_tsv(std::span<const PlayerRow> rows) {
  std::string out;
  for (const PlayerRow& row : rows) {
    out += row.place + "\t" + utf8(row.name) + "\t" + row.money + "\t" + row.date + "\n";
  }
  return out;
}

}  // namespace craps
