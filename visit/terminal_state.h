// The single state of the terminal layer: colours, the escape sequences in use, queued
// answers, the time limit, and the local keys waiting for line input.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "common/charset.h"
#include "platform/platform.h"

namespace craps {

enum class TextColour : int {
  kGreen = 10,
  kCyan = 11,
  kRed = 12,
  kMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// The escape sequences the output layer sends the caller; all empty without graphics.
struct AnsiTable {
  std::string bold, normal, clear;
  std::array<std::string, 6> colours;  // kGreen .. kWhite
  const std::string& colour(TextColour c) const { return colours[static_cast<int>(c) - 10]; }
};

// The answer a read_line is building, where the chat can reach it.
struct LineInProgress {
  std::string line;
  double deadline = 0;
};

// The caller's line in the caller's character set: what the door sends is encoded on the
// way out, what the caller types decoded on the way in.
struct CallerLine {
  LineEncoder encoder;
  LineDecoder decoder;
  // Once the terminal was asked where its cursor is, a report that comes late is taken
  // out before it can reach a prompt.
  bool reports_expected = false;
  CursorReports reports;
  std::string unread;   // caller bytes read at start-up and not yet taken, as they came
  std::string decoded;  // CP437 bytes ready for line input and the chat

  void use(Charset charset) {
    encoder = LineEncoder(charset);
    decoder = LineDecoder(charset);
  }
};

struct Terminal {
  // Output (colour state and the caller's escape sequences).
  int foreground = 0;
  bool first_colour_done = false;
  std::string pending_sequence;
  AnsiTable ansi;

  // Line input.
  std::string type_ahead;
  LineInProgress* input = nullptr;  // the read_line in progress, if any

  // Status line and time limit; deadlines are on the deadline clock (see common/clock.h).
  std::string last_shown_minutes;
  bool time_limit_started = false;  // no time checks before the caller's deadline is known
  double time_deadline = 0;
  bool warning_armed = false;

  // Sysop keys.
  bool sysop_keys_installed = false;
  bool chat_enabled = false;
  // Only the sysop's --shell lets Alt-D open a shell: nothing tells the door that the one
  // typing on its terminal is the sysop, and hosts feed that terminal from the caller.
  bool shell_allowed = false;
  bool in_chat = false;  // a key is not acted on again while its own handler runs
  bool in_shell = false;
  std::deque<Key> local_keys;  // keys from the sysop's keyboard that are not sysop keys

  // The caller's line.
  CallerLine line;
};

}  // namespace craps
