// CRAPSKEY.DAT: which name each of the host's stable user keys last played under, so that a
// caller who changes their alias keeps their record. Beside the player file and kept under
// its lock, replaced whole on every change. It holds no key, only each key's SHA-256, so
// nothing in it can show a key; the door never shows or logs one either.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace craps {

inline constexpr std::string_view kPlayerKeyFile = "CRAPSKEY.DAT";

enum class KeyOutcome {
  kSameName,  // the key played under this name before, or never played
  kRenamed,   // the key's old record now bears the new name
  kKeptApart  // the new name had a record of its own, or the old one is gone; nothing renamed
};

// Under the player file's lock: when `key` last played under another name whose record is
// still there and no record has `name` yet, that record is renamed to `name`. Then the key
// is remembered under `name`. `name` is the caller's name as records hold it (30
// characters).
KeyOutcome follow_user_key(Files& files, std::string_view key, std::string_view name);

// The name `key` last played under, read without the lock and without making any file.
std::optional<std::string> key_last_name(Files& files, std::string_view key);

}  // namespace craps
