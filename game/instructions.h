// The rules of the game on one screen, reached from the menu and from the bet prompt.
#pragma once

#include "visit/visit.h"

namespace craps {

// Shows the rules and returns after the press-ENTER prompt; the caller redraws its own
// screen. Changes nothing of the game.
void show_instructions(Visit& visit);

}  // namespace craps
