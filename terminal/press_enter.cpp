// The door's pause for the reader: a fixed prompt line, then ENTER from either side.
#include "terminal/terminal.h"

namespace craps {

void press_enter(Visit& visit) {
  send_coloured(visit, TextColour::kYellow, "                       --> Press ");
  send_coloured(visit, TextColour::kWhite, "[");
  send_coloured(visit, TextColour::kRed, "ENTER");
  send_coloured(visit, TextColour::kWhite, "]");
  send_coloured(visit, TextColour::kYellow, " to continue <--");
  send_line(visit);
  send_text(visit);
  read_line(visit, 0);
}

}  // namespace craps
