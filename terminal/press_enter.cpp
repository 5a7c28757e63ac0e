// The door's pause for the reader: a fixed prompt line, then ENTER from either side.
#include "terminal/terminal.h"

namespace craps {

void press_enter(Visit& visit) {
  send_pieces(visit, {{TextColour::kYellow, "                       --> Press "},
                      {TextColour::kWhite, "["},
                      {TextColour::kRed, "ENTER"},
                      {TextColour::kWhite, "]"},
                      {TextColour::kYellow, " to continue <--"}});
  send_line(visit);
  send_text(visit);
  read_line(visit, 0);
}

}  // namespace craps
