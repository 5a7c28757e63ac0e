// The closing lines of a visit that ends by the caller's or the sysop's choice.
#include "common/version.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

void close_door(Visit& visit) {
  visit.ending_chosen = true;
  send_coloured(visit, TextColour::kCyan, "Closing ");
  send_coloured(visit, TextColour::kYellow, kProgramName);
  send_line(visit);
  send_coloured(visit, TextColour::kGreen, "Now Returning to BBS");
  send_line(visit);
  exit_door(visit);
}

}  // namespace craps
