/*
 * Turns the text of LEAGUE.CFG into a LeagueConfig, or into one error worded for the sysop.
 * read_league_file fetches the text within a size limit and hands it to parse_league_file, which
 * splits it into lines and looks each key up in a table. The table pairs a key with a setter that
 * checks the value and stores it, or says what is wrong with it. Parsing stops at the first error,
 * and a config is returned only when each key of the table was given exactly once.
 */
#include "league/league_file.h"

#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "common/text.h"
#include "league/board.h"

namespace craps {

namespace {

constexpr std::size_t kMaxLeagueFile = 65536;
constexpr std::size_t kMaxBbsName = 60;

using Setter = std::function<std::optional<std::string>(LeagueConfig&, std::string_view)>;

// The setter's complaint is a sentence ending without its subject, because parse_league_file puts
// the line number and the quoted key name before it.
struct LeagueKey {
  std::string_view name;
  Setter set;  // gives what is wrong with the value, or nothing
};

// Builds a setter for one string member, chosen by the member pointer, so that several keys can
// share the same check.
Setter word(std::string LeagueConfig::*field) {
  return [field](LeagueConfig& config, std::string_view value) -> std::optional<std::string> {
    if (!is_board_word(value)) return "must be one word of at most 32 characters, without '='";
    config.*field = value;
    return std::nullopt;
  };
}

// Like word, but for values that may contain blanks, such as a BBS's name or a path. The length is
// counted in bytes, and a value of exactly max_length passes.
Setter text(std::string LeagueConfig::*field, std::size_t max_length) {
  return [=](LeagueConfig& config, std::string_view value) -> std::optional<std::string> {
    if (value.empty()) return "needs a value";
    if (value.size() > max_length) return "is longer than " + std::to_string(max_length);
    for (const char c : value) {
      // The cast matters where char is signed: bytes from 128 up would be negative there, and
      // accented letters would be refused as control characters.
      if (static_cast<unsigned char>(c) < 32 || c == 127) return "holds a control character";
    }
    config.*field = value;
    return std::nullopt;
  };
}

std::optional<std::string> set_address(LeagueConfig& config, std::string_view value) {
  const auto address = parse_ftn_address(value);
  if (!address) return "'" + std::string(value) + "' is not an address zone:net/node[.point]";
  config.address = *address;
  return std::nullopt;
}

// Splits the value at blanks and keeps the addresses in the order given, repeats included. One bad
// address refuses the whole list.
std::optional<std::string> set_nodes(LeagueConfig& config, std::string_view value) {
  config.nodes.clear();
  for (std::size_t at = 0; at < value.size();) {
    // At the last address find gives npos, and min turns that into the end of the text.
    const std::size_t end = std::min(value.find(' ', at), value.size());
    const std::string_view item = value.substr(at, end - at);
    at = end + 1;
    // Two blanks in a row give an empty item between them: "1:2/3  1:2/4" splits into "1:2/3", ""
    // and "1:2/4".
    if (item.empty()) continue;
    const auto address = parse_ftn_address(item);
    if (!address) return "'" + std::string(item) + "' is not an address zone:net/node[.point]";
    config.nodes.push_back(*address);
  }
  if (config.nodes.empty()) return "needs at least one address";
  return std::nullopt;
}

// Built on the first call and shared after that. A key's position here is also its index in
// seen_on in parse_league_file, so a new key means raising the size in both places. Missing keys
// are reported in this order.
const std::array<LeagueKey, 9>& keys() {
  static const std::array<LeagueKey, 9> kKeys = {{
      {"league", word(&LeagueConfig::league)},
      {"epoch", word(&LeagueConfig::epoch)},
      {"address", set_address},
      {"bbs", text(&LeagueConfig::bbs, kMaxBbsName)},
      {"area", word(&LeagueConfig::area)},
      {"messages", text(&LeagueConfig::messages, 4096)},
      {"nodes", set_nodes},
      {"ansi_bulletin", text(&LeagueConfig::ansi_bulletin, 4096)},
      {"plain_bulletin", text(&LeagueConfig::plain_bulletin, 4096)},
  }};
  return kKeys;
}

std::string at_line(int line) {
  return std::string(kLeagueFile) + " line " + std::to_string(line) + ": ";
}

}  // namespace

std::variant<LeagueConfig, LeagueFileError> parse_league_file(std::string_view file) {
  LeagueConfig config;
  std::array<int, 9> seen_on{};  // the line each key was given on, 0 for not yet
  int number = 0;
  for (std::size_t at = 0; at < file.size();) {
    const std::size_t end = std::min(file.find('\n', at), file.size());
    std::string_view line = file.substr(at, end - at);
    at = end + 1;
    ++number;
    // Lets a file with CR LF line ends read the same as one with LF alone.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = without_blanks(line);
    // Only whole lines are comments: a '#' is at home in a BBS's name or a path.
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' divides the line, so a value such as a path may contain more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return LeagueFileError{at_line(number) + "expected key = value"};
    }
    const std::string_view name = without_blanks(line.substr(0, equals));
    const std::string_view value = without_blanks(line.substr(equals + 1));
    const auto& all = keys();
    const auto key =
        std::find_if(all.begin(), all.end(), [&](const LeagueKey& k) { return k.name == name; });
    if (key == all.end()) {
      return LeagueFileError{at_line(number) + "unknown key '" + std::string(name) + "'"};
    }
    // A reference, so that storing the line number below marks the key as given. Lines count from
    // 1, which leaves 0 free for "not yet".
    int& seen = seen_on[static_cast<std::size_t>(key - all.begin())];
    if (seen != 0) {
      return LeagueFileError{at_line(number) + "'" + std::string(name) +
                             "' was given already on line " + std::to_string(seen)};
    }
    seen = number;
    if (auto wrong = key->set(config, value)) {
      return LeagueFileError{at_line(number) + "'" + std::string(name) + "' " + *wrong};
    }
  }
  // Can only be tested after the last line. An empty file passes the loop above untouched and is
  // reported here as missing 'league'.
  for (std::size_t i = 0; i < seen_on.size(); ++i) {
    if (seen_on[i] == 0) {
      return LeagueFileError{std::string(kLeagueFile) + ": the key '" +
                             std::string(keys()[i].name) + "' is missing"};
    }
  }
  return config;
}

std::variant<LeagueConfig, LeagueFileError> read_league_file(Files& files) {
  std::string text;
  try {
    File file(files, kLeagueFile, FileMode::kReadLinked);
    // One byte more than allowed, so that a file too long shows itself without being read whole:
    // 65536 bytes pass, 65537 are refused.
    text.resize(kMaxLeagueFile + 1);
    std::size_t filled = 0;
    // A read may give fewer bytes than asked for, so it goes on until one gives none or the buffer
    // is full.
    while (filled < text.size()) {
      const std::size_t got = file.read_at(filled, std::span<char>(text).subspan(filled));
      if (got == 0) break;
      filled += got;
    }
    // Drops the unused rest of the buffer, whose NUL bytes would otherwise be parsed as part of
    // the file.
    text.resize(filled);
  } catch (const IoError& error) {
    return LeagueFileError{"cannot read " + std::string(kLeagueFile) + ": " +
                           std::strerror(error.error_number)};
  }
  if (text.size() > kMaxLeagueFile) {
    return LeagueFileError{std::string(kLeagueFile) + " is longer than a league file can be"};
  }
  return parse_league_file(text);
}

}  // namespace craps
