// The command line's options and the command tail after them.
#include "door/command_line.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/text.h"
#include "door/caller_info.h"
#include "door/start.h"

namespace craps {

namespace {

constexpr std::string_view kSocketOption = "--socket";
constexpr std::string_view kDirOption = "--dir";

CommandLine mistake(std::string text) {
  CommandLine line;
  line.action = CommandLine::Action::kMistake;
  line.mistake = std::move(text);
  return line;
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// An option's value, given as the next word or, for a long option, after '=' in the same
// word. Not matched when the word is another option; no value when the words end.
struct OptionValue {
  bool matched = false;
  std::optional<std::string_view> value;
};
OptionValue value_of(std::string_view option, std::span<const std::string_view> words,
                     std::size_t& at) {
  const std::string_view word = words[at];
  if (!word.starts_with(option)) return {};
  if (word.size() == option.size()) {
    if (at + 1 == words.size()) return {true, std::nullopt};
    return {true, words[++at]};
  }
  if (word[option.size()] != '=' || !option.starts_with("--")) return {};
  return {true, word.substr(option.size() + 1)};
}

// The operands a command's syntax names, as words.
std::vector<std::string_view> operand_names(const CommandSyntax& command) {
  std::vector<std::string_view> names;
  std::string_view rest = command.operands;
  while (!(rest = without_leading_blanks(rest)).empty()) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    names.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return names;
}

// The command's operands: the words right after its name, then the tail for the last.
std::optional<std::string> take_command(CommandLine& line, const CommandSyntax& command,
                                        std::span<const std::string_view> words, std::size_t& at) {
  if (line.command) return "only one command can be given";
  line.command = &command;
  const std::vector<std::string_view> names = operand_names(command);
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (at + 1 == words.size() || words[at + 1].empty()) {
      return std::string(command.name) + " needs " + std::string(names[i]);
    }
    line.operands.emplace_back(words[++at]);
  }
  return std::nullopt;
}

// The checks that need the whole line: what goes with a command, and the host's line.
std::optional<std::string> check_whole_line(CommandLine& line) {
  if (line.command) {
    const CommandSyntax& command = *line.command;
    const std::vector<std::string_view> names = operand_names(command);
    if (line.host_line.given() || line.host_line.charset != CharsetChoice::kDefault) {
      return std::string(command.name) + " takes no caller's line";
    }
    if (names.size() > line.operands.size()) {
      if (without_leading_blanks(line.tail).empty()) {
        return std::string(command.name) + " needs " + std::string(names.back());
      }
      line.operands.push_back(line.tail);
    } else if (!line.tail.empty()) {
      return std::string(command.name) + " takes no " + quoted(line.tail);
    }
    line.action = CommandLine::Action::kCommand;
    return std::nullopt;
  }
  if (line.host_line.given()) {
    // A host's caller needs the configuration file; LOCAL would leave nobody at either end.
    if (without_leading_blanks(line.tail).empty()) {
      return "a caller's line needs a configuration file";
    }
    if (names_local_play(line.tail)) return "a caller's line and LOCAL exclude each other";
  }
  return std::nullopt;
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> words,
                               std::span<const CommandSyntax> commands) {
  CommandLine line;
  std::vector<std::string_view> modifiers;  // given, in order
  std::size_t at = 0;
  const auto choose = [&](HostLine chosen) {
    if (line.host_line.given()) return false;
    line.host_line.kind = chosen.kind;
    line.host_line.socket = chosen.socket;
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
    if (word == "--stdio") {
      if (!choose({HostLine::Kind::kStdio})) return mistake("only one caller's line can be given");
      continue;
    }
    if (word == "--aliases") {
      line.aliases = true;
      continue;
    }
    if (word == "--save-on-hangup") {
      line.save_on_hangup = true;
      continue;
    }
    if (const OptionValue socket = value_of(kSocketOption, words, at); socket.matched) {
      if (!socket.value) return mistake("--socket needs a descriptor number");
      const std::optional<int> descriptor = small_whole_number(*socket.value);
      if (!descriptor) return mistake(quoted(*socket.value) + " is not a descriptor number");
      if (!choose({HostLine::Kind::kSocket, *descriptor})) {
        return mistake("only one caller's line can be given");
      }
      continue;
    }
    if (const OptionValue charset = value_of("--charset", words, at); charset.matched) {
      if (!charset.value) return mistake("--charset needs cp437, utf8 or auto");
      constexpr std::pair<std::string_view, CharsetChoice> kCharsets[] = {
          {"cp437", CharsetChoice::kCp437},
          {"utf8", CharsetChoice::kUtf8},
          {"auto", CharsetChoice::kAuto}};
      const auto known =
          std::find_if(std::begin(kCharsets), std::end(kCharsets),
                       [&](const auto& entry) { return entry.first == *charset.value; });
      if (known == std::end(kCharsets)) {
        return mistake(quoted(*charset.value) + " is not a charset (cp437, utf8 or auto)");
      }
      line.host_line.charset = known->second;
      continue;
    }
    if (const OptionValue page = value_of("--html", words, at); page.matched) {
      if (!page.value || page.value->empty()) return mistake("--html needs a file");
      line.score_page_path = *page.value;
      continue;
    }
    OptionValue folder = value_of("-C", words, at);
    if (!folder.matched) folder = value_of(kDirOption, words, at);
    if (folder.matched) {
      if (!folder.value || folder.value->empty()) return mistake("-C needs a folder");
      line.folders.emplace_back(*folder.value);
      continue;
    }
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CommandSyntax& c) { return c.name == word; });
    if (command != commands.end()) {
      if (auto wrong = take_command(line, *command, words, at)) return mistake(std::move(*wrong));
      continue;
    }
    const auto modifier = std::find_if(
        commands.begin(), commands.end(),
        [&](const CommandSyntax& c) { return !c.modifier.empty() && c.modifier == word; });
    if (modifier != commands.end()) {
      modifiers.push_back(word);
      continue;
    }
    return mistake("unrecognized option " + quoted(word));
  }

  for (std::size_t first = at; at < words.size(); ++at) {
    if (at > first) line.tail += ' ';
    line.tail += words[at];
  }
  for (const std::string_view modifier : modifiers) {
    if (!line.command || line.command->modifier != modifier) {
      const auto owner =
          std::find_if(commands.begin(), commands.end(),
                       [&](const CommandSyntax& c) { return c.modifier == modifier; });
      return mistake(std::string(modifier) + " goes with " + std::string(owner->name));
    }
    line.modifier = true;
  }
  if (auto wrong = check_whole_line(line)) return mistake(std::move(*wrong));
  return line;
}

std::string usage_text(std::span<const CommandSyntax> commands) {
  std::string text =
      "Usage: craps [OPTION]... CONFIG-FILE\n"
      "  or:  craps [OPTION]... LOCAL\n"
      "  or:  craps [-C DIR] COMMAND\n"
      "Runs the door for the caller that the BBS's drop file names, or for the sysop\n"
      "at this terminal (LOCAL). The words after the options, joined by single\n"
      "blanks, are the configuration file's path.\n"
      "\n"
      "  -C DIR, --dir DIR  go to the folder DIR first: the player file, its lock,\n"
      "                     door.ERR and relative paths are then DIR's\n"
      "  --stdio            the caller's line is standard input and output as the host\n"
      "                     hands them (a pty, a pipe or a socket; no telnet); no console\n"
      "  --socket N         the caller's line is the connected socket on descriptor N,\n"
      "                     speaking telnet\n"
      "  --charset C        the caller's character set: cp437 (the bytes as they are),\n"
      "                     utf8 (each CP437 glyph as UTF-8, and UTF-8 typed back), or\n"
      "                     auto (ask the terminal); auto on a telnet socket, else cp437\n"
      "  --aliases          name DOOR.SYS callers by their handle (line 36) when the\n"
      "                     drop file has one, instead of the real name (line 10)\n"
      "  --save-on-hangup   a play cut off by a hang-up, the time limit or the input\n"
      "                     timeout after a decided bet counts as the day's play\n"
      "  --html FILE        wherever the bulletins are rewritten, write FILE too: the\n"
      "                     scoreboard as a web page, and the same tables alone for\n"
      "                     embedding as FILE with .inc before its extension\n"
      "  --help             show this help and exit\n"
      "  --version          show the program's name and version and exit\n"
      "\n"
      "Without --stdio or --socket the drop file names the caller's line: a COM port,\n"
      "or for DOOR32.SYS a socket or serial descriptor. The door ends with status 1\n"
      "after a failure it logged in door.ERR, 0 after every other ending.\n";
  if (commands.empty()) return text;
  text +=
      "\n"
      "Commands for the sysop, on the player file of the current folder or of -C DIR\n"
      "(CONFIG names the bulletins; LOCAL means CRAPS.SCR and CRAPS.BBS):\n";
  for (const CommandSyntax& command : commands) {
    std::string synopsis = "  " + std::string(command.name);
    if (!command.operands.empty()) synopsis += " " + std::string(command.operands);
    text += synopsis + "\n      " + std::string(command.help) + "\n";
    if (!command.modifier.empty()) {
      text += "    " + std::string(command.modifier) + "\n      " +
              std::string(command.modifier_help) + "\n";
    }
  }
  return text;
}

std::string version_text() {
  return std::string(kProgramName) + " " + std::string(kProgramVersion);
}

}  // namespace craps
