// The door's command line: GNU-style options before the one argument a BBS hands a door.
// The words after the options, joined by single blanks, are that argument, the command
// tail DOS gave the door: "LOCAL", or the configuration file's path.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "door/host_line.h"

namespace craps {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kMistake, kLeagueExport, kLeagueImport };
  Action action = Action::kRun;
  HostLine host_line;
  std::string tail;
  std::string mistake;  // what was wrong, for kMistake
};

// `words` are the arguments after the program's name.
CommandLine parse_command_line(std::span<const std::string_view> words);

std::string usage_text();
std::string version_text();  // the program's name and version, without a line end

}  // namespace craps
