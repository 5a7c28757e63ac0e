/*
 * Feeds lists of words to the command-line parser and checks what it makes of them: a visit to
 * run, a sysop's command, help or version, or a mistake with its wording. Each test is a table of
 * cases that goes through parse(), which supplies the real table of sysop commands, so the parser
 * and that table are tested together. No door is started and no file is touched; the parsed result
 * is all that is looked at. The usage texts are checked along the way, so that an option that is
 * accepted is also documented.
 */
#include "door/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "common/version.h"
#include "sysop/commands.h"

namespace craps {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Action = CommandLine::Action;
using Kind = HostLine::Kind;

// Parses the words against the sysop's real commands. The table is static, so it is built once and
// lives on: a result that refers to one of its entries stays valid after this returns.
CommandLine parse(std::vector<std::string_view> words) {
  static const std::vector<CommandSyntax> commands = sysop_command_syntax();
  return parse_command_line(words, commands);
}

// Options count only up to the first word that is not one; from there on the words are the tail,
// joined by single blanks. So "door.cfg --stdio" is a tail with no line chosen. A lone "-" is a
// word of the tail, and "--" ends the options, which lets a configuration be called "-x.cfg".
TEST(CommandLine, OptionsBeforeTheTailAndTheTailAsItWas) {
  struct Case {
    std::vector<std::string_view> words;
    Kind kind;
    // Stays -1 unless --socket is given, since 0 is a descriptor one may ask for.
    int socket;
    std::string_view tail;
  };
  for (const auto& [words, kind, socket, tail] : {
           Case{{}, Kind::kNone, -1, ""},
           Case{{"LOCAL"}, Kind::kNone, -1, "LOCAL"},
           Case{{"LOCAL", "extra"}, Kind::kNone, -1, "LOCAL extra"},
           Case{{"my", "door.cfg"}, Kind::kNone, -1, "my door.cfg"},
           Case{{"  door.cfg"}, Kind::kNone, -1, "  door.cfg"},
           Case{{"-"}, Kind::kNone, -1, "-"},
           Case{{"--stdio", "door.cfg"}, Kind::kStdio, -1, "door.cfg"},
           Case{{"--socket", "5", "door.cfg"}, Kind::kSocket, 5, "door.cfg"},
           Case{{"--socket=0", "a", "b"}, Kind::kSocket, 0, "a b"},
           Case{{"door.cfg", "--stdio"}, Kind::kNone, -1, "door.cfg --stdio"},
           Case{{"--", "--help"}, Kind::kNone, -1, "--help"},
           Case{{"--stdio", "--", "-x.cfg"}, Kind::kStdio, -1, "-x.cfg"},
       }) {
    // Names the words of the failing case, as all cases share the checks below.
    SCOPED_TRACE(testing::PrintToString(words));
    const CommandLine line = parse(words);
    EXPECT_EQ(line.action, Action::kRun) << line.mistake;
    EXPECT_EQ(line.host_line.kind, kind);
    EXPECT_EQ(line.host_line.socket, socket);
    EXPECT_EQ(line.tail, tail);
  }
}

// The value may follow as the next word or after "=", before or after the option for the line.
// Given twice, the last one holds: utf8 and then cp437 is cp437. Without the option the choice is
// kDefault, which is kept apart from an auto that was asked for.
TEST(CommandLine, TheCharsetAnyWhereAmongTheOptions) {
  using Choice = CharsetChoice;
  struct Case {
    std::vector<std::string_view> words;
    Choice charset;
    Kind kind;
  };
  for (const auto& [words, charset, kind] : {
           Case{{"door.cfg"}, Choice::kDefault, Kind::kNone},
           Case{{"--charset", "cp437", "door.cfg"}, Choice::kCp437, Kind::kNone},
           Case{{"--charset=utf8", "--stdio", "door.cfg"}, Choice::kUtf8, Kind::kStdio},
           Case{{"--socket", "5", "--charset", "auto", "door.cfg"}, Choice::kAuto, Kind::kSocket},
           Case{{"--charset=ascii", "door.cfg"}, Choice::kAscii, Kind::kNone},
           Case{{"--charset", "utf8", "--charset", "cp437", "d.cfg"}, Choice::kCp437, Kind::kNone},
       }) {
    SCOPED_TRACE(testing::PrintToString(words));
    const CommandLine line = parse(words);
    EXPECT_EQ(line.action, Action::kRun) << line.mistake;
    EXPECT_EQ(line.host_line.charset, charset);
    EXPECT_EQ(line.host_line.kind, kind);
    // Holds because each case ends in a configuration of a single word; a tail of two words would
    // need a field of its own.
    EXPECT_EQ(line.tail, words.back());
  }
  EXPECT_THAT(usage_text(), HasSubstr("--charset C"));
}

// Help and version need no configuration and win over the other options, but only in front of the
// tail: in "door.cfg --help" the second word belongs to the tail and the door runs.
TEST(CommandLine, HelpAndVersionWinBeforeTheTail) {
  EXPECT_EQ(parse({"--help"}).action, Action::kHelp);
  EXPECT_EQ(parse({"--stdio", "--version", "door.cfg"}).action, Action::kVersion);
  EXPECT_EQ(parse({"door.cfg", "--help"}).action, Action::kRun);
  EXPECT_EQ(version_text(), name_and_version());
  EXPECT_THAT(usage_text(), HasSubstr("--socket N"));
  EXPECT_THAT(usage_text(), HasSubstr("--stdio"));
}

// A command line that is wrong in any of these ways must yield kMistake, so that the door never
// starts on a guess. Only a part of the message is compared, enough to show which rule was broken.
TEST(CommandLine, MistakesAreToldNotRun) {
  struct Case {
    std::vector<std::string_view> words;
    std::string_view told;
  };
  // Among the edges: 99999999999 is more than an int of 32 bits holds, a tail of blanks counts as
  // no configuration, " local" is still LOCAL despite its blank and small letters, and charset
  // names must be in small letters. The same line option given twice is refused like two different
  // ones.
  for (const auto& [words, told] : {
           Case{{"--sdtio", "door.cfg"}, "unrecognized option '--sdtio'"},
           Case{{"-x", "door.cfg"}, "unrecognized option '-x'"},
           Case{{"--socketry", "door.cfg"}, "unrecognized option '--socketry'"},
           Case{{"--socket"}, "needs a descriptor number"},
           Case{{"--socket", "door.cfg"}, "'door.cfg' is not a descriptor number"},
           Case{{"--socket=-1", "door.cfg"}, "'-1' is not a descriptor number"},
           Case{{"--socket", "99999999999", "d.cfg"}, "is not a descriptor number"},
           Case{{"--socket=", "door.cfg"}, "'' is not a descriptor number"},
           Case{{"--stdio", "--socket", "3", "d.cfg"}, "only one caller's line"},
           Case{{"--stdio", "--stdio", "d.cfg"}, "only one caller's line"},
           Case{{"--stdio"}, "needs a configuration file"},
           Case{{"--socket", "4", " "}, "needs a configuration file"},
           Case{{"--stdio", " local"}, "LOCAL exclude each other"},
           Case{{"--charset", "latin1", "d.cfg"}, "'latin1' is not a charset"},
           Case{{"--charset=UTF8", "d.cfg"}, "'UTF8' is not a charset"},
           Case{{"--charset="}, "'' is not a charset"},
           Case{{"--charset"}, "--charset needs cp437, utf8, ascii or auto"},
           Case{{"--check"}, "--check needs CONFIG"},
           Case{{"--check", "--players"}, "only one command"},
           Case{{"--charsets", "d.cfg"}, "unrecognized option '--charsets'"},
           // The sysop's commands and the folder.
           Case{{"--players", "--stdio"}, "--players takes no caller's line"},
           Case{{"--socket", "3", "--reset", "d.cfg"}, "--reset takes no caller's line"},
           Case{{"--remove"}, "--remove needs NAME"},
           Case{{"--remove", ""}, "--remove needs NAME"},
           Case{{"--remove", "BOB"}, "--remove needs CONFIG"},
           Case{{"--reset", " "}, "--reset needs CONFIG"},
           Case{{"--players", "--reset", "LOCAL"}, "only one command"},
           Case{{"--tsv", "LOCAL"}, "--tsv goes with --players"},
           Case{{"--tsv", "--reset", "LOCAL"}, "--tsv goes with --players"},
           Case{{"--players", "LOCAL"}, "--players takes no 'LOCAL'"},
           Case{{"-C"}, "-C needs a folder"},
           Case{{"--dir=", "LOCAL"}, "-C needs a folder"},
           Case{{"-Cfoo", "LOCAL"}, "unrecognized option '-Cfoo'"},
           Case{{"--charset", "utf8", "--players"}, "--players takes no caller's line"},
           Case{{"--league-export", "door.cfg"}, "--league-export takes no 'door.cfg'"},
           Case{{"--league-export", "--league-import"}, "only one command"},
           // A near miss names what was meant; a word far from every option does not.
           Case{{"--sdtio", "d.cfg"}, "'--sdtio'; did you mean '--stdio'?"},
           Case{{"--socet=3", "d.cfg"}, "'--socet=3'; did you mean '--socket'?"},
           Case{{"--alias", "d.cfg"}, "'--alias'; did you mean '--aliases'?"},
           Case{{"--rest", "LOCAL"}, "'--rest'; did you mean '--reset'?"},
           Case{{"--players", "--tvs"}, "'--tvs'; did you mean '--tsv'?"},
           Case{{"--league-exprot"}, "did you mean '--league-export'?"},
           Case{{"-c", "/d", "LOCAL"}, "'-c'; did you mean '-C'?"},
           Case{{"--log"}, "--log needs a file"},
           Case{{"--log=", "LOCAL"}, "--log needs a file"},
           Case{{"--no-log=x", "LOCAL"}, "unrecognized option '--no-log=x'"},
           // A word typed reaches the sysop's terminal with no control byte acting there.
           Case{{"--fo\x1b[31mo", "d.cfg"}, "unrecognized option '--fo [31mo'"},
           Case{{"--players", "LO\x1b[2JCAL"}, "--players takes no 'LO [2JCAL'"},
       }) {
    SCOPED_TRACE(testing::PrintToString(words));
    const CommandLine line = parse(words);
    EXPECT_EQ(line.action, Action::kMistake);
    EXPECT_THAT(line.mistake, HasSubstr(told));
  }
  // The other side of the suggestions: a word too far from every option gets none, as a wrong hint
  // is worse than none. "--stdio-now" begins with a real option and "--verbose" shares its first
  // letters with "--version", and still neither is matched.
  for (const std::string_view far : {"--bogus", "-x", "--verbose", "--stdio-now"}) {
    EXPECT_THAT(parse({far, "d.cfg"}).mistake, Not(HasSubstr("did you mean"))) << far;
  }
}

// Folders add up in the order given, whichever spelling is used, while the other options here are
// plain switches. The word after -C is its folder even if it looks like an option: "-C --stdio"
// names a folder and chooses no line.
TEST(CommandLine, FoldersAndTheVisitsOwnOptions) {
  struct Case {
    std::vector<std::string_view> words;
    std::vector<std::string> folders;
    // Only shell has a default, so a row must spell out the first three and may leave off the
    // last.
    bool aliases, save_on_hangup, headless, shell = false;
  };
  for (const auto& [words, folders, aliases, save_on_hangup, headless, shell] : {
           Case{{"-C", "/opt/craps", "node1.cfg"}, {"/opt/craps"}, false, false, false},
           Case{{"--dir", "a b", "--dir=c", "x.cfg"}, {"a b", "c"}, false, false, false},
           Case{{"--aliases", "--save-on-hangup", "LOCAL"}, {}, true, true, false},
           Case{{"-C", "--stdio", "--aliases", "x.cfg"}, {"--stdio"}, true, false, false},
           Case{{"--headless", "--socket", "5", "x.cfg"}, {}, false, false, true},
           Case{{"--shell", "LOCAL"}, {}, false, false, false, true},
       }) {
    SCOPED_TRACE(testing::PrintToString(words));
    const CommandLine line = parse(words);
    EXPECT_EQ(line.action, Action::kRun) << line.mistake;
    EXPECT_EQ(line.folders, folders);
    EXPECT_EQ(line.aliases, aliases);
    EXPECT_EQ(line.save_on_hangup, save_on_hangup);
    EXPECT_EQ(line.headless, headless);
    EXPECT_EQ(line.shell, shell);
  }
}

// Of several log options the last one wins, in both directions: a file and then --no-log is no
// log, the reverse is the file. With none of them the log is CRAPS.LOG, and the name "-" means
// standard error.
TEST(CommandLine, TheLogGoesWhereTheLastLogOptionSaysForVisitsAndCommands) {
  using LogKind = LogTarget::Kind;
  struct Case {
    std::vector<std::string_view> words;
    LogKind kind;
    std::string path;
  };
  for (const auto& [words, kind, path] : {
           Case{{"LOCAL"}, LogKind::kFile, "CRAPS.LOG"},
           Case{{"--log", "/var/log/craps.log", "node1.cfg"}, LogKind::kFile, "/var/log/craps.log"},
           Case{{"--log=-", "node1.cfg"}, LogKind::kStandardError, ""},
           Case{{"--no-log", "node1.cfg"}, LogKind::kNone, ""},
           Case{{"--log", "a.log", "--no-log", "LOCAL"}, LogKind::kNone, ""},
           Case{{"--no-log", "--log", "a.log", "LOCAL"}, LogKind::kFile, "a.log"},
           Case{{"--log", "a.log", "--reset", "LOCAL"}, LogKind::kFile, "a.log"},
       }) {
    SCOPED_TRACE(testing::PrintToString(words));
    const CommandLine line = parse(words);
    // Anything but a mistake will do here, because the row with --reset is a command and not a
    // visit. ASSERT stops the test, as the log fields say nothing about words that were refused.
    ASSERT_NE(line.action, Action::kMistake) << line.mistake;
    EXPECT_EQ(line.log.kind, kind);
    // The path counts only for a file; for the other kinds it is left unchecked.
    if (kind == LogKind::kFile) {
      EXPECT_EQ(line.log.path, path);
    }
  }
}

// A command takes as many words as it has operands, and the last one, the configuration, takes all
// that remain, joined by a blank: "my" and "node.cfg" become "my node.cfg". A player's name is
// taken as it stands, so "-=Dark Lord=-" is no option in spite of its dash.
TEST(CommandLine, ASysopCommandTakesItsOperandsInPlaceOfAVisit) {
  struct Case {
    std::vector<std::string_view> words;
    std::string_view command;
    std::vector<std::string> operands;
    // Set by --tsv, which may stand before the command it belongs to.
    bool modifier;
  };
  for (const auto& [words, command, operands, modifier] : {
           Case{{"--players"}, "--players", {}, false},
           Case{{"--tsv", "-C", "/d", "--players"}, "--players", {}, true},
           Case{{"--remove", "-=Dark Lord=-", "my", "node.cfg"},
                "--remove",
                {"-=Dark Lord=-", "my node.cfg"},
                false},
           Case{{"-C", "/d", "--reset", "LOCAL"}, "--reset", {"LOCAL"}, false},
           // The visit's own options count for --check, as they would for the visit.
           Case{{"--stdio", "--charset", "ascii", "--check", "node 1.cfg"},
                "--check",
                {"node 1.cfg"},
                false},
       }) {
    SCOPED_TRACE(testing::PrintToString(words));
    const CommandLine line = parse(words);
    // Has to stop the test on failure, since the next line reads through line.command, which is of
    // use only for a command.
    ASSERT_EQ(line.action, Action::kCommand) << line.mistake;
    EXPECT_EQ(line.command->name, command);
    EXPECT_EQ(line.operands, operands);
    EXPECT_EQ(line.modifier, modifier);
  }
  // With the commands passed in, the usage text must show them and their operands beside the
  // visit's own options.
  const std::string help = usage_text(sysop_command_syntax());
  for (const char* shown : {"-C DIR", "--dir DIR", "--aliases", "--headless", "--shell",
                            "--save-on-hangup", "--players", "--tsv", "--remove NAME CONFIG",
                            "--reset CONFIG", "--check CONFIG", "ascii"}) {
    EXPECT_THAT(help, HasSubstr(shown));
  }
}

}  // namespace
}  // namespace craps
