// The sysop's keys: F7 chat (remote play only), F10 back to the BBS, Alt-D into a shell.
// Only the local keyboard can raise them; they are served at the start of every terminal
// operation and in every wait loop, never inside a busy pause.
#include <algorithm>
#include <utility>

#include "common/busy_pause.h"
#include "common/text.h"
#include "common/version.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;  // Backspace on many terminals
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kReturn = 13;
constexpr double kAnswerSecondsAfterChat = 240;
constexpr std::string_view kShellOff =
    "Alt-D: the shell is off; start the door with --shell to allow it";

enum class SysopKey { kNone, kChat, kReturnToBbs, kDropToDos };

SysopKey sysop_key_for(const Terminal& terminal, const Key& key) {
  if (!terminal.sysop_keys_installed) return SysopKey::kNone;
  if (key == kKeyF10) return SysopKey::kReturnToBbs;
  if (key == kKeyAltD) return SysopKey::kDropToDos;
  if (key == kKeyF7 && terminal.chat_enabled) return SysopKey::kChat;
  return SysopKey::kNone;
}

// Runs a key's handler, unless it is running already: then the key is an ordinary key.
void run_once(Visit& visit, bool& running, const Key& key, void (*handler)(Visit&)) {
  if (running) {
    visit.terminal.local_keys.push_back(key);
    return;
  }
  struct Running {
    bool& flag;
    ~Running() { flag = false; }
  } guard{running};
  running = true;
  handler(visit);
}
void local_piece(Console& console, int foreground, int background, std::string_view text) {
  console.set_colour(foreground, background);
  console.write(text);
}

// One side of the chat: a CR from it makes a LF right after it part of the same line end.
struct ChatSide {
  bool after_return = false;
};

// Shows a chat byte on the sysop's screen: no control is drawn as a glyph, BEL rings.
void draw_in_chat(Console& console, std::uint8_t byte) {
  if (byte == kBell) {
    console.bell();
  } else if (byte >= 32) {
    const char c = static_cast<char>(byte);
    console.write(std::string_view(&c, 1));
  }
}

// One chat byte from either side: shown to the sysop and sent back to the caller. A CR
// ends the line on both sides (the caller gets CR LF); a lone LF moves down one row.
void chat_byte(Visit& visit, ChatSide& side, std::uint8_t byte) {
  const bool after_return = std::exchange(side.after_return, byte == kReturn);
  const char c = static_cast<char>(byte);
  if (byte == kBackspace || byte == kDelete) {
    erase_character(visit);
  } else if (byte == kReturn) {
    visit.console.new_line();
    send_to_caller(visit, "\r\n");
  } else if (byte == kLineFeed) {
    if (after_return) return;  // drawn and sent with its CR already
    visit.console.down_one_row();
    send_to_caller(visit, "\n");
  } else {
    draw_in_chat(visit.console, byte);
    send_to_caller(visit, std::string_view(&c, 1));
  }
}

// A local key without a character goes out as its two bytes.
void chat_two_byte_key(Visit& visit, ChatSide& side, const Key& key) {
  side.after_return = false;
  const std::string bytes{'\0', static_cast<char>(key.scan)};
  draw_in_chat(visit.console, key.scan);
  send_to_caller(visit, bytes);
}

// A caller who floods the line must not keep the sysop's ESC and F10 from being read.
constexpr int kCallerBytesBeforeTheKeyboard = 32;

}  // namespace

void serve_sysop_keys(Visit& visit) {
  Terminal& terminal = visit.terminal;
  while (const auto key = visit.platform.read_key()) {
    // Another key's handler may run inside one that is running (a shell from within the
    // chat); F10 ends the door from anywhere.
    switch (sysop_key_for(terminal, *key)) {
      case SysopKey::kNone:
        terminal.local_keys.push_back(*key);
        break;
      case SysopKey::kReturnToBbs:
        return_to_bbs(visit);
      case SysopKey::kChat:
        run_once(visit, terminal.in_chat, *key, sysop_chat);
        break;
      case SysopKey::kDropToDos:
        run_once(visit, terminal.in_shell, *key, drop_to_dos);
        break;
    }
  }
}

void take_waiting_keys_as_plain(Visit& visit) {
  while (const auto key = visit.platform.read_key()) visit.terminal.local_keys.push_back(*key);
}

void sysop_chat(Visit& visit) {
  Console& console = visit.console;
  const double remaining = visit.terminal.time_deadline - clock_now(visit);
  send_line(visit);
  send_line(visit);
  local_piece(console, 15, 0, "Sysop, press ");
  local_piece(console, 14, 0, "ESC ");
  local_piece(console, 15, 0, "to exit.");
  console.new_line();
  send_coloured(visit, TextColour::kCyan, "Hello " + upper_case(visit.caller.caller_name));
  send_line(visit);
  send_line(visit);
  console.set_colour(11, 0);
  check_carrier(visit);

  int caller_bytes_in_a_row = 0;
  ChatSide caller, sysop;
  for (;;) {
    if (caller_line_active(visit) && caller_bytes_in_a_row < kCallerBytesBeforeTheKeyboard) {
      if (const auto byte = take_caller_byte(visit)) {
        if (*byte == kEscape) break;
        chat_byte(visit, caller, *byte);
        ++caller_bytes_in_a_row;
        continue;
      }
    }
    const bool caller_still_typing = caller_bytes_in_a_row > 0;
    caller_bytes_in_a_row = 0;
    check_carrier(visit);
    const auto key = take_local_key(visit);
    if (!key) {
      if (caller_still_typing) continue;
      visit.platform.wait_for_input(std::chrono::milliseconds(60'000));
      continue;
    }
    if (key->code == kEscape) break;
    if (key->is_extended()) {
      chat_two_byte_key(visit, sysop, *key);
    } else {
      chat_byte(visit, sysop, key->code);
    }
  }

  const double now = clock_now(visit);
  visit.terminal.time_deadline = now + remaining;
  if (visit.terminal.input) visit.terminal.input->deadline = now + kAnswerSecondsAfterChat;
  send_line(visit);
  if (visit.terminal.input) visit.terminal.input->line.clear();
  send_coloured(visit, TextColour::kGreen, "I'll type at you again...");
  send_line(visit);
  busy_pause(visit.platform, 200);
  send_line(visit);
  send_line(visit);
}

void return_to_bbs(Visit& visit) {
  // The caller is on the way back: no key may start a chat or a shell, or return twice,
  // and a hang-up during the message is no cut-off play.
  visit.terminal.sysop_keys_installed = false;
  visit.ending_chosen = true;
  note_ending(visit, Ending::kSentBack);
  clear_screen(visit);
  local_piece(visit.console, 10, 0, "Kicking back " + visit.caller.caller_name + "...");
  visit.console.new_line();
  send_line(visit);
  send_line(visit);
  send_coloured(visit, TextColour::kRed, "A CRITICAL error has occured!!!!!");
  send_line(visit);
  send_coloured(visit, TextColour::kCyan, "Returning you to ");
  send_coloured(visit, TextColour::kYellow, visit.caller.bbs_name);
  send_line(visit);
  close_door(visit);
}

void drop_to_dos(Visit& visit) {
  Console& console = visit.console;
  if (!visit.terminal.shell_allowed) {
    // The sysop alone is told, on a line of its own; the caller's screen and the answer
    // being typed stay as they are.
    const int foreground = console.foreground();
    if (console.column() > 1) console.new_line();
    local_piece(console, 14, 0, kShellOff);
    console.new_line();
    console.set_colour(foreground, 0);
    return;
  }
  send_line(visit);
  send_line(visit);
  send_coloured(visit, TextColour::kYellow, "Sysop has dropped to DOS.  Please wait a sec...");
  send_line(visit);
  busy_pause(visit.platform, 200);
  console.clear_text_area();
  console.move_to(1, std::max(1, (54 - static_cast<int>(kProgramName.size())) / 2));
  local_piece(console, 14, 1, " Type");
  local_piece(console, 15, 1, " EXIT ");
  local_piece(console, 14, 1, "to return to " + std::string(kProgramName) + " ");
  console.new_line();
  visit.platform.run_shell();
  console.set_colour(14, 0);
  console.clear_text_area();
  draw_status_bar(visit);
  check_carrier(visit);
  send_line(visit);
  send_coloured(visit, TextColour::kYellow, "Sysop has returned from DOS, You may now continue...");
  send_line(visit, " ");
}

}  // namespace craps
