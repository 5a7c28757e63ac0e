// The command line's options and the command tail after them.
#include "door/command_line.h"

#include "common/text.h"
#include "door/caller_info.h"
#include "door/start.h"

namespace craps {

namespace {

constexpr std::string_view kSocketOption = "--socket";

CommandLine mistake(std::string text) {
  CommandLine line;
  line.action = CommandLine::Action::kMistake;
  line.mistake = std::move(text);
  return line;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> words) {
  CommandLine line;
  std::size_t at = 0;
  const auto choose = [&](HostLine chosen) {
    if (line.host_line.given()) return false;
    line.host_line = chosen;
    return true;
  };
  for (; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (word.size() < 2 || word[0] != '-') break;
    if (word == "--") {
      ++at;
      break;
    }
    if (word == "--help") {
      line.action = CommandLine::Action::kHelp;
      return line;
    }
    if (word == "--version") {
      line.action = CommandLine::Action::kVersion;
      return line;
    }
    if (word == "--league-export" || word == "--league-import") {
      if (at + 1 != words.size()) return mistake(std::string(word) + " takes no argument");
      line.action = word == "--league-export" ? CommandLine::Action::kLeagueExport
                                              : CommandLine::Action::kLeagueImport;
      return line;
    }
    if (word == "--stdio") {
      if (!choose({HostLine::Kind::kStdio})) return mistake("only one caller's line can be given");
      continue;
    }
    if (word.starts_with(kSocketOption)) {
      std::string_view number;
      if (word == kSocketOption) {
        if (++at == words.size()) return mistake("--socket needs a descriptor number");
        number = words[at];
      } else if (word[kSocketOption.size()] == '=') {
        number = word.substr(kSocketOption.size() + 1);
      } else {
        return mistake("unrecognized option '" + std::string(word) + "'");
      }
      const std::optional<int> descriptor = small_whole_number(number);
      if (!descriptor) return mistake("'" + std::string(number) + "' is not a descriptor number");
      if (!choose({HostLine::Kind::kSocket, *descriptor})) {
        return mistake("only one caller's line can be given");
      }
      continue;
    }
    return mistake("unrecognized option '" + std::string(word) + "'");
  }

  for (std::size_t first = at; at < words.size(); ++at) {
    if (at > first) line.tail += ' ';
    line.tail += words[at];
  }
  if (line.host_line.given()) {
    // A host's caller needs the configuration file; LOCAL would leave nobody at either end.
    if (without_leading_blanks(line.tail).empty()) {
      return mistake("a caller's line needs a configuration file");
    }
    if (names_local_play(line.tail)) return mistake("a caller's line and LOCAL exclude each other");
  }
  return line;
}

std::string usage_text() {
  return "Usage: craps [OPTION]... CONFIG-FILE\n"
         "  or:  craps LOCAL\n"
         "  or:  craps --league-export | --league-import\n"
         "Runs the door for the caller that the BBS's drop file names, or for the sysop\n"
         "at this terminal (LOCAL). The words after the options, joined by single\n"
         "blanks, are the configuration file's path.\n"
         "\n"
         "  --stdio      the caller's line is standard input and output as the host\n"
         "               hands them (a pty, a pipe or a socket; no telnet); no console\n"
         "  --socket N   the caller's line is the connected socket on descriptor N,\n"
         "               speaking telnet\n"
         "  --league-export  write this BBS's board to the league's echomail area\n"
         "  --league-import  rank the boards of the league's BBSes into the league\n"
         "                   bulletins (both read LEAGUE.CFG in the current folder)\n"
         "  --help       show this help and exit\n"
         "  --version    show the program's name and version and exit\n"
         "\n"
         "Without either option the drop file names the caller's line: a COM port,\n"
         "or for DOOR32.SYS a socket or serial descriptor.\n";
}

std::string version_text() {
  return std::string(kProgramName) + " " + std::string(kProgramVersion);
}

}  // namespace craps
