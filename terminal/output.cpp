// Output and colour: each text goes to the sysop's screen and, unless in local mode, to
// the caller, with colour changes as ANSI sequences when the caller uses graphics.
#include "common/text.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

namespace {

void send_line_or_text(Visit& visit, std::string_view text, bool end_line) {
  serve_sysop_keys(visit);
  refresh_minutes_left(visit);
  visit.console.write(text);
  if (end_line) visit.console.new_line();
  if (caller_line_active(visit)) {
    std::string bytes = std::move(visit.terminal.pending_sequence);
    visit.terminal.pending_sequence.clear();
    bytes += text;
    if (end_line) bytes += visit.caller.line_feed_after_cr ? "\r\n" : "\r";
    send_to_caller(visit, bytes);
    check_carrier(visit);
  }
  check_time_limit(visit);
  check_time_warning(visit);
}

}  // namespace

bool caller_line_active(const Visit& visit) {
  return visit.caller.local_mode == 0 && visit.platform.line_open();
}

void send_to_caller(Visit& visit, std::string_view bytes) {
  if (bytes.empty() || !caller_line_active(visit)) return;
  // Once the caller has hung up nothing more goes down the line.
  if (!visit.platform.carrier_detected() || visit.platform.hangup_signalled()) return;
  LineEncoder& encoder = visit.terminal.line.encoder;
  if (encoder.charset() == Charset::kCp437) {
    visit.platform.write_line(bytes);
    return;
  }
  std::string encoded;
  encoder.encode(bytes, encoded);
  visit.platform.write_line(encoded);
}

void send_line(Visit& visit, std::string_view text) {
  send_line_or_text(visit, text, true);
}

void send_text(Visit& visit, std::string_view text) {
  send_line_or_text(visit, text, false);
}

void send_coloured(Visit& visit, TextColour colour, std::string_view text) {
  serve_sysop_keys(visit);
  Terminal& terminal = visit.terminal;
  terminal.foreground = static_cast<int>(colour);
  terminal.pending_sequence = terminal.ansi.colour(colour);
  // The very first colour goes out in normal intensity between a reset and bold, so
  // that every later colour shows bright at the caller.
  const bool first = !terminal.first_colour_done;
  const bool remote = caller_line_active(visit);
  std::string bytes;
  if (first) {
    terminal.foreground -= 8;
    if (remote) bytes += terminal.ansi.normal;
  }
  visit.console.set_colour(terminal.foreground, 0);
  if (remote) {
    bytes += terminal.pending_sequence;
    bytes += text;
  }
  visit.console.write(text);
  if (first) {
    terminal.foreground += 8;
    terminal.first_colour_done = true;
    if (remote) bytes += terminal.ansi.bold;
  }
  send_to_caller(visit, bytes);
  terminal.pending_sequence.clear();
  check_carrier(visit);
}

void send_pieces(Visit& visit, std::span<const ColouredText> pieces) {
  for (const auto& [colour, text] : pieces) send_coloured(visit, colour, text);
}

void clear_screen(Visit& visit) {
  serve_sysop_keys(visit);
  Terminal& terminal = visit.terminal;
  visit.console.clear_text_area();
  terminal.pending_sequence = terminal.ansi.clear;
  visit.console.set_colour(terminal.foreground, 0);
  if (caller_line_active(visit)) send_to_caller(visit, terminal.pending_sequence);
  terminal.pending_sequence.clear();
  check_carrier(visit);
  draw_status_bar(visit);
}

void enable_graphics(Terminal& terminal) {
  AnsiTable& ansi = terminal.ansi;
  ansi.bold = esc("[1m");
  ansi.normal = esc("[0m");
  ansi.clear = esc("[2J");
  ansi.colours = {esc("[32;40m"), esc("[36;40m"), esc("[31;40m"),
                  esc("[35;40m"), esc("[33;40m"), esc("[37;40m")};
}

void disable_graphics(Terminal& terminal) {
  terminal.ansi = AnsiTable{};
}

}  // namespace craps
