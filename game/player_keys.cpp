// The key file: fixed records of a key's digest as hex, a blank, the 30-character name and
// LF, read by offset, so that any byte a name holds stays in its record.
#include "game/player_keys.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "game/player_file.h"
#include "visit/failure.h"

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

// The names a key may bear for an alias, in the order they are tried: the alias, then the
// alias cut to make room for a tilde and ever more of the key's digest.
std::vector<std::string> names_for(std::string_view alias, std::string_view digest) {
  std::vector<std::string> names{blank_padded(alias, kPlayerNameLength)};
  const std::string_view trimmed = alias.substr(0, alias.find_last_not_of(' ') + 1);
  for (const std::size_t digits : {4, 8, 12, 16}) {
    const std::size_t room = kPlayerNameLength - 1 - digits;
    names.push_back(blank_padded(
        std::string(trimmed.substr(0, room)) + "~" + std::string(digest.substr(0, digits)),
        kPlayerNameLength));
  }
  return names;
}

// Which of `names` some record of the player file bears, in one pass, and the number of the
// first record named `numbered` (0 when none is).
struct NamesFound {
  std::vector<bool> present;
  std::uint64_t numbered = 0;
};

NamesFound find_names(Files& files, const std::vector<std::string>& names,
                      const std::optional<std::string>& numbered) {
  NamesFound found{std::vector<bool>(names.size(), false), 0};
  if (!files.exists(kPlayerFileForReading)) return found;
  File players(files, kPlayerFileForReading, FileMode::kRead);
  std::uint64_t number = 0;
  scan_players(players, [&](std::string_view bytes) {
    ++number;
    const std::string_view name = bytes.substr(0, kPlayerNameLength);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (name == names[i]) found.present[i] = true;
    }
    if (found.numbered == 0 && numbered && name == *numbered) found.numbered = number;
    return true;
  });
  return found;
}

// The key's plan and where in the key file it stands.
struct Plan {
  KeyedRecord record;
  std::optional<std::size_t> entry;  // the key's line in the key file
  std::uint64_t old_number = 0;      // the record to rename, 0 when none
};

Plan plan(Files& files, const std::vector<KeyRecord>& records, std::string_view key,
          std::string_view alias) {
  const std::string digest = sha256_hex(key);
  Plan plan;
  for (std::size_t i = 0; i < records.size() && !plan.entry; ++i) {
    if (records[i].digest == digest) plan.entry = i;
  }
  // A name the key file gives twice (as an older door let two keys share it) is the first
  // key's; the key's own name is one no key before it in the file claims.
  const auto claimed_by_other = [&](const std::string& name) {
    for (const KeyRecord& record : records) {
      if (record.name == name) return record.digest != digest;
    }
    return false;
  };
  std::optional<std::string> own;
  if (plan.entry && !claimed_by_other(records[*plan.entry].name)) {
    own = records[*plan.entry].name;
  }
  const std::vector<std::string> names = names_for(alias, digest);
  const NamesFound found = find_names(files, names, own);
  if (own && std::find(names.begin(), names.end(), *own) != names.end()) {
    plan.record.name = *own;
    return plan;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (claimed_by_other(names[i]) || found.present[i]) continue;
    plan.record.name = names[i];
    if (found.numbered != 0) {
      plan.record.renamed_from = own;
      plan.old_number = found.numbered;
    }
    return plan;
  }
  // Only someone who knew the key's digest could have taken every one of them.
  fail(FailureCode::kBadFileName, "every record name this caller's user key may bear is taken");
}

}  // namespace

KeyedRecord plan_user_key(Files& files, std::string_view key, std::string_view alias) {
  return plan(files, read_key_records(files), key, alias).record;
}

KeyedRecord follow_user_key(Files& files, std::string_view key, std::string_view alias) {
  PlayerFileLock lock(files);
  std::vector<KeyRecord> records = read_key_records(files);
  const Plan planned = plan(files, records, key, alias);
  if (planned.old_number != 0) {
    File players(files, kPlayerFileForWriting, FileMode::kReadWrite);
    PlayerRecord record = read_player(players, planned.old_number);
    std::copy(planned.record.name.begin(), planned.record.name.end(), record.name.begin());
    write_durably(files, players, planned.old_number, record);
  }
  if (planned.entry) {
    if (records[*planned.entry].name == planned.record.name) return planned.record;
    records[*planned.entry].name = planned.record.name;
  } else {
    records.push_back({sha256_hex(key), planned.record.name});
  }
  write_key_records(files, records);
  return planned.record;
}

}  // namespace craps
