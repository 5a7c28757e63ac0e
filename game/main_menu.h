// The main menu: instructions, play, high scores, quit.
#pragma once

#include "visit/visit.h"

namespace craps {

[[noreturn]] void main_menu(Visit& visit);

}  // namespace craps
