#include "league/board.h"

#include <cmath>

#include "common/number_text.h"
#include "common/text.h"
#include "game/bulletin_file.h"

namespace craps {

namespace {

constexpr std::size_t kMaxWord = 32;
constexpr std::size_t kMaxMoneyText = 15;
constexpr std::string_view kTearLine = "---";
constexpr std::string_view kOriginLine = " * Origin: ";

// The text of `key=` at the front of a word, or nullopt.
std::optional<std::string_view> value_of(std::string_view word, std::string_view key) {
  // The length test comes first so that word[key.size()] stays inside the word. "seq=5" gives "5",
  // and "seq=" gives an empty text, which is not nullopt.
  if (word.size() <= key.size() || !word.starts_with(key) || word[key.size()] != '=') {
    return std::nullopt;
  }
  return word.substr(key.size() + 1);
}

std::vector<std::string_view> split_blanks(std::string_view line) {
  std::vector<std::string_view> words;
  // Blanks are not merged: two in a row, or one at the end, give an empty word, so a header with
  // stray blanks misses the count of six. An empty line gives one empty word.
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

bool is_date(std::string_view text) {
  return text.size() == 10 && text[4] == '-' && text[7] == '-' && all_digits(text.substr(0, 4)) &&
         all_digits(text.substr(5, 2)) && all_digits(text.substr(8, 2));
}

// Number text as the player file keeps it: a sign, digits and perhaps a decimal part.
bool is_money_text(std::string_view text) {
  if (text.empty() || text.size() > kMaxMoneyText) return false;
  if (text.front() == '-') text.remove_prefix(1);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return all_digits(text);
  return all_digits(text.substr(0, point)) && all_digits(text.substr(point + 1));
}

// The BBS's name in " * Origin: NAME (ADDRESS)".
std::string origin_name(std::string_view line) {
  line.remove_prefix(kOriginLine.size());
  const std::size_t open = line.rfind(" (");
  if (open != std::string_view::npos) line = line.substr(0, open);
  return board_bbs_name(line);
}

}  // namespace

std::string board_bbs_name(std::string_view name) {
  // The text is CP437, where 0x80 to 0x9F are letters (Ü, é): only C0 and DEL can act.
  const std::string shown = controls_as_blanks(std::string(name));
  const std::string_view trimmed = without_blanks(shown);
  return std::string(trimmed.substr(0, std::min(trimmed.size(), kMaxBbsName)));
}

std::string bbs_name_line(std::string_view name) {
  return std::string(kBbsNameKludge) + board_bbs_name(name);
}

std::optional<std::string> parse_bbs_name_line(std::string_view line) {
  if (!line.starts_with(kBbsNameKludge)) return std::nullopt;
  return board_bbs_name(line.substr(kBbsNameKludge.size()));
}

bool is_board_word(std::string_view word) {
  if (word.empty() || word.size() > kMaxWord) return false;
  for (const char c : word) {
    if (c <= ' ' || c > '~' || c == '=') return false;
  }
  return true;
}

std::string board_header_line(const BoardHeader& header) {
  return std::string(kBoardMark) + " league=" + header.league + " epoch=" + header.epoch +
         " node=" + header.node.text() + " seq=" + std::to_string(header.seq) +
         " date=" + header.date;
}

std::optional<BoardHeader> parse_board_header(std::string_view line) {
  const std::vector<std::string_view> words = split_blanks(line);
  if (words.size() != 6 || words[0] != kBoardMark) return std::nullopt;
  const auto league = value_of(words[1], "league");
  const auto epoch = value_of(words[2], "epoch");
  const auto node = value_of(words[3], "node");
  const auto seq = value_of(words[4], "seq");
  const auto date = value_of(words[5], "date");
  if (!league || !epoch || !node || !seq || !date) return std::nullopt;
  if (!is_board_word(*league) || !is_board_word(*epoch) || !is_date(*date)) return std::nullopt;
  // Eighteen digits fit in 64 bits, so the stoull below cannot overflow and throw on a number from
  // another BBS.
  if (!all_digits(*seq) || seq->size() > 18) return std::nullopt;
  const std::optional<FtnAddress> address = parse_ftn_address(*node);
  if (!address) return std::nullopt;
  return BoardHeader{std::string(*league), std::string(*epoch), *address,
                     std::stoull(std::string(*seq)), std::string(*date)};
}

std::vector<std::string> board_lines(const Board& board) {
  std::vector<std::string> lines{board_header_line(board.header)};
  std::size_t place = 0;
  for (const RankedPlayer& player : board.players) {
    const std::string name = controls_as_blanks(std::string(without_blanks(player.name)));
    lines.push_back(std::to_string(++place) + " " + std::string(without_blanks(player.money_text)) +
                    " " + name);
  }
  return lines;
}

bool BoardReader::take(std::string_view line) {
  if (!in_players_) {
    // After the tear line only the Origin line is of interest.
    if (line.starts_with(kOriginLine)) reading_.origin = origin_name(line);
    return !line.starts_with(kOriginLine);
  }
  if (line.starts_with(kTearLine) || line.starts_with(kOriginLine)) {
    in_players_ = false;
    reading_.whole = true;
    return take(line);
  }
  for (SignedText* signed_text : signed_texts_) signed_text->add_line(line);
  // place, money and the name: the name is the rest of the line, blanks and all
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view place = line.substr(0, first);
  const std::string_view money = line.substr(first + 1, second - first - 1);
  const std::string_view name_text = without_blanks(line.substr(second + 1));
  if (!all_digits(place) || place.size() > 9 || !is_money_text(money) || name_text.empty()) {
    return false;  // not a player line: the board is broken or cut short
  }
  if (reading_.board.players.size() == kMaxBoardPlayers) {
    ++reading_.capped;
    return true;
  }
  const float amount = parse_number(money);
  if (!std::isfinite(amount) || amount < 0 || amount > kMaxLeagueMoney) {
    ++reading_.absurd;
    return true;
  }
  // CP437 letters stay as the local bulletins keep them; only C0 and DEL can act.
  std::string name = controls_as_blanks(
      std::string(name_text.substr(0, std::min(name_text.size(), kLeagueNameLength))));
  reading_.board.players.push_back({std::move(name), std::string(money), amount});
  return true;
}

}  // namespace craps
