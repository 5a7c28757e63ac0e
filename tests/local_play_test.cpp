// Play at the console, and whose console a terminal is: a caller the door takes as local needs
// a terminal to play on, and of several copies of the door on one terminal only the first
// has it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "door/drop_files.h"
#include "door/start.h"
#include "support/door_files.h"
#include "support/fake_platform.h"
#include "support/game_world.h"
#include "support/scripted_random.h"
#include "visit/failure.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kDeviceUnavailableAt1403 =
    "Stoopside Craps ERROR 68 at line 0 on 12-21-1990 at 14:03:22\r\n";

std::string door32_file(std::string_view type) {
  return crlf_lines(
      {std::string(type), "6", "38400", "HOST", "2", "Jane Q Doe", "DICER", "10", "45", "1", "1"});
}

struct LocalWay {
  std::string_view title;
  std::string_view type;  // configuration line 5; empty: the argument LOCAL
  std::string drop;
  std::string_view named;  // what the reason names
};

const LocalWay kLocalWays[] = {
    {"LOCAL", "", "", "LOCAL on the command line"},
    {"DOOR32.SYS comm type 0", "DOOR32", door32_file("0"), "DROP.SYS: line 1 is 0 (local)"},
    {"DOOR.SYS COM0:", "DOOR.SYS", door_sys_file({{1, "COM0:"}}), "line 1 is COM0:"},
    {"WILDCAT LOCAL", "WILDCAT", wildcat_file({{28, "LOCAL"}}), "line 28 is LOCAL"},
    {"RBBS COM0", "RBBS", rbbs_file({{4, "COM0"}}), "line 4 is COM0"},
    {"PCBOARD port 0", "PCBOARD", pcboard_record({.port = '0'}), "byte 126 is 0"},
    {"BBSDEV.DRP local", "BBSDEV", bbsdev_file({{2, "local"}, {3, ""}}), "line 2 is local"},
};

// With no terminal to play on, a caller at the console would wait for keys that never come
// and hold the host's node: the door fails at once through the failure handler.
TEST(LocalPlay, WithoutAConsoleACallerAtTheConsoleFailsAtOnce) {
  for (const LocalWay& way : kLocalWays) {
    SCOPED_TRACE(way.title);
    FakePlatform world({.console = false});
    ScriptedRandom random;
    std::string argument = "LOCAL";
    if (!way.type.empty()) {
      world.write_file("DOOR.CFG", door_config("DROP.SYS", way.type));
      world.write_file("DROP.SYS", way.drop);
      argument = "DOOR.CFG";
    }
    EXPECT_EQ(run_door(world, random, argument), 1);
    EXPECT_EQ(world.read_file("door.ERR"), kDeviceUnavailableAt1403);
    EXPECT_EQ(world.waits(), 0) << "nothing waited for";
    EXPECT_EQ(world.line_writes(), 0);
    EXPECT_TRUE(world.opened_devices().empty());
    EXPECT_TRUE(world.adopted_lines().empty());
    EXPECT_FALSE(world.file_exists("CRAPSUSR.DAT"));
  }
}

// The failure's detail says what in the drop file made the caller local, and what to give
// instead.
TEST(LocalPlay, TheFailureNamesTheValueThatMadeTheCallerLocal) {
  for (const LocalWay& way : kLocalWays) {
    if (way.type.empty()) continue;
    SCOPED_TRACE(way.title);
    FakePlatform world({.console = false});
    ScriptedRandom random;
    Visit visit(world, random);
    visit.caller.bbs_type = std::string(way.type);
    visit.caller.drop_file_path = "DROP.SYS";
    visit.caller.port_speed = "NO";
    world.write_file("DROP.SYS", way.drop);
    try {
      read_drop_file(visit);
      ADD_FAILURE() << "no failure";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.code, FailureCode::kDeviceUnavailable);
      EXPECT_THAT(failure.detail, HasSubstr(way.named));
      EXPECT_THAT(failure.detail, HasSubstr("--socket N or --stdio"));
    }
  }
}

// The same callers with the console there play at it; and a line named on the command line
// makes none of them local.
TEST(LocalPlay, WithAConsoleOrAHostLineTheSameFilesPlay) {
  for (const LocalWay& way : kLocalWays) {
    SCOPED_TRACE(way.title);
    for (const bool host_line : {false, true}) {
      if (host_line && way.type.empty()) continue;
      GameWorld game(FakeOptions{.console = !host_line});
      std::string argument = "LOCAL";
      if (!way.type.empty()) {
        game.world.write_file("DOOR.CFG", door_config("DROP.SYS", way.type));
        game.world.write_file("DROP.SYS", way.drop);
        argument = "DOOR.CFG";
      }
      VisitOptions options;
      if (host_line) options.host_line.kind = HostLine::Kind::kStdio;
      const std::vector<std::string> answers = {"Y", "", "Q", ""};
      host_line ? game.caller_answers(answers) : game.console_answers(answers);
      EXPECT_EQ(run_door(game.world, game.random, argument, options), 0);
      EXPECT_FALSE(game.world.file_exists("door.ERR"));
      EXPECT_TRUE(game.world.file_exists("CRAPSUSR.DAT"));
    }
  }
}

// A host that writes comm type 0 for every caller leaves the caller's live socket on line 2
// and feeds the door's terminal from the caller: no console visit starts, and the sysop is
// told what to give instead. The same file with the socket on the command line plays.
TEST(LocalPlay, ADoor32LocalCallerWhoseLineTwoIsASocketIsRefused) {
  for (const bool socket_given : {false, true}) {
    SCOPED_TRACE(socket_given ? "--socket 6" : "no option");
    GameWorld game;
    game.world.hold_socket(6);
    game.world.write_file("DOOR.CFG", door_config("DROP.SYS", "DOOR32"));
    game.world.write_file("DROP.SYS", door32_file("0"));
    VisitOptions options;
    if (socket_given) {
      options.host_line = {HostLine::Kind::kSocket, 6};
      game.caller_answers({"Y", "", "Q", ""});
    }
    const int code = run_door(game.world, game.random, "DOOR.CFG", options);
    if (socket_given) {
      EXPECT_EQ(code, 0);
      EXPECT_FALSE(game.world.file_exists("door.ERR"));
      continue;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(game.world.read_file("door.ERR"),
              "Stoopside Craps ERROR 39 at line 0 on 12-21-1990 at 14:03:22\r\n");
    EXPECT_THAT(game.world.read_file("CRAPS.LOG"), HasSubstr("] end how=failure code=39 "));
    ASSERT_EQ(game.world.said_at_exit().size(), 1u);
    const std::string& said = game.world.said_at_exit()[0];
    EXPECT_THAT(said, HasSubstr("DROP.SYS: line 1 is 0 (local), but line 2 names descriptor 6"));
    EXPECT_THAT(said, HasSubstr("--socket 6 or --stdio"));
    EXPECT_TRUE(game.world.adopted_lines().empty());
    EXPECT_EQ(game.world.line_writes(), 0);
    EXPECT_EQ(game.world.waits(), 0) << "nothing waited for";
    EXPECT_FALSE(game.world.file_exists("CRAPSUSR.DAT"));
  }
}

// Two copies started on one terminal: the first takes it as its console, raw; the second runs
// headless, plays its caller's visit, draws nothing and never touches the modes. Whichever
// ends first, the terminal is as it was before the first began, and a local caller of the
// second copy fails at once instead of waiting.
TEST(LocalPlay, TwoCopiesOnOneTerminal) {
  for (const bool first_ends_first : {true, false}) {
    SCOPED_TRACE(first_ends_first ? "the first ends first" : "the second ends first");
    const auto terminal = std::make_shared<FakeTerminal>();
    auto first = std::make_unique<GameWorld>(FakeOptions{.terminal = terminal});
    auto second = std::make_unique<GameWorld>(FakeOptions{.terminal = terminal});
    EXPECT_TRUE(first->world.has_console());
    EXPECT_FALSE(second->world.has_console());
    EXPECT_EQ(terminal->modes, "raw");
    EXPECT_EQ(terminal->mode_changes, 1);

    first->console_answers({"Y", "", "Q", ""});
    EXPECT_EQ(first->play_local(), 0);
    const std::string drawn = terminal->drawn;
    EXPECT_THAT(drawn, HasSubstr("Closing"));

    second->caller_answers({"Y", "", "Q", ""});
    EXPECT_EQ(second->play_remote(), 0);
    EXPECT_THAT(second->world.caller_received(), HasSubstr("Now Returning to BBS"));
    EXPECT_EQ(run_door(second->world, second->random, "LOCAL"), 1);
    EXPECT_EQ(terminal->drawn, drawn) << "the second copy drew on the terminal";
    EXPECT_EQ(terminal->modes, "raw");

    if (first_ends_first) {
      first.reset();
      EXPECT_EQ(terminal->modes, "cooked");
      second.reset();
    } else {
      second.reset();
      EXPECT_EQ(terminal->modes, "raw") << "the first copy still plays on it";
      first.reset();
    }
    EXPECT_EQ(terminal->modes, "cooked");
    EXPECT_EQ(terminal->mode_changes, 2);
  }
}

}  // namespace
}  // namespace craps::testing
