#include "door/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace craps {
namespace {

using ::testing::HasSubstr;
using Action = CommandLine::Action;
using Kind = HostLine::Kind;

CommandLine parse(std::vector<std::string_view> words) {
  return parse_command_line(words);
}

TEST(CommandLine, OptionsBeforeTheTailAndTheTailAsItWas) {
  struct Case {
    std::vector<std::string_view> words;
    Kind kind;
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
    SCOPED_TRACE(testing::PrintToString(words));
    const CommandLine line = parse(words);
    EXPECT_EQ(line.action, Action::kRun) << line.mistake;
    EXPECT_EQ(line.host_line.kind, kind);
    EXPECT_EQ(line.host_line.socket, socket);
    EXPECT_EQ(line.tail, tail);
  }
}

TEST(CommandLine, HelpAndVersionWinBeforeTheTail) {
  EXPECT_EQ(parse({"--help"}).action, Action::kHelp);
  EXPECT_EQ(parse({"--stdio", "--version", "door.cfg"}).action, Action::kVersion);
  EXPECT_EQ(parse({"door.cfg", "--help"}).action, Action::kRun);
  EXPECT_EQ(parse({"--league-export"}).action, Action::kLeagueExport);
  EXPECT_EQ(parse({"--league-import"}).action, Action::kLeagueImport);
  EXPECT_EQ(version_text(), "Stoopside Craps 2.1");
  EXPECT_THAT(usage_text(), HasSubstr("--socket N"));
  EXPECT_THAT(usage_text(), HasSubstr("--stdio"));
}

TEST(CommandLine, MistakesAreToldNotRun) {
  struct Case {
    std::vector<std::string_view> words;
    std::string_view told;
  };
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
           Case{{"--league-export", "door.cfg"}, "--league-export takes no argument"},
       }) {
    SCOPED_TRACE(testing::PrintToString(words));
    const CommandLine line = parse(words);
    EXPECT_EQ(line.action, Action::kMistake);
    EXPECT_THAT(line.mistake, HasSubstr(told));
  }
}

}  // namespace
}  // namespace craps
