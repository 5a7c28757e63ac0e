// CRAPS.LOG: a start and an end line for every visit, how it ended and the money before and
// after; names blanked; whole lines from doors writing at once; a log that cannot be
// written leaves the visit as it was.
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/posix_platform.h"
#include "support/door_files.h"
#include "support/game_world.h"
#include "support/pty_runner.h"
#include "visit/door_log.h"

namespace craps::testing {
namespace {

using std::chrono::minutes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Splits at the newline with getline, so a text that ends in one gives no empty last line:
// "a\nb\n" is two lines. A last line without its newline still counts, which matters to the tests
// that compare the number of lines. A carriage return would stay on its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A log that was never made gives no lines, so the caller's own check on the number of lines
// reports it.
std::vector<std::string> log_lines(const GameWorld& game) {
  if (!game.world.file_exists("CRAPS.LOG")) return {};
  return lines_of(game.world.read_file("CRAPS.LOG"));
}

// The line without its date and time, which must be there.
std::string event_of(const std::string& line) {
  // The stamp ends with its blank, so what follows it starts at the bracket of the place. The 21st
  // and the 22nd both match. Being static, the pattern is built once for all calls.
  static const std::regex kStamp("^1990-12-2[12] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
  std::smatch stamp;
  // The helper does not fail by itself: it returns a text that cannot equal an expected event, so
  // the caller's comparison fails and shows the whole line.
  if (!std::regex_search(line, stamp, kStamp)) return "no date and time: " + line;
  return stamp.suffix();
}

// Stakes 100 of the 250 a new player has and throws 3 + 4 = 7 on the come-out, which makes 350.
// The last empty answer leaves the roll screen, so a script that adds nothing more stands at the
// next bet prompt, and one that adds "Q" and "" quits from there.
void win_a_bet(GameWorld& game) {
  game.caller_answers({"Y", "", "P", "100", ""});
  game.bet_dice({3, 4});
}

// Each script queues its answers, dice and events before play_remote starts, and the visit then
// consumes them. The start line is the same for all cases; the end line carries the difference.
TEST(DoorLog, EveryVisitHasAStartAndAnEndLineThatSaysHowItEnded) {
  struct Case {
    std::string_view name;
    std::function<void(GameWorld&)> script;
    // What must follow "[COM1] " on the second line, compared as a whole, so extra text at its end
    // fails too.
    std::string end;
    // Stands last so that cases can leave it out; the time limit case alone sets it.
    std::string minutes = "30";
  };
  const Case cases[] = {
      {"quit from the menu",
       [](GameWorld& game) {
         game.caller_answers({"Y", "", "Q", ""});
       },
       "end how=quit money=250->250 caller=JOHN DOE"},
      {"quit after a win",
       [](GameWorld& game) {
         win_a_bet(game);
         game.caller_answers({"Q", ""});
       },
       "end how=quit money=250->350 caller=JOHN DOE"},
      {"broke",
       [](GameWorld& game) {
         // The whole 250 is staked and 1 + 1 loses on the come-out, so the money goes from 250 to
         // 0.
         game.caller_answers({"Y", "", "P", "250", "", ""});
         game.bet_dice({1, 1});
       },
       "end how=broke money=250->0 caller=JOHN DOE"},
      {"played out",
       [](GameWorld& game) {
         game.caller_answers({"Y", "", "P"});
         // 25 bets of 10, each won with a 7, take the money from 250 to 250 + 25 * 10 = 500. No
         // "Q" follows: after the last bet the visit ends by itself, and the one empty answer
         // after the loop is for its closing screen.
         for (int bet = 0; bet < 25; ++bet) {
           game.caller_answers({"10", ""});
           game.bet_dice({3, 4});
         }
         game.caller_answers({""});
       },
       "end how=played out money=250->500 caller=JOHN DOE"},
      {"already played today",
       [](GameWorld& game) {
         // A record dated today stops the visit before a bet, so the same 480 stands on both sides
         // of the arrow.
         game.write_players({player_record("JOHN DOE", kToday, " 480")});
         game.caller_answers({"Y", "", ""});
       },
       "end how=already played today money=480->480 caller=JOHN DOE"},
      {"hang-up",
       [](GameWorld& game) {
         // The win of 100 does not show in the end line: this visit runs without save_on_hangup,
         // so the money after it is still 250. The time limit, input timeout and F10 cases expect
         // 250->250 for a won bet too.
         win_a_bet(game);
         game.world.caller_hangs_up();
       },
       "end how=hang-up money=250->250 caller=JOHN DOE"},
      {"time limit",
       [](GameWorld& game) {
         win_a_bet(game);
         // The answer takes four minutes to come in a visit of four, so the limit is reached with
         // the second bet open: 2 + 4 sets a point of 6 and decides nothing.
         game.world.caller_sends("50\r", minutes(4));
         game.bet_dice({2, 4});
       },
       "end how=time limit money=250->250 caller=JOHN DOE", "4"},
      {"input timeout", win_a_bet, "end how=input timeout money=250->250 caller=JOHN DOE"},
      {"the sysop's F10",
       [](GameWorld& game) {
         win_a_bet(game);
         game.world.sysop_presses(kKeyF10);
       },
       "end how=sent back by the sysop (F10) money=250->250 caller=JOHN DOE"},
      {"a failure",
       [](GameWorld& game) {
         // Writing a file below CRAPSUSR.DAT turns that name into a folder, which makes the player
         // file unusable. No record is read, hence the dash for the money, while the caller's name
         // is already known.
         game.world.write_file("CRAPSUSR.DAT/inside", "a folder where the player file should be");
         game.caller_answers({"Y", ""});
       },
       "end how=failure code=70 about=CRAPSUSR.DAT money=- caller=JOHN DOE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameWorld game;
    c.script(game);
    game.play_remote({.minutes = c.minutes});
    const std::vector<std::string> lines = log_lines(game);
    // Must stop the test here, because the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u) << game.world.read_file("CRAPS.LOG");
    EXPECT_EQ(event_of(lines[0]),
              "[COM1] start drop=DOOR.SYS line=serial charset=cp437 caller=JOHN DOE");
    EXPECT_EQ(event_of(lines[1]), "[COM1] " + c.end);
  }
}

// The eleventh line of this DOOR32 file is the node, 7, and its first line, 0, makes the caller
// local. The name is taken from the seventh line, where the escape byte becomes a blank: "JANE", a
// blank, "[2J". HasSubstr leaves open what the bell byte at the end turns into.
TEST(DoorLog, SaysTheNodeWhereTheDropFileGivesOneAndBlanksControlBytesInNames) {
  GameWorld game;
  game.world.write_file("DOOR.CFG", door_config("door32.sys", "DOOR32"));
  game.world.write_file("door32.sys",
                        "0\r\n0\r\n38400\r\nMY BBS\r\n1\r\nJane Roe\r\n"
                        "JANE\x1b[2J\x07\r\n10\r\n60\r\n1\r\n7\r\n");
  game.console_answers({"Y", "", "Q", ""});
  EXPECT_EQ(run_door(game.world, game.random, "DOOR.CFG"), 0);
  EXPECT_THAT(lines_of(game.world.read_file("CRAPS.LOG")),
              ElementsAre(HasSubstr(" [node 7] start drop=DOOR32 line=local charset=cp437 "
                                    "caller=JANE [2J"),
                          HasSubstr(" [node 7] end how=quit money=250->250 caller=JANE [2J")));

  // Without a drop file there is no node, so the place is the word local and the caller is Sysop.
  GameWorld local;
  local.console_answers({"Y", "", "Q", ""});
  local.play_local();
  EXPECT_THAT(
      lines_of(local.world.read_file("CRAPS.LOG")),
      ElementsAre(HasSubstr(" [local] start drop=LOCAL line=local charset=cp437 caller=Sysop"),
                  HasSubstr(" [local] end how=quit")));
}

// Copies of the door on several nodes of one host share the log: each drop file that numbers
// the node puts that number in the brackets, whatever line the caller is on.
TEST(DoorLog, EachDropFileThatNumbersTheNodeGivesThePlace) {
  Pcboard pcboard;
  pcboard.size = 144;
  std::string pcboard_on_node_2 = pcboard_record(pcboard);
  // The node is the value 2 of a single byte, at index 111 of the record, and not the digit '2'.
  pcboard_on_node_2[111] = '\x02';
  struct Case {
    std::string_view type;
    std::string drop;
    std::string where;
  };
  const Case cases[] = {
      {"DOOR.SYS", door_sys_file({{4, "3"}}), "[node 3] start drop=DOOR.SYS line=stdio"},
      {"DOOR.SYS", door_sys_file({{4, "12"}}), "[node 12] start drop=DOOR.SYS line=stdio"},
      {"DOOR.SYS", door_sys_file(), "[stdio] start drop=DOOR.SYS line=stdio"},
      {"DOOR32",
       crlf_lines({"2", "5", "38400", "MY BBS", "1", "Jane Roe", "JANE", "10", "60", "1", "7"}),
       "[node 7] start drop=DOOR32 line=stdio"},
      {"WILDCAT", wildcat_file({{35, "4"}}), "[node 4] start drop=WILDCAT line=stdio"},
      {"PCBOARD", pcboard_on_node_2, "[node 2] start drop=PCBOARD line=stdio"},
      {"BBSDEV", bbsdev_file({{2, "stdio"}, {3, ""}, {11, ""}, {18, "5"}}),
       "[node 5] start drop=BBSDEV line=stdio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    GameWorld game;
    game.world.write_file("DOOR.CFG", door_config("DROP.FILE", c.type));
    game.world.write_file("DROP.FILE", c.drop);
    game.caller_answers({"Y", "", "Q", ""});
    HostLine stdio{HostLine::Kind::kStdio};
    // The BBSDEV file names stdio itself, so it gets a default HostLine; the other types are given
    // the line through the options. All of them must log line=stdio.
    VisitOptions options{.host_line = c.type == "BBSDEV" ? HostLine{} : stdio};
    EXPECT_EQ(run_door(game.world, game.random, "DOOR.CFG", options), 0);
    const std::vector<std::string> lines = log_lines(game);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr(" " + c.where + " "));
    // Cuts the expected text after its bracket, "[node 3] start ..." to "[node 3]", to check that
    // the end line names the same place as the start line.
    const std::string place = c.where.substr(0, c.where.find(']') + 1);
    EXPECT_THAT(lines[1], HasSubstr(" " + place + " end how=quit"));
  }
}

// A visit that ends before its line's charset is settled logs the charset it was given.
TEST(DoorLog, AVisitThatFailsEarlyLogsTheCharsetItWasGiven) {
  struct Case {
    CharsetChoice given;
    std::string_view logged;
  };
  for (const Case& c :
       {Case{CharsetChoice::kUtf8, "charset=utf8"}, Case{CharsetChoice::kAscii, "charset=ascii"},
        Case{CharsetChoice::kDefault, "charset=cp437"}}) {
    SCOPED_TRACE(c.logged);
    GameWorld game;
    // The configuration is there but the drop file it names is not, so the visit fails with code
    // 53 before the line is set up. The default choice is logged as cp437.
    game.world.write_file("DOOR.CFG", door_config("NOSUCH.SYS", "DOOR.SYS"));
    const VisitOptions options{.host_line = {.kind = HostLine::Kind::kStdio, .charset = c.given}};
    EXPECT_EQ(run_door(game.world, game.random, "DOOR.CFG", options), 1);
    EXPECT_THAT(log_lines(game),
                ElementsAre(HasSubstr("start drop=DOOR.SYS line=stdio " + std::string(c.logged)),
                            HasSubstr("end how=failure code=53")));
  }
}

// Both the start line and the end line meet the folder, yet ElementsAre accepts exactly one
// message. The exit code, the saved 350 and the absent door.ERR show that a lost log is not a
// failure of the visit.
TEST(DoorLog, ALogThatCannotBeWrittenIsSaidOnceAndTheVisitGoesOn) {
  GameWorld game;
  game.world.write_file("CRAPS.LOG/inside", "a folder where the log should be");
  win_a_bet(game);
  game.caller_answers({"Q", ""});
  EXPECT_EQ(game.play_remote(), 0);
  EXPECT_EQ(game.players(), player_record("JOHN DOE", kToday, " 350"));
  EXPECT_FALSE(game.world.file_exists("door.ERR"));
  EXPECT_THAT(game.world.said_at_exit(),
              ElementsAre("craps: the log CRAPS.LOG could not be written: Is a directory"));
}

// Each of the three targets must also leave CRAPS.LOG unmade, so a line written to both places
// would be caught.
TEST(DoorLog, GoesToStandardErrorOrNowhereWhenTheCommandLineSays) {
  GameWorld to_stderr;
  to_stderr.caller_answers({"Y", "", "Q", ""});
  to_stderr.play_remote({}, {.log = {.kind = LogTarget::Kind::kStandardError}});
  EXPECT_THAT(lines_of(to_stderr.world.standard_error()),
              ElementsAre(HasSubstr("] start "), HasSubstr("] end how=quit")));
  EXPECT_FALSE(to_stderr.world.file_exists("CRAPS.LOG"));

  GameWorld elsewhere;
  elsewhere.caller_answers({"Y", "", "Q", ""});
  elsewhere.play_remote({}, {.log = {.kind = LogTarget::Kind::kFile, .path = "logs.txt"}});
  EXPECT_EQ(lines_of(elsewhere.world.read_file("logs.txt")).size(), 2u);
  EXPECT_FALSE(elsewhere.world.file_exists("CRAPS.LOG"));

  GameWorld none;
  none.caller_answers({"Y", "", "Q", ""});
  none.play_remote({}, {.log = {.kind = LogTarget::Kind::kNone}});
  EXPECT_FALSE(none.world.file_exists("CRAPS.LOG"));
  EXPECT_EQ(none.world.standard_error(), "");
}

// Where standard error is the caller's line it is told nothing: a failure's reason, which
// the sysop would have read there, goes into the log before the end line.
TEST(DoorLog, HoldsTheFailuresReasonWhenStandardErrorIsTheCallers) {
  GameWorld game;
  game.world.standard_error_on_line = true;
  EXPECT_EQ(
      run_door(game.world, game.random, "MISSING.CFG", {.host_line = {HostLine::Kind::kStdio}}), 1);
  const std::vector<std::string> lines = log_lines(game);
  // Three lines instead of two: start, reason, end. The configuration itself is missing, so no
  // drop file is read, and the end line has a dash for the money and for the caller.
  ASSERT_EQ(lines.size(), 3u) << game.world.read_file("CRAPS.LOG");
  EXPECT_EQ(event_of(lines[1]),
            "[stdio] failure: MISSING.CFG: File not found (error 53, in door.ERR)");
  EXPECT_EQ(event_of(lines[2]),
            "[stdio] end how=failure code=53 about=MISSING.CFG money=- caller=-");
}

// Two processes logging long lines at once into one real file: every line arrives whole.
TEST(DoorLog, TwoDoorsWritingAtOnceLeaveWholeLines) {
  // Uses a real folder and real processes. Each child builds its platform and its DoorLog after
  // the fork, so the two share the file by its name and no object of the test.
  TempFolder folder;
  constexpr int kLines = 2000;
  const std::string filler(300, 'x');
  pid_t children[2];
  for (int copy = 0; copy < 2; ++copy) {
    children[copy] = fork();
    ASSERT_GE(children[copy], 0);
    if (children[copy] == 0) {
      const auto platform = make_posix_platform({.root = folder.path(), .console = false});
      DoorLog log(*platform, {});
      for (int i = 0; i < kLines; ++i) {
        log.write("node " + std::to_string(copy), filler + " " + std::to_string(i) + " end");
      }
      // Ends the child at once, without the parent's exit handlers or a second flush of inherited
      // buffers, and keeps it from running on into the checks below.
      _exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    // Both children must have ended before the log is read, or the count of lines could fall
    // short.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> lines = lines_of(folder.read("CRAPS.LOG").value_or(""));
  ASSERT_EQ(lines.size(), 2u * kLines);
  static const std::regex kWhole(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[node [01]\\] x{300} "
      "\\d+ end");
  // The lines of the two children may mix in any order, but those of one child must count up from
  // 0 without a gap. The total of 4000 alone would not show a line that was swapped or doubled.
  int next[2] = {0, 0};
  for (const std::string& line : lines) {
    ASSERT_TRUE(std::regex_match(line, kWhole)) << line.substr(0, 80);
    // The date, a blank, the time and a blank take 20 characters and "[node " six more, so the
    // digit is at index 26. The match above guarantees that the line is long enough.
    const int copy = line[26] - '0';
    // Every line ends in " end", whose blank is at size - 4. Searching back from size - 5 passes
    // over it and finds the blank before the number, so "x 17 end" gives "17 end".
    EXPECT_EQ(line.substr(line.rfind(' ', line.size() - 5) + 1),
              std::to_string(next[copy]++) + " end");
  }
}

}  // namespace
}  // namespace craps::testing
