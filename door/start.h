// Start-up: from the command line to the main menu.
#pragma once

#include <string>
#include <string_view>

#include "door/host_line.h"
#include "visit/visit.h"

namespace craps {

// What the command line asks of a visit besides its argument. The host line, when given,
// is the caller's line whatever the drop file says.
struct VisitOptions {
  HostLine host_line{};
  bool aliases = false;
  bool save_on_hangup = false;
  bool shell = false;             // --shell: Alt-D opens a shell
  std::string score_page_path{};  // --html, or empty
  LogTarget log{};                // CRAPS.LOG unless the command line says otherwise
};

// Runs one visit from the command-line tail to its end; gives the program's exit code:
// 2 for an empty tail (a usage error), 1 after a failure, 0 after every other ending.
int run_door(Platform& platform, Random& random, std::string_view argument,
             const VisitOptions& options = {});

// The log's start line, once: the caller, the drop-file type, the line and the charset.
void log_start(Visit& visit, std::string_view argument);

// The start-up sequence; never returns normally (the visit ends inside it).
void start_door(Visit& visit, std::string_view argument);

// The argument asks for play at the console: LOCAL in any letter case, leading blanks aside.
bool names_local_play(std::string_view argument);

// The configuration file's fields into the caller's; a file of fewer than eight lines fails
// with kInputPastEnd.
void read_config_file(Visit& visit, std::string_view path);
void apply_local_defaults(Visit& visit);
// LOCAL's caller, who needs the sysop's console: the defaults, then the console's test.
void start_local_play(Visit& visit);
void install_sysop_keys(Visit& visit);

}  // namespace craps
