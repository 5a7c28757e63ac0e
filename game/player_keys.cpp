// The key file: fixed records of a key's digest as hex, a blank, the 30-character name and
// LF, read by offset, so that any byte a name holds stays in its record.
#include "game/player_keys.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "game/player_file.h"

namespace craps {

namespace {

constexpr std::size_t kDigestLength = 64;
constexpr std::size_t kKeyRecordSize = kDigestLength + 1 + kPlayerNameLength + 1;

struct KeyRecord {
  std::string digest;
  std::string name;
};

std::vector<KeyRecord> read_key_records(Files& files) {
  std::vector<KeyRecord> records;
  std::optional<File> file;
  try {
    file.emplace(files, kPlayerKeyFile, FileMode::kRead);
  } catch (const IoError& error) {
    if (error.error_number == ENOENT) return records;  // no key has played yet
    throw;
  }
  for (std::uint64_t offset = 0;; offset += kKeyRecordSize) {
    const std::string bytes = file->read_span(offset, kKeyRecordSize);
    if (bytes.size() < kKeyRecordSize) return records;  // a torn tail is no record
    records.push_back(
        {bytes.substr(0, kDigestLength), bytes.substr(kDigestLength + 1, kPlayerNameLength)});
  }
}

void write_key_records(Files& files, const std::vector<KeyRecord>& records) {
  ReplacedFile out(files, kPlayerKeyFile, ".new");
  std::string bytes;
  for (const KeyRecord& record : records) {
    bytes += record.digest + ' ' + record.name + '\n';
  }
  out.append(bytes);
  out.commit();
}

// Renames the first record named `from` to `to`, if there is one and none is named `to`.
bool rename_record(Files& files, std::string_view from, std::string_view to) {
  if (!files.exists(kPlayerFileForReading)) return false;
  File players = open_player_file_for_reading(files);
  PlayerRecord record;
  if (find_player(players, to, record)) return false;
  const std::optional<std::uint64_t> number = find_player(players, from, record);
  if (!number) return false;
  const std::string padded = blank_padded(to, kPlayerNameLength);
  std::copy(padded.begin(), padded.end(), record.name.begin());
  write_durably(files, players, *number, record);
  return true;
}

}  // namespace

std::optional<std::string> key_last_name(Files& files, std::string_view key) {
  const std::string digest = sha256_hex(key);
  for (const KeyRecord& record : read_key_records(files)) {
    if (record.digest == digest) return record.name;
  }
  return std::nullopt;
}

KeyOutcome follow_user_key(Files& files, std::string_view key, std::string_view name) {
  const std::string digest = sha256_hex(key);
  const std::string padded = blank_padded(name, kPlayerNameLength);
  PlayerFileLock lock(files);
  std::vector<KeyRecord> records = read_key_records(files);
  KeyRecord* known = nullptr;
  for (KeyRecord& record : records) {
    if (record.digest == digest) known = &record;
  }
  if (known && known->name == padded) return KeyOutcome::kSameName;
  KeyOutcome outcome = KeyOutcome::kSameName;
  if (known) {
    outcome =
        rename_record(files, known->name, padded) ? KeyOutcome::kRenamed : KeyOutcome::kKeptApart;
    known->name = padded;
  } else {
    records.push_back({digest, padded});
  }
  write_key_records(files, records);
  return outcome;
}

}  // namespace craps
