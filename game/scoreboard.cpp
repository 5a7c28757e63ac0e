// The scoreboard: ranking the player file, the two bulletin files made from it, and the
// high-score screen that shows them.
#include "game/scoreboard.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

#include "common/cp437.h"
#include "common/number_text.h"
#include "common/text.h"
#include "game/bulletin_file.h"
#include "game/player_file.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

namespace {

constexpr std::size_t kReadChunk = 65536;
// No bulletin line is anywhere near this; a longer one is cut rather than held whole.
constexpr std::size_t kMaxBulletinLine = 65536;

// Whether a money text can pass the amount of place 5, told without reading the amount
// as a number: the ranking looks at every record and nearly all fall short. A whole
// number of up to seven digits (exact as a 32-bit real) is compared digit by digit with
// the whole part of place 5's amount; any other shape may pass and is left to the exact
// comparison. Place 5 never holds less than 0, so nothing of 0 or below can pass.
class PassMark {
 public:
  void set(float lowest) {
    if (lowest >= 1e7f) {
      mark_ = kNothingShortPasses;
      return;
    }
    const std::string digits =
        lowest < 1 ? std::string() : std::to_string(static_cast<long>(lowest));
    mark_ = mark_of(digits.size(), key_of(digits));
  }

  bool may_pass(std::string_view money) const {
    // The shape format_number gives, read eight bytes at once: a blank, then digits that
    // start with 1 to 9. The bytes that are no digit are found without a branch each.
    static_assert(std::endian::native == std::endian::little);
    if (money.size() >= 9 && money[0] == ' ' && money[1] >= '1' && money[1] <= '9') {
      std::uint64_t word;
      std::memcpy(&word, money.data() + 1, sizeof word);
      const std::uint64_t offset = word ^ 0x3030303030303030;  // digits become 0 to 9
      const std::uint64_t not_digit = (((offset | kHigh) - kTens) | offset) & kHigh;
      const auto count = static_cast<std::size_t>(std::countr_zero(not_digit) / 8);
      // The byte after the digits, taken from the word rather than loaded again.
      if (count <= 7 && !continues_as_number(static_cast<char>(word >> (8 * count)))) {
        return mark_of(count, __builtin_bswap64(word) >> (64 - 8 * count)) > mark_;
      }
    }
    return may_pass_any_shape(money);
  }

 private:
  static constexpr std::uint64_t kHigh = 0x8080808080808080, kTens = 0x0A0A0A0A0A0A0A0A;
  static constexpr std::uint64_t kNothingShortPasses = ~std::uint64_t{0};

  // Up to seven digits as one number that orders as the digits do.
  static std::uint64_t key_of(std::string_view digits) {
    std::uint64_t key = 0;
    for (const char digit : digits) key = key << 8 | static_cast<unsigned char>(digit);
    return key;
  }
  // More digits is more; among as many digits, the digits decide.
  static std::uint64_t mark_of(std::size_t count, std::uint64_t key) {
    return static_cast<std::uint64_t>(count) << 56 | key;
  }
  static bool continues_as_number(char c) { return c == '.'; }

  bool may_pass_any_shape(std::string_view money) const {
    std::size_t at = 0;
    const std::size_t end = money.size();
    while (at < end && money[at] == ' ') ++at;
    if (at < end && money[at] == '-') return false;
    if (at < end && money[at] == '+') ++at;
    const std::size_t first = at;
    while (at < end && money[at] >= '0' && money[at] <= '9') ++at;
    const std::size_t count = at - first;
    if (at < end && continues_as_number(money[at])) return true;
    if (count == 0) return false;
    if (money[first] == '0') return count > 1;  // a bare 0 is nothing; leading zeros go exact
    if (count > 7) return true;
    return mark_of(count, key_of(money.substr(first, count))) > mark_;
  }

  std::uint64_t mark_ = 0;  // place 5's whole part as digits counted and read; 0 for 0
};

// --- Bulletin files ------------------------------------------------------------------

Bulletins bulletin_lines(const TopFive& top) {
  Bulletins b = framed_bulletins("TOURNAMENTAL CRAPS SCOREBOARD");
  b.ansi[4] = esc("[1;32m") + blanks(13) + "NAME" + blanks(40) + esc("[1;31m") + "SCORE";
  b.plain[4] = blanks(15) + "NAME" + blanks(40) + "SCORE";
  b.ansi[5] = esc("[1;37m") + blanks(11) + rule(60);
  b.plain[5] = blanks(11) + rule(58);
  for (std::size_t place = 0; place < top.size(); ++place) {
    const std::string label = "#" + std::to_string(place + 1) + ") ";
    const std::string name =
        controls_as_blanks(blank_padded(top[place].player_name, kPlayerNameLength));
    const std::string score = controls_as_blanks(score_column(top[place].score_text));
    b.ansi[6 + place] = esc(place == 0 ? "[1;31m" : "[1;37m") + blanks(13) + label + esc("[1;36m") +
                        name + blanks(5) + esc("[1;33m") + score;
    b.plain[6 + place] = blanks(13) + label + name + blanks(5) + score;
  }
  return b;
}

// --- Showing ---------------------------------------------------------------------------

// Shows bulletin bytes on the local screen as a PC's ANSI driver would show the colour
// and clear-screen sequences, with CR LF ending a line. Every other byte, an escape that
// starts no such sequence included, is shown as its glyph, so nothing else in the file
// can act as a control on the sysop's terminal.
class BulletinOnConsole {
 public:
  explicit BulletinOnConsole(Console& console)
      : console_(console),
        foreground_(console.foreground() & 7),
        bright_((console.foreground() & 8) != 0) {}

  void feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      if (take(bytes[at])) ++at;
    }
  }
  void finish() {
    if (state_ == State::kCarriageReturn) glyphs_ += '\r';
    glyphs_ += sequence_;
    sequence_.clear();
    state_ = State::kText;
    show_glyphs();
  }

 private:
  enum class State { kText, kCarriageReturn, kEscape, kParameters };
  static constexpr std::size_t kLongestSequence = 32;

  // Acts on one byte; false when the byte must be looked at again from plain text.
  bool take(char c) {
    switch (state_) {
      case State::kText:
        if (c == kEscape) {
          sequence_ = c;
          state_ = State::kEscape;
        } else if (c == '\r') {
          state_ = State::kCarriageReturn;
        } else {
          glyphs_ += c;
        }
        return true;
      case State::kCarriageReturn:
        state_ = State::kText;
        if (c != '\n') {
          glyphs_ += '\r';
          return false;
        }
        show_glyphs();
        console_.new_line();
        return true;
      case State::kEscape:
        if (c != '[') return abandon();
        sequence_ += c;
        state_ = State::kParameters;
        return true;
      case State::kParameters:
        if (((c >= '0' && c <= '9') || c == ';') && sequence_.size() < kLongestSequence) {
          sequence_ += c;
          return true;
        }
        if (c == 'm') {
          show_glyphs();
          set_rendition(std::string_view(sequence_).substr(2));
        } else if (c == 'J' && sequence_ == esc("[2")) {
          show_glyphs();
          console_.clear_text_area();
        } else {
          return abandon();
        }
        sequence_.clear();
        state_ = State::kText;
        return true;
    }
    return true;
  }

  // The bytes so far start no sequence we act on: they are shown as they are.
  bool abandon() {
    glyphs_ += sequence_;
    sequence_.clear();
    state_ = State::kText;
    return false;
  }

  void set_rendition(std::string_view parameters) {
    for (;;) {
      const std::size_t end = parameters.find(';');
      int value = 0;
      for (const char digit : parameters.substr(0, end))
        value = std::min(value * 10 + (digit - '0'), 1000);
      if (value == 0) {
        foreground_ = 7, background_ = 0, bright_ = false;
      } else if (value == 1) {
        bright_ = true;
      } else if (value == 22) {
        bright_ = false;
      } else if (value >= 30 && value <= 37) {
        foreground_ = swap_pc_and_ansi_order(value - 30);
      } else if (value == 39) {
        foreground_ = 7;
      } else if (value >= 40 && value <= 47) {
        background_ = swap_pc_and_ansi_order(value - 40);
      } else if (value == 49) {
        background_ = 0;
      }
      if (end == std::string_view::npos) break;
      parameters.remove_prefix(end + 1);
    }
    console_.set_colour(foreground_ | (bright_ ? 8 : 0), background_);
  }

  void show_glyphs() {
    if (glyphs_.empty()) return;
    console_.write(glyphs_);
    glyphs_.clear();
  }

  Console& console_;
  State state_ = State::kText;
  std::string sequence_, glyphs_;
  int foreground_, background_ = 0;
  bool bright_;
};

void show_on_console(Visit& visit, std::string_view path) {
  File file(visit.platform.files(), path, FileMode::kReadLinked);
  BulletinOnConsole view(visit.console);
  std::string chunk(kReadChunk, '\0');
  for (std::uint64_t offset = 0;;) {
    const std::size_t got = file.read_at(offset, chunk);
    if (got == 0) break;
    view.feed(std::string_view(chunk).substr(0, got));
    offset += got;
  }
  view.finish();
}

// The bulletin's lines straight to the caller, each ended CR, LF CR whatever the caller's
// line-feed setting; the local screen has shown its own copy already.
void send_to_caller_by_lines(Visit& visit, std::string_view path) {
  File file(visit.platform.files(), path, FileMode::kReadLinked);
  LineReader lines(file, kMaxBulletinLine);
  while (std::optional<std::string> line = lines.next()) {
    send_to_caller(visit, *line + "\r\n\r");
    check_carrier(visit);
  }
}

}  // namespace

namespace {

// The ranking pass, by a caller that holds the lock.
TopFive rank_held(Files& files) {
  TopFive top;
  std::array<float, 5> amounts{};  // the value of each place's score_text, kept beside it
  File players = open_player_file_for_reading(files);
  PassMark mark;
  scan_players(players, [&](std::string_view bytes) {
    const std::string_view money = bytes.substr(kMoneyOffset, kMoneyLength);
    if (!mark.may_pass(money)) return true;
    const float value = parse_number(money);
    // The places stay in falling order, so one that cannot pass place 5 passes none.
    if (!ranks_above(value, amounts.back())) return true;
    std::size_t place = 0;
    while (!ranks_above(value, amounts[place])) ++place;
    for (std::size_t p = top.size() - 1; p > place; --p) {
      top[p] = std::move(top[p - 1]);
      amounts[p] = amounts[p - 1];
    }
    top[place] = {std::string(bytes.substr(kNameOffset, kPlayerNameLength)), std::string(money)};
    amounts[place] = value;
    mark.set(amounts.back());
    return true;
  });
  return top;
}

// Both bulletins, by a caller that holds the lock: copies of the door ending at once would
// otherwise share the files written beside them.
void write_held(Files& files, std::string_view ansi_path, std::string_view plain_path,
                const TopFive& top) {
  write_bulletin_files(files, ansi_path, plain_path, bulletin_lines(top));
}

// The page beside the bulletins, by a caller that holds the lock; the league's part as the
// last import left it. In a league the page names the BBS as the league knows it.
void write_page_held(Files& files, const PageInfo& info, const TopFive& top) {
  ScorePage page{info.bbs, info.written, {}, read_league_table(files)};
  if (page.league && !page.league->bbs.empty()) page.bbs = page.league->bbs;
  for (const ScoreSlot& slot : top) page.local.push_back({slot.player_name, slot.score_text, ""});
  write_score_page(files, info.path, page);
}

}  // namespace

TopFive rank_players(Visit& visit) {
  return rank_players(visit.platform.files());
}

TopFive rank_players(Files& files) {
  PlayerFileLock lock(files);
  return rank_held(files);
}

void publish_scoreboard(Files& files, std::string_view ansi_path, std::string_view plain_path,
                        const PageInfo& page) {
  PlayerFileLock lock(files);
  const TopFive top = rank_held(files);
  write_held(files, ansi_path, plain_path, top);
  if (!page.path.empty()) write_page_held(files, page, top);
}

void publish_score_page(Files& files, const PageInfo& page) {
  PlayerFileLock lock(files);
  // No player file is an empty game: the page says so without making one (a reset has
  // just said it deleted it).
  write_page_held(files, page, files.exists(kPlayerFileForReading) ? rank_held(files) : TopFive{});
}

void publish_scoreboard(Visit& visit) {
  const CallerInfo& caller = visit.caller;
  PageInfo page;
  if (!caller.score_page_path.empty()) {
    page = {caller.score_page_path, caller.bbs_name, page_time(visit.platform.now())};
  }
  publish_scoreboard(visit.platform.files(), caller.ansi_bulletin_path, caller.plain_bulletin_path,
                     page);
}

void write_bulletins(Visit& visit, const TopFive& top) {
  Files& files = visit.platform.files();
  PlayerFileLock lock(files);
  write_held(files, visit.caller.ansi_bulletin_path, visit.caller.plain_bulletin_path, top);
}

void show_scores(Visit& visit) {
  const CallerInfo& caller = visit.caller;
  // A missing ANSI bulletin exists, empty, from now on; one that is there, a link the sysop
  // made included, is only read. Created anew, never through a link.
  Files& files = visit.platform.files();
  if (!files.exists(caller.ansi_bulletin_path)) {
    try {
      File created(files, caller.ansi_bulletin_path, FileMode::kCreateNew);
    } catch (const IoError& error) {
      if (error.error_number != EEXIST) throw;  // another copy made it meanwhile
    }
  }
  show_on_console(visit, caller.ansi_bulletin_path);
  if (caller.local_mode == 0) {
    send_to_caller_by_lines(
        visit, caller.ansi_graphics ? caller.ansi_bulletin_path : caller.plain_bulletin_path);
  }
  send_coloured(visit, TextColour::kGreen, "YOU HAVE $");
  send_coloured(visit, TextColour::kWhite, format_number(visit.player.money));
  send_line(visit);
  send_line(visit);
  press_enter(visit);
}

}  // namespace craps
