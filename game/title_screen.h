// The first screens of every visit: the graphics question and the title screen.
#pragma once

#include "visit/visit.h"

namespace craps {

void ask_graphics(Visit& visit);
void show_title_screen(Visit& visit);

}  // namespace craps
