// The ways out of the door: a caller who hung up, and the end of the program (the closing
// lines before it are close_door, in terminal/terminal.h). exit_door unwinds to the entry
// by throwing VisitEnded, so that open files close on the way out and a test can run a
// whole visit to its end.
#pragma once

#include "visit/visit.h"

namespace craps {

// Thrown by exit_door; not a std::exception, so that nothing catches it by accident.
struct VisitEnded {
  int exit_code;
  bool cut_off = false;  // the caller hung up, ran out of time or stopped typing
};

// Returns at once while the caller is connected (or in local play); otherwise shows the
// carrier message on the local screen and ends the door.
void check_carrier(Visit& visit);

[[noreturn]] void exit_door(Visit& visit);
// The end of a visit the caller did not choose: a lost carrier, the time limit or the
// input timeout. Like exit_door, without closing lines.
[[noreturn]] void cut_off(Visit& visit);

}  // namespace craps
