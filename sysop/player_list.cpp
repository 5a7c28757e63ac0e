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
  return "Place  " + blank_padded("Name", kPlayerNameLength) + "  " +
         right_aligned("Money", kMoneyLength) + "  Last play\n";
}

// For people: aligned columns, in UTF-8.
std::string table_row(const PlayerRow& row) {
  const std::string money = row.torn_bytes > 0
                                ? "(torn: " + std::to_string(row.torn_bytes) + " of " +
                                      std::to_string(kPlayerRecordSize) + " bytes)"
                                : right_aligned(row.money, kMoneyLength);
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

std::string_view record_at(std::string_view records, std::size_t index) {
  return records.substr(index * kPlayerRecordSize, kPlayerRecordSize);
}

// One part of the file: its whole records in the scoreboard's order; with the part that
// reaches the end, the torn tail.
struct Part {
  std::string records;
  std::string torn;
  bool last = false;
};

Part read_part(File& players, std::uint64_t first_number, std::size_t count) {
  std::string bytes =
      players.read_span((first_number - 1) * kPlayerRecordSize, count * kPlayerRecordSize);
  const std::size_t whole = bytes.size() / kPlayerRecordSize;
  Part part;
  part.last = whole < count;
  if (part.last) part.torn = read_torn_tail(players);
  std::vector<RankKey> keys;
  keys.reserve(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    keys.push_back({amount_of(record_at(bytes, i)), i});
  }
  std::sort(keys.begin(), keys.end(), ranks_before);
  part.records.reserve(whole * kPlayerRecordSize);
  for (const RankKey& key : keys) part.records += record_at(bytes, key.number);
  return part;
}

// The parts, each in order, one after another in a scratch file; merged, they are the
// listing. Each part is read through a window of its own, the windows together a part's
// size, so memory stays flat however many parts there are.
class Merge {
 public:
  Merge(File& scratch, const std::vector<std::uint64_t>& ends, std::size_t records_per_part)
      : scratch_(scratch), window_(std::max<std::size_t>(1, records_per_part / ends.size())) {
    std::uint64_t begin = 0;
    for (const std::uint64_t end : ends) {
      runs_.push_back({begin, end, {}, 0, 0});
      begin = end;
    }
    for (std::size_t run = 0; run < runs_.size(); ++run) {
      if (fill(run)) heap_.push_back(run);
    }
    std::make_heap(heap_.begin(), heap_.end(), later_);
  }

  // The next record in the listing's order, or nothing after the last.
  std::optional<std::string_view> next() {
    if (heap_.empty()) return std::nullopt;
    std::pop_heap(heap_.begin(), heap_.end(), later_);
    const std::size_t run = heap_.back();
    Run& from = runs_[run];
    current_ = record_at(from.window, from.at);
    ++from.at;
    if (from.at * kPlayerRecordSize < from.window.size()) {
      from.head = amount_of(record_at(from.window, from.at));
      std::push_heap(heap_.begin(), heap_.end(), later_);
    } else if (fill(run)) {
      std::push_heap(heap_.begin(), heap_.end(), later_);
    } else {
      heap_.pop_back();
    }
    return current_;
  }

 private:
  struct Run {
    std::uint64_t next, end;  // byte offsets in the scratch file
    std::string window;
    std::size_t at;
    float head = 0;  // the amount of the record at `at`
  };

  bool fill(std::size_t run) {
    Run& r = runs_[run];
    if (r.next >= r.end) return false;
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::uint64_t>(r.end - r.next, window_ * kPlayerRecordSize));
    r.window = scratch_.read_span(r.next, length);
    if (r.window.size() != length) throw IoError{EIO};  // the scratch file lost bytes
    r.next += length;
    r.at = 0;
    r.head = amount_of(record_at(r.window, 0));
    return true;
  }

  // Which of two runs' next records comes later: the lower amount, or with equal amounts
  // the later part, since the parts follow record order.
  struct Later {
    const Merge* merge;
    bool operator()(std::size_t a, std::size_t b) const {
      const float x = merge->runs_[a].head, y = merge->runs_[b].head;
      if (ranks_above(x, y)) return false;
      if (ranks_above(y, x)) return true;
      return a > b;
    }
  };

  File& scratch_;
  std::size_t window_;
  std::vector<Run> runs_;
  std::vector<std::size_t> heap_;
  Later later_{this};
  std::string current_;
};

}  // namespace

void write_player_listing(Files& files, std::ostream& out, bool tsv, std::size_t records_per_part) {
  std::uint64_t place = 0;
  const auto write = [&](PlayerRow row) {
    if (!tsv && place == 0) out << table_heading();
    if (row.place.empty()) row.place = std::to_string(place + 1);
    out << (tsv ? tsv_row(row) : table_row(row));
    ++place;
  };
  const auto write_records = [&](std::string_view records) {
    for (std::size_t at = 0; at < records.size(); at += kPlayerRecordSize) {
      write(row_of(PlayerRecord::from_bytes(records.substr(at, kPlayerRecordSize))));
    }
  };
  std::optional<File> players;
  std::optional<File> scratch;
  std::vector<std::uint64_t> run_ends;
  std::string torn;
  // No player file lists no players, and the lock's file is not made for it.
  if (!files.exists(kPlayerFileForReading)) {
    if (!tsv) out << "No players.\n";
    return;
  }
  // The file is read once, front to back, a part at a time, each under the lock and through
  // the one handle, so a record is read exactly once: saved between two parts, it is listed
  // as it stood or as it stands, never twice or not at all. Only a file of more than one
  // part needs the scratch file.
  for (std::uint64_t first = 1;; first += records_per_part) {
    Part part;
    {
      PlayerFileLock lock(files);
      if (!players) {
        try {
          players.emplace(files, kPlayerFileForReading, FileMode::kRead);
        } catch (const IoError& error) {
          if (error.error_number != ENOENT) throw;  // a reset took it away meanwhile
          break;
        }
      }
      part = read_part(*players, first, records_per_part);
    }
    if (part.last && !scratch) {
      write_records(part.records);
      torn = std::move(part.torn);
      break;
    }
    if (!scratch) scratch.emplace(File::scratch(files, kPlayerFileForWriting));
    scratch->append(part.records);
    run_ends.push_back((run_ends.empty() ? 0 : run_ends.back()) + part.records.size());
    if (!part.last) continue;
    torn = std::move(part.torn);
    Merge merge(*scratch, run_ends, records_per_part);
    while (const auto record = merge.next()) write(row_of(PlayerRecord::from_bytes(*record)));
    break;
  }
  if (!torn.empty()) {
    write({.place = "torn",
           .name = listed(std::string_view(torn).substr(0, kPlayerNameLength)),
           .money = {},
           .date = {},
           .torn_bytes = torn.size()});
  }
  if (place == 0 && !tsv) out << "No players.\n";
}

}  // namespace craps
