// The command line's options and the command tail after them.
#include "door/command_line.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/sysop_text.h"
#include "common/text.h"
#include "common/version.h"
#include "door/start.h"

namespace craps {

namespace {

CommandLine mistake(std::string text) {
  CommandLine line;
  line.action = CommandLine::Action::kMistake;
  line.mistake = std::move(text);
  return line;
}

std::optional<std::string> choose_line(CommandLine& line, HostLine chosen) {
  if (line.host_line.given()) return "only one caller's line can be given";
  line.host_line.kind = chosen.kind;
  line.host_line.socket = chosen.socket;
  return std::nullopt;
}

// One option, a row of the table below: how it is written, what --help says of it, and
// what it sets. An option with an operand takes it as the next word or, in its long
// spelling, after '=' in the same word.
struct OptionSyntax {
  std::string_view name;            // "--socket", or the short spelling "-C"
  std::string_view long_name = {};  // "--dir", the long spelling beside a short one
  std::string_view operand = {};    // "N"; empty for an option that takes none
  std::string_view needs = {};      // what a missing operand is told as: "a descriptor number"
  std::string_view help = {};       // --help's text, its lines separated by '\n'
  // Sets what the option means (the operand is empty for one that takes none); gives what
  // was wrong with the operand, if anything.
  std::optional<std::string> (*set)(CommandLine& line, std::string_view operand) = nullptr;
};

// The setter of an option that only switches something on.
template <bool CommandLine::*Flag>
std::optional<std::string> switch_on(CommandLine& line, std::string_view) {
  line.*Flag = true;
  return std::nullopt;
}

// The --charset words as a mistake lists them.
constexpr std::string_view kCharsetNames = "cp437, utf8, ascii or auto";
static_assert(std::ranges::all_of(kCharsetWords,
                                  [](const auto& entry) {
                                    return kCharsetNames.find(entry.second) !=
                                           std::string_view::npos;
                                  }),
              "every charset's word is listed");

// The options, in --help's order. A new option is one more row.
constexpr OptionSyntax kOptions[] = {
    {"-C", "--dir", "DIR", "a folder",
     "go to the folder DIR first: the player file, its lock,\n"
     "door.ERR and relative paths are then DIR's",
     [](CommandLine& line, std::string_view folder) -> std::optional<std::string> {
       if (folder.empty()) return "-C needs a folder";
       line.folders.emplace_back(folder);
       return std::nullopt;
     }},
    {"--stdio",
     {},
     {},
     {},
     "the caller's line is standard input and output as the host\n"
     "hands them (a pty, a pipe or a socket; no telnet); no console",
     [](CommandLine& line, std::string_view) {
       return choose_line(line, {HostLine::Kind::kStdio});
     }},
    {"--socket",
     {},
     "N",
     "a descriptor number",
     "the caller's line is the connected socket on descriptor N,\n"
     "speaking telnet",
     [](CommandLine& line, std::string_view operand) -> std::optional<std::string> {
       const std::optional<int> descriptor = small_whole_number(operand);
       if (!descriptor) return quote_for_sysop(operand) + " is not a descriptor number";
       return choose_line(line, {HostLine::Kind::kSocket, *descriptor});
     }},
    {"--charset",
     {},
     "C",
     kCharsetNames,
     "the caller's character set: cp437 (the bytes as they are),\n"
     "utf8 (each CP437 glyph as UTF-8, and UTF-8 typed back),\n"
     "ascii (a plain look-alike for each glyph), or auto (ask the\n"
     "terminal); by default BBSDEV.DRP's encoding, else auto on a\n"
     "telnet socket, else cp437",
     [](CommandLine& line, std::string_view operand) -> std::optional<std::string> {
       const std::optional<CharsetChoice> known = charset_choice_named(operand);
       if (!known) {
         return quote_for_sysop(operand) + " is not a charset (" + std::string(kCharsetNames) + ")";
       }
       line.host_line.charset = *known;
       return std::nullopt;
     }},
    {"--aliases",
     {},
     {},
     {},
     "name DOOR.SYS callers by their handle (line 36) when the\n"
     "drop file has one, instead of the real name (line 10)",
     switch_on<&CommandLine::aliases>},
    {"--headless",
     {},
     {},
     {},
     "use no console even on a terminal: draw nothing on it and\n"
     "leave its modes alone (for hosts that start doors on their own)",
     switch_on<&CommandLine::headless>},
    {"--shell",
     {},
     {},
     {},
     "let Alt-D open a shell for the sysop; off by default, since\n"
     "a host may feed the door's terminal from the caller's keys",
     switch_on<&CommandLine::shell>},
    {"--save-on-hangup",
     {},
     {},
     {},
     "a play cut off by a hang-up, the time limit or the input\n"
     "timeout after a decided bet counts as the day's play",
     switch_on<&CommandLine::save_on_hangup>},
    {"--log",
     {},
     "FILE",
     "a file",
     "append the log to FILE in place of CRAPS.LOG in the\n"
     "door's folder; - writes it to standard error",
     [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
       if (file.empty()) return "--log needs a file";
       // The last of --log and --no-log counts.
       line.log = file == "-"
                      ? LogTarget{.kind = LogTarget::Kind::kStandardError}
                      : LogTarget{.kind = LogTarget::Kind::kFile, .path = std::string(file)};
       return std::nullopt;
     }},
    {"--no-log",
     {},
     {},
     {},
     "keep no log",
     [](CommandLine& line, std::string_view) -> std::optional<std::string> {
       line.log.kind = LogTarget::Kind::kNone;  // the last of --log and --no-log counts
       return std::nullopt;
     }},
    {"--html",
     {},
     "FILE",
     "a file",
     "wherever the bulletins are rewritten, write FILE too: the\n"
     "scoreboard as a web page, and the same tables alone for\n"
     "embedding as FILE with .inc before its extension",
     [](CommandLine& line, std::string_view file) -> std::optional<std::string> {
       if (file.empty()) return "--html needs a file";
       line.score_page_path = file;
       return std::nullopt;
     }},
    {"--help",
     {},
     {},
     {},
     "show this help and exit",
     [](CommandLine& line, std::string_view) -> std::optional<std::string> {
       line.action = CommandLine::Action::kHelp;
       return std::nullopt;
     }},
    {"--version",
     {},
     {},
     {},
     "show the program's name and version and exit",
     [](CommandLine& line, std::string_view) -> std::optional<std::string> {
       line.action = CommandLine::Action::kVersion;
       return std::nullopt;
     }},
};

// The word as one of the option's spellings: not matched, or matched with its operand
// (the next word, or what follows '=' after a long spelling). No operand when the words end.
struct OptionWord {
  bool matched = false;
  std::optional<std::string_view> operand;
};
OptionWord match_option(const OptionSyntax& option, std::span<const std::string_view> words,
                        std::size_t& at) {
  const std::string_view word = words[at];
  for (const std::string_view spelling : {option.name, option.long_name}) {
    if (spelling.empty() || !word.starts_with(spelling)) continue;
    if (word.size() == spelling.size()) {
      if (option.operand.empty()) return {true, std::string_view()};
      if (at + 1 == words.size()) return {true, std::nullopt};
      return {true, words[++at]};
    }
    if (!option.operand.empty() && word[spelling.size()] == '=' && spelling.starts_with("--")) {
      return {true, word.substr(spelling.size() + 1)};
    }
  }
  return {};
}

// The edits (a character put in, left out, changed, or two swapped) from one word to another.
std::size_t edits_between(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// An unknown word, with the option or command it comes nearest to when one is near enough
// to be what was meant.
std::string unrecognized(std::string_view word, std::span<const CommandSyntax> commands) {
  std::vector<std::string_view> known;
  for (const OptionSyntax& option : kOptions) {
    known.push_back(option.name);
    if (!option.long_name.empty()) known.push_back(option.long_name);
  }
  for (const CommandSyntax& command : commands) {
    known.push_back(command.name);
    if (!command.modifier.empty()) known.push_back(command.modifier);
  }
  const std::string_view typed = word.substr(0, word.find('='));
  std::string_view nearest;
  std::size_t fewest = 3;  // more edits than two is another word
  for (const std::string_view name : known) {
    // Another letter case is as near as a word gets.
    const std::size_t edits =
        upper_case(typed) == upper_case(name) ? 0 : edits_between(typed, name);
    if (edits < fewest && (edits == 0 || 2 * edits < typed.size())) {
      fewest = edits;
      nearest = name;
    }
  }
  std::string text = "unrecognized option " + quote_for_sysop(word);
  if (!nearest.empty()) text += "; did you mean " + quote_for_sysop(nearest) + "?";
  return text;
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
    if (!command.takes_caller_line &&
        (line.host_line.given() || line.host_line.charset != CharsetChoice::kDefault)) {
      return std::string(command.name) + " takes no caller's line";
    }
    if (names.size() > line.operands.size()) {
      if (without_leading_blanks(line.tail).empty()) {
        return std::string(command.name) + " needs " + std::string(names.back());
      }
      line.operands.push_back(line.tail);
    } else if (!line.tail.empty()) {
      return std::string(command.name) + " takes no " + quote_for_sysop(line.tail);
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

// One word among the options: an option, a command or a command's modifier.
std::optional<std::string> take_word(CommandLine& line, std::span<const std::string_view> words,
                                     std::size_t& at, std::span<const CommandSyntax> commands,
                                     std::vector<std::string_view>& modifiers) {
  const std::string_view word = words[at];
  for (const OptionSyntax& option : kOptions) {
    const OptionWord given = match_option(option, words, at);
    if (!given.matched) continue;
    if (!given.operand) return std::string(option.name) + " needs " + std::string(option.needs);
    return option.set(line, *given.operand);
  }
  for (const CommandSyntax& command : commands) {
    if (command.name == word) return take_command(line, command, words, at);
    if (!command.modifier.empty() && command.modifier == word) {
      modifiers.push_back(word);
      return std::nullopt;
    }
  }
  return unrecognized(word, commands);
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> words,
                               std::span<const CommandSyntax> commands) {
  CommandLine line;
  std::vector<std::string_view> modifiers;  // given, in order
  std::size_t at = 0;
  for (; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (word.size() < 2 || word[0] != '-') break;
    if (word == "--") {
      ++at;
      break;
    }
    if (auto wrong = take_word(line, words, at, commands, modifiers)) {
      return mistake(std::move(*wrong));
    }
    // Help and version win over whatever follows.
    if (line.action != CommandLine::Action::kRun) return line;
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

bool asks_for_stdio(std::span<const std::string_view> words) {
  const auto end = std::find(words.begin(), words.end(), "--");
  return std::find(words.begin(), end, "--stdio") != end;
}

std::string usage_text(std::span<const CommandSyntax> commands) {
  std::string text =
      "Usage: craps [OPTION]... CONFIG-FILE\n"
      "  or:  craps [OPTION]... LOCAL\n"
      "  or:  craps [-C DIR] COMMAND\n"
      "Runs the door for the caller that the BBS's drop file names, or for the sysop\n"
      "at this terminal (LOCAL). The words after the options, joined by single\n"
      "blanks, are the configuration file's path.\n"
      "\n";
  constexpr std::size_t kHelpColumn = 21;
  const std::string indent(kHelpColumn, ' ');
  for (const OptionSyntax& option : kOptions) {
    std::string synopsis = "  " + std::string(option.name);
    if (!option.operand.empty()) synopsis += " " + std::string(option.operand);
    if (!option.long_name.empty()) {
      synopsis += ", " + std::string(option.long_name);
      if (!option.operand.empty()) synopsis += " " + std::string(option.operand);
    }
    synopsis += "  ";
    // A synopsis too long for its column has its help start on the next line.
    text += synopsis.size() <= kHelpColumn
                ? synopsis + std::string(kHelpColumn - synopsis.size(), ' ')
                : synopsis + "\n" + indent;
    for (const char c : option.help) text += c == '\n' ? "\n" + indent : std::string(1, c);
    text += '\n';
  }
  text +=
      "\n"
      "Without --stdio or --socket the drop file names the caller's line: a COM port,\n"
      "or for DOOR32.SYS a socket or serial descriptor, or for BBSDEV.DRP (found\n"
      "through BBSDEV_DRP) any of these or standard input and output. The door ends\n"
      "with status 1 after a failure it logged in door.ERR, 2 after a mistake on the\n"
      "command line (an empty one included), 0 after every other ending.\n";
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
  return name_and_version();
}

std::string usage_error_text(std::string_view mistake) {
  return "craps: " + std::string(mistake) + "\nTry 'craps --help'.\n";
}

}  // namespace craps
