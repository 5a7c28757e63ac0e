// Line input: the one way the door reads an answer, from the sysop's keyboard and the
// caller's line at once, with echo, erasing, a length cap, answers typed ahead after
// semicolons, and a five-minute limit for a remote caller.
#include <algorithm>

#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kReturn = 13;
// What many terminals send for Backspace: kept, it would show nothing and change the answer.
constexpr std::uint8_t kDelete = 127;

// Restores the chat's view of the line in progress however read_line is left.
class InputScope {
 public:
  InputScope(Terminal& terminal, LineInProgress& input)
      : terminal_(terminal), previous_(terminal.input) {
    terminal.input = &input;
  }
  ~InputScope() { terminal_.input = previous_; }
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;

 private:
  Terminal& terminal_;
  LineInProgress* previous_;
};

[[noreturn]] void time_out(Visit& visit) {
  note_ending(visit, Ending::kInputTimeout);
  show_status_message(visit, "No input in " + std::to_string(kInputTimeoutMinutes) +
                                 " minutes! You will now be returned to the BBS.");
  cut_off(visit);
}

// The next key of the line: queued answers first, then the sysop, then the caller. The
// sysop's keys were served at the top of this turn of the input loop; the carrier is looked
// at when `look_at_carrier`.
std::optional<std::uint8_t> next_key(Visit& visit, bool look_at_carrier) {
  Terminal& terminal = visit.terminal;
  if (!terminal.type_ahead.empty()) {
    const auto key = static_cast<std::uint8_t>(terminal.type_ahead.front());
    terminal.type_ahead.erase(0, 1);
    return key;
  }
  if (look_at_carrier) check_carrier(visit);
  if (!terminal.local_keys.empty()) {
    const Key key = terminal.local_keys.front();
    terminal.local_keys.pop_front();
    return key.code;  // 0 for two-byte codes
  }
  if (caller_line_active(visit)) return take_caller_byte(visit);
  return std::nullopt;
}

// The clock and the carrier are looked at before every wait and once a run of keys, not
// for every byte of a flood: the timeout is minutes, a run of keys milliseconds, and a
// caller gone mid-run sends no more bytes.
class Looks {
 public:
  double now = 0;  // the clock at the last look

  // Whether this turn of the input loop looks; if so, the next look is a run of keys away.
  bool this_turn() {
    if (!due_ && keys_since_ < kKeysPerLook) return false;
    due_ = false;
    keys_since_ = 0;
    return true;
  }
  void no_key() { due_ = true; }  // the next turn looks, before any nap
  void after_a_key() { ++keys_since_; }

 private:
  static constexpr int kKeysPerLook = 256;
  bool due_ = true;
  int keys_since_ = 0;
};

// Sleeps until a key or a byte may be there; a remote caller's limit bounds the nap.
void nap(Visit& visit, const LineInProgress& input, bool remote, double now) {
  auto wait = std::chrono::milliseconds(60'000);
  if (remote) {
    const double left = input.deadline - now + 1;
    wait = std::min(wait, std::chrono::milliseconds(static_cast<long long>(left * 1000)));
  }
  visit.platform.wait_for_input(std::max(wait, std::chrono::milliseconds(1)));
}

// One key into the line: RETURN ends it (gives true), BS and BEL erase the last
// character, other controls are passed over, and the rest is echoed while there is room.
bool take_key(Visit& visit, LineInProgress& input, std::uint8_t key, std::size_t max_length) {
  if (key == kReturn) {
    send_line(visit);
    return true;
  }
  if (key == kBackspace || key == kBell || key == kDelete) {
    if (!input.line.empty()) {
      input.line.pop_back();
      erase_character(visit);
    }
    return false;
  }
  if (key < 32 || input.line.size() >= max_length) return false;
  const std::string echo(1, static_cast<char>(key));
  visit.console.write(echo);
  send_to_caller(visit, echo);
  input.line += echo;
  check_carrier(visit);
  return false;
}

void split_type_ahead(Terminal& terminal, std::string& answer) {
  const std::size_t semicolon = answer.find(';');
  if (semicolon == std::string::npos) return;
  terminal.type_ahead += answer.substr(semicolon + 1);
  answer.erase(semicolon);
  std::replace(terminal.type_ahead.begin(), terminal.type_ahead.end(), ';', '\r');
  terminal.type_ahead += '\r';
}

}  // namespace

std::optional<std::uint8_t> take_caller_byte(Visit& visit) {
  CallerLine& line = visit.terminal.line;
  // A plain byte of a code-page caller needs no decoding: a flood is taken this way.
  if (line.decoded.empty() && line.unread.empty() && !line.reports_expected &&
      line.decoder.passes_bytes_through() && !line.reports.holding()) {
    return visit.platform.read_line_byte();
  }
  for (;;) {
    if (!line.decoded.empty()) {
      const auto byte = static_cast<std::uint8_t>(line.decoded.front());
      line.decoded.erase(0, 1);
      return byte;
    }
    std::optional<std::uint8_t> byte;
    if (!line.unread.empty()) {
      byte = static_cast<std::uint8_t>(line.unread.front());
      line.unread.erase(0, 1);
    } else {
      byte = visit.platform.read_line_byte();
    }
    std::string keys;
    if (!byte) {
      // A lone ESC (the chat's end) is not held back waiting for a report's rest.
      if (!line.reports.holding()) return std::nullopt;
      line.reports.flush(keys);
    } else if (line.reports_expected) {
      line.reports.feed(*byte, keys);
    } else {
      keys += static_cast<char>(*byte);
    }
    for (const char c : keys) line.decoder.feed(static_cast<std::uint8_t>(c), line.decoded);
  }
}

void erase_character(Visit& visit) {
  visit.console.cursor_left();
  visit.console.write(" ");
  visit.console.cursor_left();
  send_to_caller(visit, "\b \b");
}

std::optional<Key> take_local_key(Visit& visit) {
  serve_sysop_keys(visit);
  auto& keys = visit.terminal.local_keys;
  if (keys.empty()) return std::nullopt;
  const Key key = keys.front();
  keys.pop_front();
  return key;
}

void keep_keys_typed_during_probe(Visit& visit, std::string_view keys) {
  visit.terminal.line.unread += keys;
  visit.terminal.line.reports_expected = true;
}

std::string read_line(Visit& visit, std::size_t max_length) {
  send_text(visit);
  LineInProgress input;
  input.deadline = clock_now(visit) + kInputTimeoutMinutes * 60;
  InputScope scope(visit.terminal, input);
  const bool remote = visit.caller.local_mode == 0;
  max_length = std::min(max_length, kMaxLineLength);

  Looks looks;
  for (;;) {
    serve_sysop_keys(visit);
    const bool look = looks.this_turn();
    if (look) {
      looks.now = clock_now(visit);
      if (remote && looks.now > input.deadline) time_out(visit);
    }
    const auto key = next_key(visit, look);
    if (!key) {
      looks.no_key();
      // Only a turn that looked naps: the clock and the carrier afresh before any sleep.
      if (look) nap(visit, input, remote, looks.now);
      continue;
    }
    looks.after_a_key();
    if (take_key(visit, input, *key, max_length)) break;
  }

  std::string answer = std::move(input.line);
  split_type_ahead(visit.terminal, answer);
  visit.terminal.pending_sequence.clear();
  return answer;
}

}  // namespace craps
