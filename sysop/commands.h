// The sysop's maintenance commands: rows of one table (name, operands, one line of help,
// the function), each a thin front end over the player-file code the visits use. They run
// in place of a visit on the player file of the current folder, wait on no one while
// holding its lock, and change no file unless they succeed.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "door/command_line.h"
#include "platform/platform.h"

namespace craps {

struct SysopCall {
  Platform& platform;  // the date, for the league's messages
  Files& files;
  std::ostream& out;  // what the command did, or the listing
  std::ostream& err;  // why it failed
  std::span<const std::string> operands;
  bool modifier = false;
};

struct SysopCommand {
  CommandSyntax syntax;
  int (*run)(SysopCall& call);  // gives the exit status
};

std::span<const SysopCommand> sysop_commands();
// The table's syntax, for the command line's parser and --help.
std::vector<CommandSyntax> sysop_command_syntax();

// Runs the command the parsed line names; gives the exit status (0 done, 1 failed).
int run_sysop_command(const CommandLine& line, Platform& platform, std::ostream& out,
                      std::ostream& err);

}  // namespace craps
