// The terminal layer: every screen reaches the sysop's console and the caller through
// these operations. Any of them may end the door instead of returning (a lost carrier,
// the time limit, the input timeout, a sysop key).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "visit/terminal_state.h"
#include "visit/visit.h"

namespace craps {

inline constexpr std::size_t kMaxLineLength = 255;
inline constexpr int kInputTimeoutMinutes = 5;

// Output and colour (output.cpp).
void send_line(Visit& visit, std::string_view text = {});
void send_text(Visit& visit, std::string_view text = {});
void send_coloured(Visit& visit, TextColour colour, std::string_view text = {});
void clear_screen(Visit& visit);

// A text in its colour, one piece of a line written in several.
struct ColouredText {
  TextColour colour;
  std::string_view text;
};
// Writes the pieces one after another, each in its colour; the line stays open.
void send_pieces(Visit& visit, std::span<const ColouredText> pieces);
inline void send_pieces(Visit& visit, std::initializer_list<ColouredText> pieces) {
  send_pieces(visit, std::span<const ColouredText>(pieces.begin(), pieces.size()));
}
void enable_graphics(Terminal& terminal);
void disable_graphics(Terminal& terminal);
// Bytes to the caller, unless in local mode or with no line open; nothing is sent once
// the carrier is gone.
void send_to_caller(Visit& visit, std::string_view bytes);
bool caller_line_active(const Visit& visit);

// Line input (line_input.cpp).
std::string read_line(Visit& visit, std::size_t max_length = kMaxLineLength);
// The caller's next key as a CP437 byte, if one is waiting: decoded from the caller's
// character set, with any late cursor report taken out.
std::optional<std::uint8_t> take_caller_byte(Visit& visit);
// Rubs out the character before the cursor on both sides: cursor left, blank, cursor
// left on the sysop's screen; BS, blank, BS to the caller.
void erase_character(Visit& visit);
// The next key from the sysop's keyboard that is not a sysop key, if one is waiting.
std::optional<Key> take_local_key(Visit& visit);
// Hands line input the bytes the caller typed while the charset probe waited, as they
// came; they reach the first prompt, and a cursor report that comes late is taken out.
void keep_keys_typed_during_probe(Visit& visit, std::string_view keys);

// Status bar and time limit (status_bar.cpp).
void start_time_limit(Visit& visit);
void draw_status_bar(Visit& visit);
void refresh_minutes_left(Visit& visit);
void check_time_limit(Visit& visit);
void check_time_warning(Visit& visit);
void show_status_message(Visit& visit, std::string_view text);
std::string minutes_text(Visit& visit);
double clock_now(Visit& visit);  // the deadline clock

// Sysop keys (sysop_keys.cpp).
void serve_sysop_keys(Visit& visit);
// Keys pressed before the sysop keys exist are ordinary keys, whatever they are.
void take_waiting_keys_as_plain(Visit& visit);
void sysop_chat(Visit& visit);
[[noreturn]] void return_to_bbs(Visit& visit);
void drop_to_dos(Visit& visit);

// Press-ENTER prompt (press_enter.cpp).
void press_enter(Visit& visit);

// The closing lines, then the end of the door (closing.cpp).
[[noreturn]] void close_door(Visit& visit);

}  // namespace craps
