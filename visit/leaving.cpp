// Leaving the door: a caller who hung up, and the end of the program.
#include "visit/leaving.h"

#include <algorithm>

namespace craps {

namespace {

// What the sysop sees when the caller hangs up; the caller gets nothing more.
void show_carrier_dropped(Visit& visit) {
  Console& console = visit.console;
  console.set_text_area(1, console.rows());
  console.clear_text_area();
  for (int i = 0; i < 4; ++i) console.new_line();
  console.set_colour(12, 0);
  const int length = static_cast<int>(visit.caller.bbs_name.size());
  console.advance_to(std::max(1, (51 - length) / 2));
  console.write("Carrier Dropped - Returning to " + visit.caller.bbs_name);
  console.new_line();
}

}  // namespace

void check_carrier(Visit& visit) {
  Platform& platform = visit.platform;
  if (!platform.hangup_signalled()) {
    if (visit.caller.local_mode == 1 || !platform.line_open()) return;
    if (platform.carrier_detected()) return;
  }
  note_ending(visit, Ending::kHangUp);
  show_carrier_dropped(visit);
  cut_off(visit);
}

void exit_door(Visit& visit) {
  // The line is closed with DTR left raised, so a modem that hangs up when DTR falls keeps
  // the call for the BBS; open files close as the visit unwinds.
  visit.platform.close_line();
  throw VisitEnded{visit.failure ? 1 : 0};
}

void cut_off(Visit& visit) {
  visit.platform.close_line();
  // A visit closing after a failure or by choice was ending already: a hang-up during its
  // closing lines changes nothing.
  throw VisitEnded{visit.failure ? 1 : 0, !visit.failure && !visit.ending_chosen};
}

}  // namespace craps
