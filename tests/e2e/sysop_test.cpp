// The real door as a sysop runs it: the commands from another folder through -C, and
// while several copies of the door play visits on the same player file; the folder that
// cannot be entered; and the exit status a host sees after a failure.
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/door_files.h"
#include "support/game_world.h"
#include "support/host_runner.h"
#include "support/pty_runner.h"
#include "support/visit_texts.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr milliseconds kStep{20000};  // generous: ctest runs many tests side by side
constexpr std::string_view kBet = "Enter bet,";
constexpr int kCopies = 4;
constexpr int kVisits = 3;

struct Ran {
  ExitStatus status;
  std::string output;  // standard output and error together
};

// The door run headless from `from` with the arguments, to its end.
Ran run_craps(const std::string& from, std::vector<std::string> arguments) {
  HostedRun run;
  run.program = CRAPS_BINARY;
  run.arguments = std::move(arguments);
  run.folder = from;
  HostedDoor door(run);
  const std::optional<ExitStatus> status = door.wait_exit(kStep);
  EXPECT_TRUE(status) << "still running";
  return {status.value_or(ExitStatus{}), door.console()};
}

// The door in a pty of its own from `folder`, as a sysop starts it at a terminal.
ProgramRun door_run(const TempFolder& folder, std::vector<std::string> arguments) {
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = std::move(arguments);
  run.folder = folder.path();
  return run;
}

// A node's configuration and the drop file that names its caller.
void write_node(const TempFolder& folder, int node, std::string_view caller) {
  const std::string drop = "drop" + std::to_string(node) + ".sys";
  folder.write("node" + std::to_string(node) + ".cfg", door_config(drop, "DOOR.SYS"));
  folder.write(drop, crlf_lines({"COM1:", "38400", "8"},
                                {{10, std::string(caller)}, {19, "45"}, {20, "GR"}}));
}

// The sysop's commands read a configuration of their own: node 0's copy rewrites its
// file before every visit, and a command reading it then would find it half written.
void write_sysop_config(const TempFolder& folder) {
  folder.write("sysop.cfg", door_config("drop0.sys", "DOOR.SYS"));
}

// The real door with a socket as its standard input and output, and the caller's end.
class CallerOnStdio {
 public:
  CallerOnStdio(const TempFolder& folder, std::vector<std::string> arguments)
      : CallerOnStdio(folder, std::move(arguments), socket_pair()) {}

  // Enters, chooses Play and bets 10, with ENTER on each roll screen until the bet prompt
  // comes again. Gives what went wrong, or nothing.
  std::optional<std::string> enter_and_bet() {
    if (!answer(line, kGraphicsQuestion, "N\r", kStep) || !answer(line, kPressEnter, "\r", kStep) ||
        !answer(line, kMenuPrompt, "P\r", kStep) || !answer(line, kBet, "10\r", kStep)) {
      return "no bet prompt: " + line.received();
    }
    for (;;) {
      const std::optional<std::size_t> next = line.next_of({kPressEnter, kBet}, kStep);
      if (!next) return "stuck in the bet: " + line.received();
      if (*next == 1) return std::nullopt;
      line.send("\r");
    }
  }

  HostedDoor door;
  WireEnd line;

 private:
  CallerOnStdio(const TempFolder& folder, std::vector<std::string> arguments,
                std::pair<int, int> ends)
      : door(stdio_run(folder, std::move(arguments), ends.first)), line(ends.second) {
    close(ends.first);
  }
  static HostedRun stdio_run(const TempFolder& folder, std::vector<std::string> arguments,
                             int door_end) {
    HostedRun run;
    run.program = CRAPS_BINARY;
    run.arguments = std::move(arguments);
    run.folder = folder.path();
    run.descriptors = {{0, door_end}, {1, door_end}};
    return run;
  }
};

// One whole visit: a bet of 10, then Q at the next bet prompt and ENTER on the scoreboard.
// Gives what went wrong, or nothing.
std::optional<std::string> play_visit(const TempFolder& folder, int node) {
  CallerOnStdio caller(folder, {"--stdio", "node" + std::to_string(node) + ".cfg"});
  if (auto failure = caller.enter_and_bet()) return failure;
  caller.line.send("Q\r");
  if (!answer(caller.line, kPressEnter, "\r", kStep))
    return "no scoreboard: " + caller.line.received();
  const std::optional<ExitStatus> status = caller.door.wait_exit(kStep);
  if (!status || !status->exited || status->code != 0) return "no clean end";
  return std::nullopt;
}

std::string caller_of(int node, int visit) {
  return "NODE " + std::to_string(node) + " CALLER " + std::to_string(visit);
}

// Every copy plays its visits, one caller each, while `meanwhile` runs; gives the
// failures the copies saw.
std::vector<std::string> copies_play(const TempFolder& folder,
                                     const std::function<void()>& meanwhile) {
  std::vector<std::string> failures;
  std::mutex guard;
  std::atomic<int> visits_done = 0;
  std::vector<std::thread> copies;
  for (int node = 0; node < kCopies; ++node) {
    copies.emplace_back([&, node] {
      for (int visit = 0; visit < kVisits; ++visit) {
        write_node(folder, node, caller_of(node, visit));
        if (auto failure = play_visit(folder, node)) {
          const std::lock_guard lock(guard);
          failures.push_back(caller_of(node, visit) + ": " + *failure);
        }
        ++visits_done;
      }
    });
  }
  // The command runs once the copies are under way, with visits still to come.
  while (visits_done < kCopies / 2) std::this_thread::sleep_for(milliseconds(20));
  meanwhile();
  for (std::thread& copy : copies) copy.join();
  return failures;
}

// The player file's names, each with how often it is there; every record must be whole.
std::map<std::string, int> names_in(const TempFolder& folder) {
  const std::string file = folder.read_any_case("CRAPSUSR.DAT").value_or("");
  EXPECT_EQ(file.size() % 59, 0u);
  std::map<std::string, int> names;
  for (std::size_t at = 0; at + 59 <= file.size(); at += 59) {
    const std::string name = file.substr(at, 30);
    ++names[name.substr(0, name.find_last_not_of(' ') + 1)];
  }
  return names;
}

void expect_whole_bulletins(const TempFolder& folder) {
  for (const char* name : {"CRAPS.SCR", "CRAPS.BBS"}) {
    const std::optional<std::string> bulletin = folder.read(name);
    if (!bulletin) continue;  // a reset took it away, and no visit has ended since
    EXPECT_EQ(occurrences(*bulletin, "\r\n"), 12) << name;
  }
  for (const std::string& entry : folder.entries()) {
    EXPECT_THAT(entry, Not(HasSubstr(".new"))) << "left beside its file";
  }
}

TEST(SysopCommands, ARemovalAmidPlayingCopiesLosesAndDoublesNoOtherRecord) {
  TempFolder folder, elsewhere;
  folder.write("CRAPSUSR.DAT", player_record("CHEATER", "12-20-1990", " 9999999") +
                                   player_record("KEEPER", "12-20-1990", " 100"));
  write_node(folder, 0, caller_of(0, 0));
  write_sysop_config(folder);
  Ran removed, listed;
  const std::vector<std::string> failures = copies_play(folder, [&] {
    removed =
        run_craps(elsewhere.path(), {"-C", folder.path(), "--remove", "CHEATER", "sysop.cfg"});
    listed = run_craps(elsewhere.path(), {"--dir=" + folder.path(), "--players", "--tsv"});
  });
  EXPECT_THAT(failures, ::testing::IsEmpty());
  EXPECT_TRUE(removed.status.exited && removed.status.code == 0) << removed.output;
  EXPECT_THAT(removed.output, HasSubstr("Removed 'CHEATER'"));
  EXPECT_THAT(listed.output, Not(HasSubstr("CHEATER")));
  EXPECT_THAT(listed.output, HasSubstr("\tKEEPER\t100\t12-20-1990\n"));

  std::map<std::string, int> expected{{"KEEPER", 1}};
  for (int node = 0; node < kCopies; ++node) {
    for (int visit = 0; visit < kVisits; ++visit) expected[caller_of(node, visit)] = 1;
  }
  EXPECT_EQ(names_in(folder), expected);
  expect_whole_bulletins(folder);
  EXPECT_THAT(folder.read("CRAPS.SCR").value_or(""), Not(HasSubstr("CHEATER")));
  EXPECT_TRUE(elsewhere.entries().empty()) << "the commands wrote where they were started";
}

TEST(SysopCommands, AResetAmidPlayingCopiesLeavesWholeRecordsEachCallerOnce) {
  TempFolder folder;
  write_node(folder, 0, caller_of(0, 0));
  write_sysop_config(folder);
  Ran reset;
  const std::vector<std::string> failures = copies_play(folder, [&] {
    reset = run_craps(folder.path(), {"--reset", "sysop.cfg"});
  });
  EXPECT_THAT(failures, ::testing::IsEmpty());
  EXPECT_TRUE(reset.status.exited && reset.status.code == 0) << reset.output;
  EXPECT_THAT(reset.output, HasSubstr("Deleted 'CRAPSUSR.DAT'"));
  // Visits ended before the reset are gone; one in play then adds its caller back.
  const std::map<std::string, int> names = names_in(folder);
  EXPECT_LT(names.size(), static_cast<std::size_t>(kCopies * kVisits));
  for (const auto& [name, count] : names) {
    EXPECT_EQ(count, 1) << name;
    EXPECT_THAT(name, ::testing::StartsWith("NODE "));
  }
  expect_whole_bulletins(folder);
}

TEST(Folder, OneThatCannotBeEnteredIsAUsageErrorAndNothingIsWritten) {
  TempFolder here;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-C", here.file("missing"), "LOCAL"},
        std::vector<std::string>{"--dir", here.file("missing"), "--players"}}) {
    const Ran ran = run_craps(here.path(), arguments);
    EXPECT_TRUE(ran.status.exited && ran.status.code == 2);
    EXPECT_THAT(ran.output, HasSubstr("No such file or directory"));
    EXPECT_TRUE(here.entries().empty());
  }
}

TEST(ExitStatus, AFailureEndsWithOneAndItsLogLineInTheFolderOfMinusC) {
  TempFolder here, game;
  const Ran ran = run_craps(here.path(), {"-C", game.path(), "--stdio", "missing.cfg"});
  EXPECT_TRUE(ran.status.exited && ran.status.code == 1) << ran.output;
  EXPECT_THAT(game.read("door.ERR").value_or(""), HasSubstr("ERROR 53"));
  EXPECT_TRUE(here.entries().empty());
}

// A caller at the console (DOOR32.SYS comm type 0): --check's verdict is the visit's, at a
// terminal (both start) and with no terminal, as a host without one runs them (both end
// with error 68).
TEST(Check, ItsVerdictOnAConsoleCallerIsTheVisits) {
  TempFolder folder;
  folder.write("node1.cfg", door_config("door32.sys", "DOOR32"));
  folder.write("door32.sys",
               crlf_lines({"0", "0", "38400", "BBS", "1", "Jane Roe", "JANE", "10", "60", "1"}));

  PtyProcess check_at_terminal(door_run(folder, {"--check", "node1.cfg"}));
  const std::optional<ExitStatus> checked = check_at_terminal.wait_exit(kStep);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->code, 0) << check_at_terminal.output();
  EXPECT_THAT(check_at_terminal.output(), HasSubstr("a visit would start"));
  PtyProcess visit_at_terminal(door_run(folder, {"node1.cfg"}));
  // The prompts as the screen shows them, without the blank the cursor waits after.
  const std::pair<std::string_view, std::string_view> answers[] = {
      {"(Y/N):", "N\r"}, {kPressEnter, "\r"}, {"Enter Choice:", "Q\r"}, {kPressEnter, "\r"}};
  for (const auto& [prompt, keys] : answers) {
    ASSERT_TRUE(visit_at_terminal.wait_for_text(prompt, kStep)) << visit_at_terminal.dump();
    visit_at_terminal.send(keys);
  }
  const std::optional<ExitStatus> played = visit_at_terminal.wait_exit(kStep);
  ASSERT_TRUE(played);
  EXPECT_EQ(played->code, 0);

  const Ran check_without = run_craps(folder.path(), {"--check", "node1.cfg"});
  EXPECT_EQ(check_without.status.code, 1);
  EXPECT_THAT(check_without.output, HasSubstr("a visit would fail: ERROR 68, "));
  const Ran visit_without = run_craps(folder.path(), {"node1.cfg"});
  EXPECT_EQ(visit_without.status.code, 1);
  EXPECT_THAT(visit_without.output, HasSubstr("(error 68, in door.ERR)"));
}

TEST(SaveOnHangup, ACallerWhoHangsUpAfterABetHasTheDayCountedOnlyWhenAsked) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "--save-on-hangup" : "by default");
    TempFolder folder;
    write_node(folder, 0, "JANE");
    std::vector<std::string> arguments = {"--stdio", "node0.cfg"};
    if (save) arguments.insert(arguments.begin(), "--save-on-hangup");
    CallerOnStdio caller(folder, arguments);
    ASSERT_EQ(caller.enter_and_bet(), std::nullopt);
    caller.line.hang_up();
    const std::optional<ExitStatus> status = caller.door.wait_exit(kStep);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited && status->code == 0);
    const std::string record = folder.read_any_case("CRAPSUSR.DAT").value_or("");
    ASSERT_EQ(record.size(), 59u);
    EXPECT_EQ(record.substr(30, 10), save ? today_text() : "01-01-80  ");
    const std::string money = record.substr(44, 4);
    EXPECT_TRUE(save ? money == " 260" || money == " 240" : money == " 250") << money;
  }
}

}  // namespace
}  // namespace craps::testing
