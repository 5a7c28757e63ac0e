// Temporary stand-ins for the game's screens until they land; this file goes with them.
#include "door/leaving.h"
#include "game/end_of_play.h"
#include "game/main_menu.h"
#include "game/player_file.h"
#include "game/title_screen.h"
#include "terminal/terminal.h"

namespace craps {

// Asks again on a cleared screen until the answer is y or n in either case; an empty line or
// another letter starts the loop anew. The choice goes into both visit.caller and visit.terminal,
// and the two must agree.
void ask_graphics(Visit& visit) {
  for (;;) {
    clear_screen(visit);
    send_line(visit);
    send_line(visit);
    send_coloured(visit, TextColour::kRed, "Do you wish to use ANSI graphics? (Y/N): ");
    send_coloured(visit, TextColour::kWhite);
    std::string answer = read_line(visit, 1);
    if (answer == "y" || answer == "Y") {
      visit.caller.ansi_graphics = 1;
      enable_graphics(visit.terminal);
      return;
    }
    if (answer == "n" || answer == "N") {
      visit.caller.ansi_graphics = 0;
      disable_graphics(visit.terminal);
      return;
    }
  }
}

void show_title_screen(Visit& visit) {
  clear_screen(visit);
  press_enter(visit);
}

// The menu and the three endings alike go straight to close_door.
void main_menu(Visit& visit) { close_door(visit); }
void finish_broke(Visit& visit) { close_door(visit); }
void finish_played_today(Visit& visit) { close_door(visit); }
void finish_visit(Visit& visit) { close_door(visit); }

}  // namespace craps
