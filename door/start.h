// Start-up: from the command line to the main menu.
#pragma once

#include <string_view>

#include "door/host_line.h"
#include "door/visit.h"

namespace craps {

// Runs one visit from the command-line tail to its end; gives the program's exit code.
// The host line, when given, is the caller's line whatever the drop file says.
int run_door(Platform& platform, Random& random, std::string_view argument,
             HostLine host_line = {});

// The start-up sequence; never returns normally (the visit ends inside it).
void start_door(Visit& visit, std::string_view argument);

// The argument asks for play at the console: LOCAL in any letter case, leading blanks aside.
bool names_local_play(std::string_view argument);

void read_config_file(Visit& visit, std::string_view path);
void apply_local_defaults(Visit& visit);
void install_sysop_keys(Visit& visit);

}  // namespace craps
