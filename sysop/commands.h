// The sysop's maintenance commands: rows of one table (name, operands, one line of help,
// the function), each a thin front end over the player-file code the visits use. They run
// in place of a visit on the player file of the current folder, wait on no one while
// holding its lock, and change no file unless they succeed (but for their line in the
// log, CRAPS.LOG, which records every command with its result).
#pragma once

#include <ostream>
#include <vector>

#include "door/command_line.h"
#include "platform/platform.h"

namespace craps {

// The table's syntax, for the command line's parser and --help.
std::vector<CommandSyntax> sysop_command_syntax();

// Runs the command the parsed line names: its report on `out`, a failure's reason on `err`.
// Gives the exit status: 0 done, 1 not done, 2 the command's own settings file is wrong.
int run_sysop_command(const CommandLine& line, Platform& platform, std::ostream& out,
                      std::ostream& err);

}  // namespace craps
