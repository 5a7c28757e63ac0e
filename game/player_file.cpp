// The player file: the monthly reset, finding or adding the caller, the daily rule and the
// rewrites of the caller's record.
#include "game/player_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/clock.h"
#include "common/number_text.h"
#include "game/score_page.h"
#include "visit/failure.h"

namespace craps {

namespace {

template <std::size_t N>
void set_field(std::array<char, N>& field, std::string_view text) {
  const std::string padded = blank_padded(text, N);
  std::copy(padded.begin(), padded.end(), field.begin());
}

PlayerRecord new_record(std::string_view name) {
  PlayerRecord record;
  set_field(record.name, name);
  set_field(record.play_date, kNewPlayerDate);
  set_field(record.money_text, format_number(kStartingMoney));
  return record;  // reserved stays four zero bytes, a single of 0.0
}

// Deletes a file for the reset; one that is not there needs no deleting. Tells whether
// there was one.
bool remove_if_present(Files& files, std::string_view path) {
  try {
    files.remove(path);
    return true;
  } catch (IoError& error) {
    if (error.error_number != ENOENT) {
      error.path = path;
      throw;
    }
    return false;
  }
}

std::uint64_t offset_of(std::uint64_t number) {
  return (number - 1) * kPlayerRecordSize;
}

}  // namespace

PlayerFileLock::PlayerFileLock(Files& files, std::chrono::milliseconds wait)
    : file_(files, kPlayerLockFile, FileMode::kReadWrite) {
  file_.lock(wait);
}

std::uint64_t player_count(File& players) {
  return players.size() / kPlayerRecordSize;
}

void write_durably(Files& files, File& players, std::uint64_t number, const PlayerRecord& record) {
  const std::uint64_t old_size = players.size();
  const bool grows = offset_of(number) + kPlayerRecordSize > old_size;
  const std::string old_bytes =
      grows ? "" : players.read_span(offset_of(number), kPlayerRecordSize);
  try {
    players.write_at(offset_of(number), record.bytes());
    players.sync();
  } catch (const IoError&) {
    // The caller is told the save failed, so the file must not show it either.
    try {
      if (grows) {
        players.truncate(old_size);
      } else {
        players.write_at(offset_of(number), old_bytes);
      }
    } catch (const IoError&) {
      // The write's own failure is the one reported; a torn tail is skipped by readers.
    }
    throw;
  }
  // A file the first caller created, or one a reset took away, has an entry to sync too.
  if (grows) files.sync_folder(kPlayerFileForWriting);
}

PlayerRecord read_player(File& players, std::uint64_t number) {
  return PlayerRecord::from_bytes(players.read_span(offset_of(number), kPlayerRecordSize));
}

std::string read_torn_tail(File& players) {
  const std::uint64_t size = players.size();
  const std::uint64_t whole = size - size % kPlayerRecordSize;
  return players.read_span(whole, static_cast<std::size_t>(size - whole));
}

void write_player(File& players, std::uint64_t number, const PlayerRecord& record) {
  players.write_at(offset_of(number), record.bytes());
}

std::optional<std::uint64_t> find_player(File& players, std::string_view name,
                                         PlayerRecord& found) {
  if (name.size() != kPlayerNameLength) return std::nullopt;
  bool matched = false;
  const std::uint64_t number = scan_players(players, [&](std::string_view bytes) {
    // A fixed length, so the comparison is a few word compares rather than a call.
    if (std::memcmp(bytes.data(), name.data(), kPlayerNameLength) != 0) return true;
    found = PlayerRecord::from_bytes(bytes);
    matched = true;
    return false;
  });
  if (!matched) return std::nullopt;
  return number;
}

File open_player_file_for_reading(Files& files) {
  try {
    if (!files.exists(kPlayerFileForReading)) {
      return File(files, kPlayerFileForWriting, FileMode::kReadWrite);
    }
    return File(files, kPlayerFileForReading, FileMode::kReadWrite);
  } catch (IoError& error) {
    error.path = kPlayerFileForWriting;  // whatever its spelling, the name sysops know
    throw;
  }
}

namespace {

// The date of the last reset, or nothing when no reset has left its mark.
std::optional<std::string> last_reset(Files& files) {
  try {
    File mark(files, kResetMarkFile, FileMode::kReadReplaced);
    LineReader reader(mark, 16);
    return reader.next();
  } catch (const IoError& error) {
    if (error.error_number != ENOENT) throw;
    return std::nullopt;
  }
}

bool written_on(Files& files, std::string_view date) {
  // Only looks: a missing file is not made here just for the reset to take it away.
  if (!files.exists(kPlayerFileForReading)) return false;
  File players(files, kPlayerFileForReading, FileMode::kRead);
  bool found = false;
  scan_players(players, [&](std::string_view bytes) {
    found = field_text(PlayerRecord::from_bytes(bytes).play_date) == date;
    return !found;
  });
  return found;
}

}  // namespace

void reset_month_if_due(Visit& visit) {
  Files& files = visit.platform.files();
  const LocalTime now = visit.platform.now();
  if (now.day != 1) return;
  const std::string today = date_text(now);
  PlayerFileLock lock(files);
  // Once a month: the mark says whether this 1st's reset is done, whatever record 1
  // holds. A file with a record played today was reset today by a copy that left no mark.
  if (last_reset(files) == today) return;
  if (!written_on(files, today)) {
    delete_month_files(files, visit.caller.ansi_bulletin_path, visit.caller.plain_bulletin_path);
  }
  mark_month_reset(files, now);
}

void mark_month_reset(Files& files, const LocalTime& today) {
  ReplacedFile mark(files, kResetMarkFile, ".new");
  mark.append(date_text(today) + "\n");
  mark.commit();
}

std::vector<std::string> delete_month_files(Files& files, std::string_view ansi_bulletin_path,
                                            std::string_view plain_bulletin_path) {
  std::vector<std::string> deleted;
  for (const std::string_view path :
       {kPlayerFileForWriting, ansi_bulletin_path, plain_bulletin_path}) {
    if (remove_if_present(files, path)) deleted.emplace_back(path);
  }
  // Gone for good before anyone is told: a power cut must not bring last month back.
  for (const std::string& path : deleted) files.sync_folder(path);
  return deleted;
}

int remove_player_records(Files& files, std::string_view name, std::string_view ansi_bulletin_path,
                          std::string_view plain_bulletin_path, std::string_view page_path) {
  // With no player file there is nothing to take out, and nothing is created.
  if (!files.exists(kPlayerFileForReading)) return 0;
  PlayerFileLock lock(files);
  if (!files.exists(kPlayerFileForReading)) return 0;  // a reset took it away meanwhile
  File players(files, kPlayerFileForReading, FileMode::kRead);
  PlayerRecord found;
  if (!find_player(players, name, found)) return 0;
  {
    // The names are the ones visits write beside the bulletins, which is why this runs
    // under the lock.
    ReplacedFile ansi(files, ansi_bulletin_path, ".new-ansi");
    ReplacedFile plain(files, plain_bulletin_path, ".new-plain");
    if (!page_path.empty()) {
      ReplacedFile page(files, page_path, ".new-page");
      ReplacedFile fragment(files, fragment_path(page_path), ".new-page");
    }
  }
  ReplacedFile replaced(files, kPlayerFileForWriting, ".new");
  int removed = 0;
  std::string kept;
  scan_players(players, [&](std::string_view bytes) {
    if (bytes.substr(0, kPlayerNameLength) == name) {
      ++removed;
    } else {
      kept += bytes;
    }
    if (kept.size() >= kPlayerRecordSize * kScanRecords) {
      replaced.append(kept);
      kept.clear();
    }
    return true;
  });
  replaced.append(kept + read_torn_tail(players));
  replaced.commit();
  return removed;
}

LoadResult load_player(Visit& visit) {
  CallerInfo& caller = visit.caller;
  caller.caller_name = blank_padded(caller.caller_name, kPlayerNameLength);
  const std::string name = caller.record_name.empty()
                               ? caller.caller_name
                               : blank_padded(caller.record_name, kPlayerNameLength);
  CurrentPlayer& player = visit.player;
  Files& files = visit.platform.files();
  {
    // Search and append under one lock: a caller another copy added meanwhile is found.
    PlayerFileLock lock(files);
    std::optional<std::uint64_t> number;
    {
      File players = open_player_file_for_reading(files);
      number = find_player(players, name, player.record);
    }
    if (!number) {
      File players(files, kPlayerFileForWriting, FileMode::kReadWrite);
      player.record = new_record(name);
      // After a torn tail the new record takes the torn bytes' place, so every record
      // stays at its own offset.
      number = player_count(players) + 1;
      write_durably(files, players, *number, player.record);
    }
    player.record_number = *number;
  }
  visit.money_on_entry = parse_number(field_text(player.record.money_text));
  const std::string today = date_text(visit.platform.now());
  if (field_text(player.record.play_date) == today) return LoadResult::kAlreadyPlayed;
  set_field(player.record.play_date, today);
  player.rolls_used = 0;
  player.money = parse_number(field_text(player.record.money_text));
  return LoadResult::kReady;
}

void save_player(Visit& visit, std::string_view money_text) {
  CurrentPlayer& player = visit.player;
  set_field(player.record.money_text, money_text);
  Files& files = visit.platform.files();
  PlayerFileLock lock(files);
  File players(files, kPlayerFileForWriting, FileMode::kReadWrite);
  // Another copy's monthly reset may have replaced the file since the caller entered: the
  // record goes where the caller's name stands now, or is added again when it is gone,
  // and never over someone else's.
  const std::uint64_t count = player_count(players);
  std::uint64_t number = player.record_number;
  if (number < 1 || number > count || read_player(players, number).name != player.record.name) {
    PlayerRecord ignored;
    number = find_player(players, field_text(player.record.name), ignored).value_or(count + 1);
  }
  write_durably(files, players, number, player.record);
  player.record_number = number;
  player.decided_bet_unsaved = false;
}

int keep_play_after_cut_off(Visit& visit) {
  const CurrentPlayer& player = visit.player;
  if (!player.decided_bet_unsaved) return 0;
  try {
    // A caller who lost everything is stored as the broke ending stores them.
    save_player(visit, player.money == 0 ? "0" : format_number(player.money));
  } catch (const IoError& error) {
    log_failure(visit, failure_from(error));
    return 1;
  }
  return 0;
}

}  // namespace craps
