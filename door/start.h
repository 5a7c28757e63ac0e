// Start-up: from the command line to the main menu.
#pragma once

#include <string_view>

#include "door/visit.h"

namespace craps {

// Runs one visit from the command-line tail to its end; gives the program's exit code.
int run_door(Platform& platform, Random& random, std::string_view argument);

// The start-up sequence; never returns normally (the visit ends inside it).
void start_door(Visit& visit, std::string_view argument);

void read_config_file(Visit& visit, std::string_view path);
void apply_local_defaults(Visit& visit);
void install_sysop_keys(Visit& visit);

}  // namespace craps
