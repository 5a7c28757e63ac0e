// The door's entry: options first (the caller's line a host hands over, help, version),
// then the words the BBS passes, joined by blanks: the command tail a door gets.
#include <iostream>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "door/command_line.h"
#include "door/start.h"
#include "league/league.h"
#include "platform/posix_platform.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  const craps::CommandLine command = craps::parse_command_line(words);
  switch (command.action) {
    case craps::CommandLine::Action::kHelp:
      std::cout << craps::usage_text();
      return 0;
    case craps::CommandLine::Action::kVersion:
      std::cout << craps::version_text() << '\n';
      return 0;
    case craps::CommandLine::Action::kMistake:
      std::cerr << "craps: " << command.mistake << "\n\n" << craps::usage_text();
      return 2;
    case craps::CommandLine::Action::kLeagueExport:
    case craps::CommandLine::Action::kLeagueImport: {
      auto platform = craps::make_posix_platform({.console = false});
      const bool out = command.action == craps::CommandLine::Action::kLeagueExport;
      return (out ? craps::league_export : craps::league_import)(*platform, std::cout, std::cerr);
    }
    case craps::CommandLine::Action::kRun:
      break;
  }
  craps::PosixOptions options;
  // The caller is on standard input and output: there is no sysop's terminal there.
  options.console = command.host_line.kind != craps::HostLine::Kind::kStdio;
  auto platform = craps::make_posix_platform(options);
  craps::SeededRandom random;
  return craps::run_door(*platform, random, command.tail, command.host_line);
}
