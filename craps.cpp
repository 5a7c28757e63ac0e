// The door's entry: options first (the folder to run in, the caller's line a host hands
// over, help, version), then either a sysop's command or a visit for the words the BBS
// passes, joined by blanks: the command tail a door gets.
#include <iostream>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "door/command_line.h"
#include "door/start.h"
#include "platform/posix_platform.h"
#include "sysop/commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  const std::vector<craps::CommandSyntax> commands = craps::sysop_command_syntax();
  const craps::CommandLine command = craps::parse_command_line(words, commands);
  switch (command.action) {
    case craps::CommandLine::Action::kHelp:
      std::cout << craps::usage_text(commands);
      return 0;
    case craps::CommandLine::Action::kVersion:
      std::cout << craps::version_text() << '\n';
      return 0;
    case craps::CommandLine::Action::kMistake:
      std::cerr << "craps: " << command.mistake << "\n\n" << craps::usage_text(commands);
      return 2;
    case craps::CommandLine::Action::kRun:
    case craps::CommandLine::Action::kCommand:
      break;
  }
  for (const std::string& folder : command.folders) {
    if (const auto reason = craps::enter_folder(folder)) {
      std::cerr << "craps: cannot enter the folder '" << folder << "': " << *reason << '\n';
      return 2;
    }
  }
  if (command.action == craps::CommandLine::Action::kCommand) {
    const auto platform = craps::make_posix_platform({.console = false});
    return craps::run_sysop_command(command, *platform, std::cout, std::cerr);
  }
  craps::PosixOptions options;
  // The caller is on standard input and output: there is no sysop's terminal there.
  options.console = command.host_line.kind != craps::HostLine::Kind::kStdio;
  auto platform = craps::make_posix_platform(options);
  craps::SeededRandom random;
  return craps::run_door(*platform, random, command.tail,
                         {.host_line = command.host_line,
                          .aliases = command.aliases,
                          .save_on_hangup = command.save_on_hangup});
}
