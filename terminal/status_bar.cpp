// The sysop's two-row status bar and the caller's time limit.
#include <cmath>

#include "common/clock.h"
#include "common/number_text.h"
#include "common/version.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

namespace {

constexpr int kBarForeground = 15;
constexpr int kBarBackground = 1;
constexpr int kMinutesColumn = 76;
const std::string kBlankRow(79, ' ');

// The bar's fields stop at the screen's edge, so an odd drop-file value cannot wrap the
// bar into the text area.
std::string fit(std::string_view text, int column) {
  // Columns count from 1, so the start column is itself a free cell: on an 80-column screen, text
  // starting at 76 keeps at most 5 characters.
  return std::string(text.substr(0, static_cast<std::size_t>(kScreenColumns - column + 1)));
}

}  // namespace

// Gives seconds. The visit's deadline and read_line's input deadline are both set and tested on
// this clock.
double clock_now(Visit& visit) {
  return deadline_clock(visit.platform.now());
}

// Rounds down to whole minutes: 179 seconds left reads as 2, and a deadline just passed as -1.
std::string minutes_text(Visit& visit) {
  const double left = std::floor((visit.terminal.time_deadline - clock_now(visit)) / 60);
  return format_number(static_cast<float>(left));
}

void start_time_limit(Visit& visit) {
  // One minute is held back: a caller with 30 minutes gets a deadline 29 minutes away. It must be
  // set before the bar is drawn, which reads it.
  visit.terminal.time_deadline =
      clock_now(visit) + parse_number(visit.caller.minutes_left) * 60 - 60;
  visit.terminal.warning_armed = true;
  visit.terminal.time_limit_started = true;
  draw_status_bar(visit);
}

void draw_status_bar(Visit& visit) {
  Console& console = visit.console;
  const int name_row = console.rows() - 1;
  const int key_row = console.rows();

  // The text area takes in the whole screen while the bar is painted, then shrinks to leave out
  // the bottom two rows.
  console.set_text_area(1, console.rows());
  console.clear_all();
  console.move_to(name_row, 1);
  console.show_cursor(false);
  console.set_colour(kBarForeground, kBarBackground);
  console.write(kBlankRow);
  const std::string minutes = minutes_text(visit);
  // Noted before the send_line below, whose refresh_minutes_left compares against it.
  visit.terminal.last_shown_minutes = minutes;
  console.move_to(name_row, 2);
  console.write(fit(visit.caller.caller_name, 2));
  int centre = (79 - static_cast<int>(name_and_version().size())) / 2;
  // A long caller name pushes the title right, leaving one blank column between them.
  if (console.column() > centre) centre = console.column() + 1;
  console.advance_to(centre);
  console.write(fit(name_and_version(), console.column()));
  console.advance_to(60);
  console.write(fit("(" + visit.caller.connect_speed + ")", console.column()));
  console.advance_to(kMinutesColumn);
  console.write(fit(minutes + " ", console.column()));
  console.new_line();

  console.move_to(key_row, 1);
  console.set_colour(kBarForeground, kBarBackground);
  console.write(kBlankRow);
  struct Legend {
    int column;
    std::string_view text;
  };
  for (const auto& [column, text] :
       {Legend{2, "[ALT-D]=Drop to DOS"}, Legend{24, "[F10]=Return to BBS    "},
        Legend{49, "[F7]=Chat   "}, Legend{63, std::string_view(kBlankRow).substr(0, 18)}}) {
    console.move_to(key_row, column);
    console.write(text);
  }
  // The blank row is 79 wide, so column 80 is filled separately.
  console.move_to(name_row, 80);
  console.write(" ");
  console.set_text_area(1, console.rows() - 2);

  // Replaces the bar's colours with yellow on black. The send_line after it also checks the time
  // limit, so drawing the bar can end the visit.
  send_coloured(visit, TextColour::kYellow, kBlankRow);
  send_line(visit);
  console.move_to(1, 1);
  console.show_cursor(true);
}

// Runs before each text of send_line and send_text, but repaints only when the minutes text has
// changed. It writes straight to the console, as sending from here would call it again.
void refresh_minutes_left(Visit& visit) {
  Console& console = visit.console;
  if (!visit.terminal.time_limit_started) return;
  if (minutes_text(visit) == visit.terminal.last_shown_minutes) return;
  const Console::Cursor cursor = console.cursor();
  const int name_row = console.rows() - 1;
  console.set_text_area(1, name_row);
  console.move_to(name_row, kMinutesColumn);
  console.show_cursor(false);
  console.set_colour(0, 15);
  // Wipes the old figure first, so that going from 10 to 9 leaves no stray digit.
  console.write("    ");
  console.move_to(name_row, kMinutesColumn);
  console.show_cursor(false);
  console.set_colour(0, 15);
  console.write(fit(minutes_text(visit), kMinutesColumn));
  console.set_text_area(1, console.rows() - 2);
  console.restore(cursor);
  console.show_cursor(true);
  visit.terminal.last_shown_minutes = minutes_text(visit);
  console.set_colour(11, 0);
}

void check_time_limit(Visit& visit) {
  if (!visit.terminal.time_limit_started) return;
  if (clock_now(visit) > visit.terminal.time_deadline) {
    note_ending(visit, Ending::kTimeLimit);
    show_status_message(visit, "TIME LIMIT EXCEEDED!");
    cut_off(visit);
  }
}

void check_time_warning(Visit& visit) {
  if (!visit.terminal.time_limit_started || !visit.terminal.warning_armed) return;
  // With 179 seconds left the message says 2 minutes. Disarming below keeps it to one warning per
  // start_time_limit.
  if (!(clock_now(visit) > visit.terminal.time_deadline - 180)) return;
  const std::string message = "** YOU HAVE" + minutes_text(visit) + " MINUTES REMAINING!! **";
  send_to_caller(visit, "\a\r");
  show_status_message(visit, message);
  visit.terminal.warning_armed = false;
}

// Bypasses send_line, which checks the time limit: past the deadline, the two would call each
// other without end.
void show_status_message(Visit& visit, std::string_view text) {
  visit.console.write(text);
  visit.console.new_line();
  std::string bytes(text);
  bytes += visit.caller.line_feed_after_cr ? "\r\n" : "\r";
  send_to_caller(visit, bytes);
}

}  // namespace craps
