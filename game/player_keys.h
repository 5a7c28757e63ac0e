// CRAPSKEY.DAT: which name each of the host's stable user keys last played under, so that a
// caller who changes their alias keeps their record, and two keys never share one. Beside
// the player file and kept under its lock, replaced whole on every change. It holds no key,
// only each key's SHA-256, so nothing in it can show a key; the door never shows or logs
// one either.
//
// A key's record bears its alias, unless that is the name of another key's record or of a
// record no key owns: then the alias, cut to fit, a tilde and the first four hexadecimal
// digits of the key's SHA-256 ("??~1a2b"), more digits should that be taken too. The caller
// is still greeted by the alias.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace craps {

inline constexpr std::string_view kPlayerKeyFile = "CRAPSKEY.DAT";

// The record a key plays: its name (30 characters), and the key's own record under the
// name it had before, when that differs.
struct KeyedRecord {
  std::string name;
  std::optional<std::string> renamed_from;
};

// Under the player file's lock: the name the key's record bears for the caller's `alias` (as
// records hold names, 30 characters), its old record renamed to it when there is one, and
// the key remembered under it.
KeyedRecord follow_user_key(Files& files, std::string_view key, std::string_view alias);

// What follow_user_key would give, read without the lock and without making any file; the
// old name only when its record is there to be renamed.
KeyedRecord plan_user_key(Files& files, std::string_view key, std::string_view alias);

}  // namespace craps
