/*
 * Turns the league file into a LeagueConfig, or into the first fault found, worded with its line
 * where it has one. Each `key = value` line is looked up in a table whose rows pair a name with a
 * setter; the setter checks the value, stores it and gives back what is wrong. Lines that give a
 * member's public key are handled apart, as there may be many. Missing keys, and public keys for
 * addresses outside the nodes, can be told only after the last line, so those tests come at the
 * end.
 */
#include "league/league_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "common/sysop_text.h"
#include "common/text.h"
#include "league/board.h"

namespace craps {

namespace {

constexpr std::size_t kMaxLeagueFile = 65536;
constexpr int kMaxStaleDays = 3650;
constexpr std::string_view kKeyLine = "key";

using Setter = std::function<std::optional<std::string>(LeagueConfig&, std::string_view)>;

// One row of the table of keys. The setter's text follows the quoted key name in the message, so
// it starts as a predicate, such as "needs a value".
struct LeagueKey {
  std::string_view name;
  Setter set;  // gives what is wrong with the value, or nothing
  bool required = true;
};

// Makes a setter for the field pointed to, so one check serves each key whose value is a single
// word on a board line.
Setter word(std::string LeagueConfig::*field) {
  return [field](LeagueConfig& config, std::string_view value) -> std::optional<std::string> {
    if (!is_board_word(value)) return "must be one word of at most 32 characters, without '='";
    config.*field = value;
    return std::nullopt;
  };
}

// Makes a setter for free text such as a name or a path. The limit counts bytes, not characters.
Setter text(std::string LeagueConfig::*field, std::size_t max_length) {
  return [=](LeagueConfig& config, std::string_view value) -> std::optional<std::string> {
    if (value.empty()) return "needs a value";
    if (value.size() > max_length) return "is longer than " + std::to_string(max_length);
    for (const char c : value) {
      // The cast matters where char is signed: without it, bytes from 128 up would be negative and
      // accented letters would pass for control characters.
      if (static_cast<unsigned char>(c) < 32 || c == 127) return "holds a control character";
    }
    config.*field = value;
    return std::nullopt;
  };
}

std::optional<std::string> set_address(LeagueConfig& config, std::string_view value) {
  const auto address = parse_ftn_address(value);
  if (!address) return quote_for_sysop(value) + " is not an address zone:net/node[.point]";
  config.address = *address;
  return std::nullopt;
}

// Splits the value at spaces and keeps the order given, which the reports follow.
std::optional<std::string> set_nodes(LeagueConfig& config, std::string_view value) {
  config.nodes.clear();
  for (std::size_t at = 0; at < value.size();) {
    // After the last item find gives npos, which is cut to the size, and `at` then steps past the
    // end and stops the loop. In "1:2/3  1:2/4" the items end at 5, 6 and 12; the second is empty,
    // from the doubled space, and is skipped.
    const std::size_t end = std::min(value.find(' ', at), value.size());
    const std::string_view item = value.substr(at, end - at);
    at = end + 1;
    if (item.empty()) continue;
    const auto address = parse_ftn_address(item);
    if (!address) return quote_for_sysop(item) + " is not an address zone:net/node[.point]";
    // Each node once, as each key is given once, so the league's lists need no look back.
    if (std::find(config.nodes.begin(), config.nodes.end(), *address) != config.nodes.end()) {
      return "names " + address->text() + " twice";
    }
    config.nodes.push_back(*address);
  }
  if (config.nodes.empty()) return "needs at least one address";
  return std::nullopt;
}

// 0 is allowed and makes the check call silent any member without a board of today or later.
std::optional<std::string> set_stale_days(LeagueConfig& config, std::string_view value) {
  const std::optional<int> days = small_whole_number(value);
  if (!days || *days > kMaxStaleDays) {
    return "must be a whole number of days from 0 to " + std::to_string(kMaxStaleDays);
  }
  config.stale_days = *days;
  return std::nullopt;
}

// The rows are matched by position with `seen_on` in parse_league_file, so a new key means raising
// the size there as well as here.
const std::array<LeagueKey, 10>& keys() {
  static const std::array<LeagueKey, 10> kKeys = {{
      {"league", word(&LeagueConfig::league)},
      {"epoch", word(&LeagueConfig::epoch)},
      {"address", set_address},
      {"bbs", text(&LeagueConfig::bbs, kMaxBbsName)},
      {"area", word(&LeagueConfig::area)},
      {"messages", text(&LeagueConfig::messages, 4096)},
      {"nodes", set_nodes},
      {"ansi_bulletin", text(&LeagueConfig::ansi_bulletin, 4096)},
      {"plain_bulletin", text(&LeagueConfig::plain_bulletin, 4096)},
      {"stale_days", set_stale_days, false},
  }};
  return kKeys;
}

std::string at_line(int line) {
  return std::string(kLeagueFile) + " line " + std::to_string(line) + ": ";
}

// A `key ADDRESS = PUBLIC-KEY` line, taken into the config; gives what is wrong with it.
// Whether the address is one of the nodes is known only once the whole file is read.
std::optional<std::string> take_member_key(LeagueConfig& config, std::vector<int>& lines,
                                           std::string_view address_text, std::string_view value,
                                           int number) {
  const auto address = parse_ftn_address(address_text);
  if (!address) {
    return quote_for_sysop(address_text) + " after 'key' is not an address zone:net/node[.point]";
  }
  const auto key = parse_public_key(value);
  if (!key) {
    return "the key for " + address->text() +
           " is not a public key (the base64 line --league-keygen prints)";
  }
  // `lines` runs beside config.keys, entry for entry, so that a second key can name the line of
  // the first. Both are appended to together below, and nowhere else.
  for (std::size_t i = 0; i < config.keys.size(); ++i) {
    if (config.keys[i].address == *address) {
      return "a key for " + address->text() + " was given already on line " +
             std::to_string(lines[i]);
    }
  }
  config.keys.push_back({*address, *key});
  lines.push_back(number);
  return std::nullopt;
}

}  // namespace

// The pointer leads into `keys`, so it is good only while this config lives and its keys are not
// added to. nullptr means the member has no key line.
const PublicKey* LeagueConfig::key_of(const FtnAddress& member) const {
  for (const MemberKey& given : keys) {
    if (given.address == member) return &given.key;
  }
  return nullptr;
}

// Stops at the first fault, so the sysop is told of one at a time, and a config is returned only
// when the whole file passed.
std::variant<LeagueConfig, LeagueFileError> parse_league_file(std::string_view file) {
  LeagueConfig config;
  std::array<int, 10> seen_on{};  // the line each key was given on, 0 for not yet
  std::vector<int> key_lines;     // the line of each member's key
  int number = 0;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t end = std::min(file.find('\n', at), file.size());
    std::string_view line = file.substr(at, end - at);
    at = end + 1;
    ++number;
    // Lets a file with CRLF line ends read the same as one with LF.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = without_blanks(line);
    // Only whole lines are comments: a '#' is at home in a BBS's name or a path.
    if (line.empty() || line.front() == '#') continue;
    // The first '=' splits the line, so a value may hold others: "bbs = A=B" gives "A=B", and the
    // padding at the end of a base64 key is kept.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return LeagueFileError{at_line(number) + "expected key = value"};
    }
    const std::string_view name = without_blanks(line.substr(0, equals));
    const std::string_view value = without_blanks(line.substr(equals + 1));
    // A blank must follow the word, so "key" alone or "keys" goes on to the table and is refused
    // as unknown, while "key 1:2/3" leaves the address "1:2/3".
    if (name.starts_with(kKeyLine) && name.size() > kKeyLine.size() &&
        (name[kKeyLine.size()] == ' ' || name[kKeyLine.size()] == '\t')) {
      const std::string_view address = without_blanks(name.substr(kKeyLine.size() + 1));
      if (auto wrong = take_member_key(config, key_lines, address, value, number)) {
        return LeagueFileError{at_line(number) + *wrong};
      }
      continue;
    }
    const auto& all = keys();
    const auto key =
        std::find_if(all.begin(), all.end(), [&](const LeagueKey& k) { return k.name == name; });
    if (key == all.end()) {
      return LeagueFileError{at_line(number) + "unknown key " + quote_for_sysop(name)};
    }
    // The row's position in the table is its place in `seen_on`. Line numbers start at 1, so 0 can
    // stand for not yet given.
    int& seen = seen_on[static_cast<std::size_t>(key - all.begin())];
    if (seen != 0) {
      return LeagueFileError{at_line(number) + quote_for_sysop(name) +
                             " was given already on line " + std::to_string(seen)};
    }
    seen = number;
    if (auto wrong = key->set(config, value)) {
      return LeagueFileError{at_line(number) + quote_for_sysop(name) + " " + *wrong};
    }
  }
  // A required key never given is a fault of the whole file, so no line is named. An absent
  // stale_days leaves the config's default.
  for (std::size_t i = 0; i < seen_on.size(); ++i) {
    if (seen_on[i] == 0 && keys()[i].required) {
      return LeagueFileError{std::string(kLeagueFile) + ": the key '" +
                             std::string(keys()[i].name) + "' is missing"};
    }
  }
  // Done after the loop so that key lines may stand above the 'nodes' line; key_lines still gives
  // the line to blame.
  for (std::size_t i = 0; i < config.keys.size(); ++i) {
    const FtnAddress& member = config.keys[i].address;
    if (std::find(config.nodes.begin(), config.nodes.end(), member) == config.nodes.end()) {
      return LeagueFileError{at_line(key_lines[i]) + "a key for " + member.text() +
                             ", which is not one of the 'nodes'"};
    }
  }
  return config;
}

std::variant<LeagueConfig, LeagueFileError> read_league_file(Files& files) {
  std::string text;
  try {
    File file(files, kLeagueFile, FileMode::kReadLinked);
    // Asks for one byte more than the limit, so a file that is too long shows as 65537 bytes and
    // is refused below, not read as if it ended at the limit.
    text = file.read_span(0, kMaxLeagueFile + 1);
  } catch (const IoError& error) {
    // A file that cannot be read is returned as a league file error like a wrong line, so the
    // caller has one kind of failure to handle.
    return LeagueFileError{"cannot read " + std::string(kLeagueFile) + ": " +
                           std::strerror(error.error_number)};
  }
  if (text.size() > kMaxLeagueFile) {
    return LeagueFileError{std::string(kLeagueFile) + " is longer than a league file can be"};
  }
  return parse_league_file(text);
}

}  // namespace craps
