// The player file CRAPSUSR.DAT: one 59-byte record per caller since the last monthly
// reset, the daily rule, and the moments the caller's record is written back.
//
// Several copies of the door may run at once on one BBS, all on this file. Each task on it
// (the reset's check and delete, the search and the append of a new caller, a rewrite, the
// ranking pass) runs under one lock that every copy takes, and none holds it while the
// caller is asked anything.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "visit/player_record.h"
#include "visit/visit.h"

namespace craps {

enum class LoadResult { kReady, kAlreadyPlayed };

// DOS never told the spellings apart: the file is read under one and written under the other.
inline constexpr std::string_view kPlayerFileForReading = "crapsusr.dat";
inline constexpr std::string_view kPlayerFileForWriting = "CRAPSUSR.DAT";
// Beside the player file and never deleted, so that its lock outlives the monthly reset.
inline constexpr std::string_view kPlayerLockFile = "CRAPSUSR.LCK";
// Every task under the lock is short; a copy still waiting after this is stuck or dead.
inline constexpr std::chrono::milliseconds kPlayerLockWait{5000};

// The date of the last monthly reset, so that the reset of a month's 1st happens once: a
// later visit that day deletes nothing, whatever record 1 holds.
inline constexpr std::string_view kResetMarkFile = "CRAPSUSR.RST";

// On the 1st of a month, at its first visit: the player file and both bulletins deleted.
void reset_month_if_due(Visit& visit);
// Notes a reset made today (the caller holds the lock).
void mark_month_reset(Files& files, const LocalTime& today);
// The reset's deletions, in its order: the player file, the ANSI and the plain bulletin.
// Gives the paths of those that were there. The caller holds the lock.
std::vector<std::string> delete_month_files(Files& files, std::string_view ansi_bulletin_path,
                                            std::string_view plain_bulletin_path);
// Takes every record named `name` (padded to the name's width) out of the player file,
// keeping a torn tail, and gives how many went; the file is written whole under the lock and
// renamed over the old one. The bulletins' places must take a file first, so that a wrong
// path changes nothing, and so must the page's and its fragment's when `page_path` names
// one. With no player file, or no such name, nothing is written.
int remove_player_records(Files& files, std::string_view name, std::string_view ansi_bulletin_path,
                          std::string_view plain_bulletin_path, std::string_view page_path = {});
LoadResult load_player(Visit& visit);
void save_player(Visit& visit, std::string_view money_text);
// After a visit was cut off (hang-up, time limit, input timeout), writes the record as it
// stood after the last decided bet, if one was decided since the last write; a bet still
// in its throws is void. Gives the door's exit code: 1 when the write failed (logged).
int keep_play_after_cut_off(Visit& visit);

// The lock all copies of the door take for one task on the player file (and on the
// bulletin files that are made from it), held until this goes out of scope. Waiting
// longer than `wait` is a failure (IoError).
class PlayerFileLock {
 public:
  explicit PlayerFileLock(Files& files, std::chrono::milliseconds wait = kPlayerLockWait);

 private:
  File file_;
};

// The number of whole records; a torn tail left by a crash does not count.
// Opens the player file for a read; one that is not there yet is created under the name
// sysops know it by.
File open_player_file_for_reading(Files& files);

// The record written as record `number` and on the disk before the lock is let go, so
// that nothing shown afterwards rests on a play a power cut could take back. A record past
// the end that cannot be written whole is cut off again: no torn record stays behind.
void write_durably(Files& files, File& players, std::uint64_t number, const PlayerRecord& record);

std::uint64_t player_count(File& players);
// Record `number` (from 1); bytes the file lacks read as NUL.
PlayerRecord read_player(File& players, std::uint64_t number);
void write_player(File& players, std::uint64_t number, const PlayerRecord& record);
// The bytes after the last whole record: what a crash mid-write left, or nothing.
std::string read_torn_tail(File& players);
// Calls each(bytes) with the 59 bytes of every whole record in record order, reading the
// file front to back a buffer at a time, until each returns false. Gives the number of
// the last record it was called with.
template <typename Each>
std::uint64_t scan_players(File& players, Each&& each);

// The number of the first record whose name is `name` byte for byte (30 characters),
// read in one buffered pass; the record itself goes to `found`.
std::optional<std::uint64_t> find_player(File& players, std::string_view name, PlayerRecord& found);

inline constexpr std::size_t kScanRecords = 2048;  // a buffer of 118 KiB, as cat reads

template <typename Each>
std::uint64_t scan_players(File& players, Each&& each) {
  std::string buffer(kPlayerRecordSize * kScanRecords, '\0');
  std::uint64_t offset = 0, number = 0;
  std::size_t filled = 0;
  for (;;) {
    const std::size_t got = players.read_at(offset, std::span<char>(buffer).subspan(filled));
    if (got == 0) return number;  // a torn tail is never passed on
    offset += got;
    filled += got;
    const std::size_t whole = filled - filled % kPlayerRecordSize;
    for (std::size_t at = 0; at < whole; at += kPlayerRecordSize) {
      ++number;
      if (!each(std::string_view(buffer.data() + at, kPlayerRecordSize))) return number;
    }
    buffer.replace(0, filled - whole, buffer, whole, filled - whole);
    filled -= whole;
  }
}

}  // namespace craps
