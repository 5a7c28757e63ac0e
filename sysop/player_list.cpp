// Listing the player file for the sysop, ranked as the scoreboard ranks it.
#include "sysop/player_list.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>

#include "common/cp437.h"
#include "common/number_text.h"
#include "common/sysop_text.h"
#include "common/text.h"
#include "game/player_file.h"
#include "game/scoreboard.h"

namespace craps {

namespace {

std::string without_trailing_blanks(std::string_view text) {
  return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

// A field as the listing shows it: control bytes as blanks, as the bulletins show them.
std::string listed(std::string_view field) {
  return without_trailing_blanks(shown_to_sysop(field));
}

PlayerRow row_of(const PlayerRecord& record) {
  const std::string_view money = field_text(record.money_text);
  return {.place = {},
          .name = listed(field_text(record.name)),
          .money = begins_with_number(money) ? std::string(without_blanks(listed(money)))
                                             : std::string(kNotANumber),
          .date = std::string(without_blanks(listed(field_text(record.play_date))))};
}

std::string right_aligned(std::string_view text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + std::string(text);
}

}  // namespace

namespace {

std::string table_heading() {
  return "Place  " + blank_padded("Name", kPlayerNameLength) + "  " + right_aligned("Money", 15) +
         "  Last play\n";
}

// For people: aligned columns, in UTF-8.
std::string table_row(const PlayerRow& row) {
  const std::string money = row.torn_bytes > 0
                                ? "(torn: " + std::to_string(row.torn_bytes) + " of " +
                                      std::to_string(kPlayerRecordSize) + " bytes)"
                                : right_aligned(row.money, 15);
  std::string line = right_aligned(row.place, 5) + "  " +
                     cp437::to_utf8(blank_padded(row.name, kPlayerNameLength)) + "  " + money +
                     "  " + row.date;
  return without_trailing_blanks(line) + "\n";
}

// For programs: place, name, money and date, tab-separated, in UTF-8.
std::string tsv_row(const PlayerRow& row) {
  return row.place + "\t" + cp437::to_utf8(row.name) + "\t" + row.money + "\t" + row.date + "\n";
}

// A record's place in the scoreboard's order: richest first, equal amounts in record order.
struct RankKey {
  float amount;
  std::uint64_t number;
};

bool ranks_before(const RankKey& a, const RankKey& b) {
  if (ranks_above(a.amount, b.amount)) return true;
  if (ranks_above(b.amount, a.amount)) return false;
  return a.number < b.number;
}

float amount_of(std::string_view record) {
  const float amount = parse_number(record.substr(kMoneyOffset, kMoneyLength));
  // No amount that is not a number may break the order; it ranks as none.
  return amount == amount ? amount : 0;
}

// The next at most `count` records in the order after `last`, with their bytes: one pass
// for the ranking with a heap of `count` keys, then a read of each record kept.
struct Part {
  std::vector<RankKey> keys;
  std::string records;
  std::string torn;  // the torn tail, read with the last part
  bool last = false;
};

Part next_part(File& players, const std::optional<RankKey>& after, std::size_t count) {
  std::vector<RankKey> heap;  // the worst kept on top
  heap.reserve(count + 1);
  std::uint64_t number = 0;
  scan_players(players, [&](std::string_view bytes) {
    const RankKey key{amount_of(bytes), ++number};
    if (after && !ranks_before(*after, key)) return true;
    if (heap.size() == count && !ranks_before(key, heap.front())) return true;
    heap.push_back(key);
    std::push_heap(heap.begin(), heap.end(), ranks_before);
    if (heap.size() > count) {
      std::pop_heap(heap.begin(), heap.end(), ranks_before);
      heap.pop_back();
    }
    return true;
  });
  Part part;
  std::sort_heap(heap.begin(), heap.end(), ranks_before);
  part.keys = std::move(heap);
  for (const RankKey& key : part.keys) part.records += read_player(players, key.number).bytes();
  part.last = part.keys.size() < count;
  if (part.last) part.torn = read_torn_tail(players);
  return part;
}

}  // namespace

void write_player_listing(Files& files, std::ostream& out, bool tsv, std::size_t records_per_part) {
  std::optional<RankKey> after;
  std::uint64_t place = 0;
  const auto write = [&](const PlayerRow& row) {
    if (!tsv && place == 0) out << table_heading();
    out << (tsv ? tsv_row(row) : table_row(row));
  };
  for (;;) {
    Part part;
    if (!files.exists(kPlayerFileForReading)) break;
    {
      // Each part under the lock, written out after it: a sysop's pager never holds up a
      // visit, and however many the records, a part's worth is all that is held.
      PlayerFileLock lock(files);
      try {
        File players(files, kPlayerFileForReading, FileMode::kRead);
        part = next_part(players, after, records_per_part);
      } catch (const IoError& error) {
        if (error.error_number != ENOENT) throw;  // a reset took it away meanwhile
        break;
      }
    }
    for (std::size_t i = 0; i < part.keys.size(); ++i) {
      PlayerRow row = row_of(PlayerRecord::from_bytes(
          std::string_view(part.records).substr(i * kPlayerRecordSize, kPlayerRecordSize)));
      row.place = std::to_string(place + 1);
      write(row);
      ++place;
    }
    if (!part.keys.empty()) after = part.keys.back();
    if (!part.last) continue;
    if (!part.torn.empty()) {
      write({.place = "torn",
             .name = listed(std::string_view(part.torn).substr(0, kPlayerNameLength)),
             .money = {},
             .date = {},
             .torn_bytes = part.torn.size()});
      ++place;
    }
    break;
  }
  if (place == 0 && !tsv) out << "No players.\n";
}

}  // namespace craps
