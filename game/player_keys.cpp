// The key file: fixed records of a key's digest as hex, a blank, the 30-character name and
// LF, read by offset, so that any byte a name holds stays in its record. While a key's record
// is being renamed, a second record of its digest with '<' in place of the blank gives the
// name the record had: the key file names the new name before the record is renamed, so that
// a visit after a failure at any step finds the record under one name or the other and
// finishes the rename. A reader that looks at the first record of a digest only sees the new
// name, and other keys see both names as taken.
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
constexpr char kNameMark = ' ';
constexpr char kRenamedFromMark = '<';

struct KeyRecord {
  std::string digest;
  std::string name;
  bool renamed_from = false;  // the name the key's record had before a rename not yet done
  friend bool operator==(const KeyRecord&, const KeyRecord&) = default;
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
    records.push_back({bytes.substr(0, kDigestLength),
                       bytes.substr(kDigestLength + 1, kPlayerNameLength),
                       bytes[kDigestLength] == kRenamedFromMark});
  }
}

void write_key_records(Files& files, const std::vector<KeyRecord>& records) {
  ReplacedFile out(files, kPlayerKeyFile, ".new");
  std::string bytes;
  for (const KeyRecord& record : records) {
    bytes +=
        record.digest + (record.renamed_from ? kRenamedFromMark : kNameMark) + record.name + '\n';
  }
  out.append(bytes);
  out.commit();
}

// The key file with the key's records as given: its name where its first record stood (or
// at the end), followed by the name its record is being renamed from, when there is one.
std::vector<KeyRecord> with_key(const std::vector<KeyRecord>& records, const std::string& digest,
                                const std::string& name,
                                const std::optional<std::string>& renamed_from) {
  std::vector<KeyRecord> result;
  bool placed = false;
  const auto place = [&] {
    result.push_back({digest, name});
    if (renamed_from) result.push_back({digest, *renamed_from, true});
    placed = true;
  };
  for (const KeyRecord& record : records) {
    if (record.digest != digest) {
      result.push_back(record);
    } else if (!placed) {
      place();
    }
  }
  if (!placed) place();
  return result;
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
// first record bearing each of `numbered` (0 when none does).
struct NamesFound {
  std::vector<bool> present;
  std::vector<std::uint64_t> numbers;
};

NamesFound find_names(Files& files, const std::vector<std::string>& names,
                      const std::vector<std::string>& numbered) {
  NamesFound found{std::vector<bool>(names.size(), false),
                   std::vector<std::uint64_t>(numbered.size(), 0)};
  if (!files.exists(kPlayerFileForReading)) return found;
  File players(files, kPlayerFileForReading, FileMode::kRead);
  std::uint64_t number = 0;
  scan_players(players, [&](std::string_view bytes) {
    ++number;
    const std::string_view name = bytes.substr(0, kPlayerNameLength);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (name == names[i]) found.present[i] = true;
    }
    for (std::size_t i = 0; i < numbered.size(); ++i) {
      if (found.numbers[i] == 0 && name == numbered[i]) found.numbers[i] = number;
    }
    return true;
  });
  return found;
}

// The key's plan: the name its record is to bear, the record to rename to it (0 when none),
// and whether the key file must change.
struct Plan {
  KeyedRecord record;
  std::uint64_t old_number = 0;
  bool key_file_changes = false;
};

Plan plan(Files& files, const std::vector<KeyRecord>& records, const std::string& digest,
          std::string_view alias) {
  const KeyRecord* entry = nullptr;
  const KeyRecord* previous = nullptr;
  for (const KeyRecord& record : records) {
    if (record.digest != digest) continue;
    if (!record.renamed_from && !entry) entry = &record;
    if (record.renamed_from && !previous) previous = &record;
  }
  // A name the key file gives twice (as an older door let two keys share it) is the first
  // key's; the key's own names are ones no key before it in the file claims.
  const auto claimed_by_other = [&](const std::string& name) {
    for (const KeyRecord& record : records) {
      if (record.name == name) return record.digest != digest;
    }
    return false;
  };
  std::vector<std::string> own;  // the key's name, then the one a rename left behind
  if (entry && !claimed_by_other(entry->name)) own.push_back(entry->name);
  if (previous && !own.empty() && previous->name != own.front() &&
      !claimed_by_other(previous->name)) {
    own.push_back(previous->name);
  }
  const std::vector<std::string> names = names_for(alias, digest);
  const NamesFound found = find_names(files, names, own);
  // The name the key's record bears now, under its new name if a rename was done.
  std::optional<std::string> current;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < own.size() && !current; ++i) {
    if (found.numbers[i] != 0) {
      current = own[i];
      number = found.numbers[i];
    }
  }
  const auto choose = [&](const std::string& name) {
    Plan plan;
    plan.record.name = name;
    if (current && *current != name) {
      plan.record.renamed_from = current;
      plan.old_number = number;
    }
    plan.key_file_changes = !entry || entry->name != name || previous;
    return plan;
  };
  const auto is_alias = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (!own.empty() && is_alias(own.front())) return choose(own.front());
  if (current && is_alias(*current)) return choose(*current);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!claimed_by_other(names[i]) && !found.present[i]) return choose(names[i]);
  }
  // Only someone who knew the key's digest could have taken every one of them.
  fail(FailureCode::kBadFileName, "every record name this caller's user key may bear is taken");
}

}  // namespace

KeyedRecord plan_user_key(Files& files, std::string_view key, std::string_view alias) {
  return plan(files, read_key_records(files), sha256_hex(key), alias).record;
}

KeyedRecord follow_user_key(Files& files, std::string_view key, std::string_view alias) {
  PlayerFileLock lock(files);
  const std::string digest = sha256_hex(key);
  const std::vector<KeyRecord> records = read_key_records(files);
  const Plan planned = plan(files, records, digest, alias);
  const std::string& name = planned.record.name;
  if (planned.old_number != 0) {
    // The key file first names both, so that whichever name the record bears after a
    // failure the next visit finds it and finishes.
    const std::vector<KeyRecord> renaming =
        with_key(records, digest, name, planned.record.renamed_from);
    if (renaming != records) write_key_records(files, renaming);
    File players(files, kPlayerFileForWriting, FileMode::kReadWrite);
    PlayerRecord record = read_player(players, planned.old_number);
    std::copy(name.begin(), name.end(), record.name.begin());
    write_durably(files, players, planned.old_number, record);
  }
  if (planned.key_file_changes) write_key_records(files, with_key(records, digest, name, {}));
  return planned.record;
}

}  // namespace craps
