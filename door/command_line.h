// The door's command line: GNU-style options before the one argument a BBS hands a door.
// The words after the options, joined by single blanks, are that argument, the command
// tail DOS gave the door: "LOCAL", or the configuration file's path. A sysop's command
// takes the place of a visit; the parser knows each one only by its syntax.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/host_line.h"
#include "visit/door_log.h"

namespace craps {

// How a maintenance command is written and described; the entry supplies the list.
struct CommandSyntax {
  std::string_view name;      // as typed: "--remove"
  std::string_view operands;  // "NAME CONFIG": the last is the words after the options,
                              // each one before it the word right after the name
  std::string_view help;
  std::string_view modifier = {};  // an option only this command takes, such as "--tsv"
  std::string_view modifier_help = {};
  bool takes_caller_line = false;  // the caller's line and charset options count for it
};

struct CommandLine {
  enum class Action { kRun, kCommand, kHelp, kVersion, kMistake };
  Action action = Action::kRun;
  std::vector<std::string> folders;  // -C, entered in order before anything else
  HostLine host_line;
  bool aliases = false;         // DOOR.SYS callers named by their handle
  bool save_on_hangup = false;  // a play cut off after a decided bet counts as the day's
  LogTarget log;                // --log, --no-log
  std::string score_page_path;  // --html: the scoreboard page, beside the bulletins
  bool headless = false;        // the door's terminal is not the sysop's console
  bool shell = false;           // Alt-D may open a shell
  std::string tail;
  const CommandSyntax* command = nullptr;  // for kCommand
  std::vector<std::string> operands;       // for kCommand, one per word of its operands
  bool modifier = false;                   // the command's modifier was given
  std::string mistake;                     // what was wrong, for kMistake
};

// `words` are the arguments after the program's name.
CommandLine parse_command_line(std::span<const std::string_view> words,
                               std::span<const CommandSyntax> commands = {});

// Whether the option words ask for --stdio, read without judging them, as a mistake's
// line needs to know.
bool asks_for_stdio(std::span<const std::string_view> words);

std::string usage_text(std::span<const CommandSyntax> commands = {});
std::string version_text();  // the program's name and version, without a line end
// What a usage error writes on standard error: its reason, and where help is.
std::string usage_error_text(std::string_view mistake);

}  // namespace craps
