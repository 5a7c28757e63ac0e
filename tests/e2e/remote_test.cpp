// The real door with a remote caller: a pty stands in for the serial line (the entry COM1
// in the door's folder leads to its slave side), and the test types as the caller. One
// whole visit per drop-file type, a caller who hangs up, and the ports and speeds the
// platform refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/door_files.h"
#include "support/player_files.h"
#include "support/pty_caller.h"
#include "support/visit_texts.h"

namespace craps::testing {
namespace {

using namespace std::string_literals;
using std::chrono::steady_clock;

// Generous bounds: the door needs milliseconds, but ctest runs many tests side by side.
constexpr milliseconds kStep{10000};
// A door whose caller hung up must be gone by then.
constexpr milliseconds kGone{1000};

constexpr std::string_view kBetPrompt = " to Quit > ";

// A caller JOHN DOE on COM1 at 2400 bits per second with 30 minutes left, for each type.
struct DropFile {
  std::string type;
  std::string contents;
  bool graphics;  // as the drop file sets it, before the caller's answer
};

std::vector<DropFile> drop_files() {
  return {
      {"WILDCAT", wildcat_file(), true},
      {"DOOR.SYS", door_sys_file({}, "X"), true},
      {"PCBOARD", pcboard_record({.graphics = 'N', .port = '1', .filler = ' '}), false},
      {"RBBS", rbbs_file({{1, "REMOTE BBS"}}), true},
  };
}

struct RemoteDoor {
  TempFolder folder;
  PtyCaller caller;

  explicit RemoteDoor(const DropFile& drop) {
    folder.write("DOOR.CFG", door_config("CALLER.DAT", drop.type));
    folder.write("CALLER.DAT", drop.contents);
    caller.link_as(folder.path(), "COM1");
  }
  ProgramRun run() const {
    ProgramRun run;
    run.program = CRAPS_BINARY;
    run.arguments = {"DOOR.CFG"};
    run.folder = folder.path();
    return run;
  }
  // The player file under whichever letter case the door created it.
  std::optional<std::string> player_file() const { return folder.read_any_case("CRAPSUSR.DAT"); }
};

// The status bar's line of yellow blanks is the first thing every remote caller gets.
std::string first_bytes(bool graphics) {
  const std::string blanks(79, ' ');
  return graphics ? "\x1b[0m\x1b[33;40m" + blanks + "\x1b[1m\r\n" : blanks + "\r\n";
}

// Answers the graphics question and the title, then plays one bet of 100 and quits.
void play_one_bet(PtyCaller& caller) {
  ASSERT_TRUE(caller.next(kGraphicsQuestion, kStep)) << caller.received();
  caller.send("Y\r");
  ASSERT_TRUE(caller.next(kPressEnter, kStep)) << caller.received();
  caller.send("\r");
  ASSERT_TRUE(caller.next(kMenuPrompt, kStep)) << caller.received();
  caller.send("P\r");
  ASSERT_TRUE(caller.next(kBetPrompt, kStep)) << caller.received();
  caller.send("100\r");
  // Every roll waits for ENTER; the bet screen comes again once the bet is decided.
  bool quit = false;
  for (;;) {
    const auto seen = caller.next_of({kPressEnter, kBetPrompt, kReturning}, kStep);
    ASSERT_TRUE(seen) << caller.received();
    if (*seen == 2) break;
    if (*seen == 1 && !quit) {
      caller.send("Q\r");
      quit = true;
    } else {
      caller.send("\r");
    }
  }
  ASSERT_TRUE(quit);
}

TEST(RemotePlay, EachDropFileTypePlaysAWholeVisit) {
  for (const DropFile& drop : drop_files()) {
    SCOPED_TRACE(drop.type);
    RemoteDoor door(drop);
    HeadlessProgram craps(door.run());
    ASSERT_TRUE(door.caller.next(first_bytes(drop.graphics), kStep)) << door.caller.received();
    EXPECT_TRUE(door.caller.received().starts_with(first_bytes(drop.graphics)))
        << door.caller.received();
    play_one_bet(door.caller);
    const auto status = craps.wait_exit(kStep);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    EXPECT_EQ(status->code, 0);
    door.caller.read_for(milliseconds(50));  // the last bytes the door sent

    // One record: the caller's name, today's date and the money after one bet of 100.
    const std::optional<std::string> players = door.player_file();
    ASSERT_TRUE(players);
    ASSERT_EQ(players->size(), 59u);
    const std::string money = players->substr(44);
    EXPECT_TRUE(money == stored_record("", "", " 350").substr(44) ||
                money == stored_record("", "", " 150").substr(44))
        << money;
    EXPECT_EQ(players->substr(0, 40), stored_record("JOHN DOE", today_text(), "").substr(0, 40));
    EXPECT_FALSE(door.folder.read("door.ERR"));
    EXPECT_TRUE(door.caller.received().ends_with("Now Returning to BBS\r\n"));
  }
}

// The caller hangs up at the graphics question or in the middle of a bet: the sysop sees
// the carrier message, the door is gone at once, and the record is as it was before.
TEST(RemotePlay, ACallerWhoHangsUpEndsTheDoorAtOnceWithoutARecord) {
  for (const bool mid_bet : {false, true}) {
    SCOPED_TRACE(mid_bet ? "in a bet" : "at the graphics question");
    RemoteDoor door(drop_files()[1]);
    ProgramRun run = door.run();
    PtyProcess craps(run);
    door.caller.also_while_waiting([&] { craps.read_for(milliseconds(1)); });
    ASSERT_TRUE(door.caller.next(kGraphicsQuestion, kStep)) << door.caller.received();
    if (mid_bet) {
      door.caller.send("Y\r");
      ASSERT_TRUE(door.caller.next(kPressEnter, kStep));
      door.caller.send("\r");
      ASSERT_TRUE(door.caller.next(kMenuPrompt, kStep));
      // The PC's codes and a terminal's sequences for F10, F7 and Alt-D, from the caller:
      // only an answer the menu does not know, so the menu comes again.
      door.caller.send(
          "\0D\0A\0 \x1b[21~\x1b[18~\x1b"
          "d\r"s);
      ASSERT_TRUE(door.caller.next(kMenuPrompt, kStep)) << door.caller.received();
      door.caller.send("P\r");
      ASSERT_TRUE(door.caller.next(kBetPrompt, kStep));
      door.caller.send("100\r");
      ASSERT_TRUE(door.caller.next("YOUR TOTAL = ", kStep)) << door.caller.received();
    }
    const auto hung_up = steady_clock::now();
    door.caller.hang_up();
    const auto status = craps.wait_exit(kGone);
    ASSERT_TRUE(status) << "still running after the hang-up:\n" << craps.dump();
    EXPECT_LE(steady_clock::now() - hung_up, kGone);
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    EXPECT_EQ(craps.screen().row(5),
              std::string(20, ' ') + "Carrier Dropped - Returning to TEST BBS")
        << craps.dump();
    EXPECT_EQ(craps.screen().cell(5, 21).foreground, 12);
    const std::optional<std::string> players = door.player_file();
    if (mid_bet) {
      ASSERT_TRUE(players);
      EXPECT_EQ(*players, stored_record("JOHN DOE", "01-01-80", " 250"));
    } else {
      EXPECT_FALSE(players);
    }
    EXPECT_FALSE(door.folder.read("door.ERR"));
    EXPECT_EQ(door.caller.received().find("CRITICAL"), std::string::npos);
    EXPECT_EQ(door.caller.received().find("Sysop has dropped"), std::string::npos);
  }
}

// Ports and speeds the platform cannot open are failures with their codes; nothing reaches
// the caller's line.
TEST(RemotePlay, APortThatCannotBeOpenedIsLoggedAndNothingIsSent) {
  struct Case {
    std::string what;
    DropFile drop;
    std::string code;
  };
  const auto door_sys = [](std::string line1, std::string line2) {
    return DropFile{"DOOR.SYS",
                    filler_lines(52, {{1, line1}, {2, line2}, {10, "JOHN DOE"}, {19, "30"}}),
                    false};
  };
  const auto wildcat_port = [](std::string port) {
    return DropFile{"WILDCAT", filler_lines(29, {{1, "JOHN DOE"}, {2, "0"}, {29, port}}), false};
  };
  const Case cases[] = {
      {"a speed that is no number", door_sys("COM1:", "fast"), " 64 "},
      {"a speed no port runs at", door_sys("COM1:", "12345"), " 64 "},
      {"a name that is no port", door_sys("CO:", "2400"), " 64 "},
      {"an empty port name", wildcat_port(""), " 64 "},
      {"COM alone", wildcat_port("COM"), " 64 "},
      {"a path", wildcat_port("../COM1"), " 64 "},
      {"COM99, which is not there", wildcat_port("COM99"), " 53 "},
      {"a type of no reader", {"QBBS", "", false}, " 64 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoteDoor door(c.drop);
    HeadlessProgram craps(door.run());
    const auto status = craps.wait_exit(kStep);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    const std::optional<std::string> log = door.folder.read("door.ERR");
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->starts_with("Stoopside Craps ERROR" + c.code + "at line 0 on ")) << *log;
    door.caller.read_for(milliseconds(50));
    EXPECT_EQ(door.caller.received(), "");
  }
}

}  // namespace
}  // namespace craps::testing
