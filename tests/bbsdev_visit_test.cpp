// Whole visits of a caller whom a BBSDEV.DRP file announces: the line, the charset, the
// time, the rows and the board's name all come from the file, with no option and no probe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/sha256.h"
#include "door/start.h"
#include "support/door_files.h"
#include "support/fake_platform.h"
#include "support/player_files.h"
#include "support/screen.h"
#include "support/scripted_random.h"

namespace craps::testing {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// The host writes its drop file somewhere of its own and says where.
struct BbsdevHost {
  FakePlatform world;
  ScriptedRandom random;
  explicit BbsdevHost(FakeOptions options = {}) : world(options) {
    world.set_time(2026, 12, 25, 12, 0, 0);
    world.write_file("NODE1.CFG", door_config("NOT-THIS.DRP", "bbsdev"));
    world.set_environment("BBSDEV_DRP", "BBSDEV.DRP");
  }
  int visit(const LineChanges& changes, std::string_view logoff = "2026-12-25T12:03:30Z") {
    world.write_file("BBSDEV.DRP", bbsdev_file(changes, logoff));
    return run_door(world, random, "NODE1.CFG");
  }
};

const LineChanges kStdioUtf8 = {{2, "stdio"}, {3, ""}, {12, "UTF-8"}};

TEST(BbsdevVisit, AStdioCallerInUtf8GetsUtf8ScreensNoProbeAndTheMinutesToTheLogoff) {
  BbsdevHost host;
  host.world.caller_types({"Y", "", "Q", ""});  // graphics, title, quit, scoreboard
  LineChanges lines = kStdioUtf8;
  lines[4] = "Gus Sardin\xC3\xA9 \xE2\x98\x83";  // a snowman CP437 lacks
  EXPECT_EQ(host.visit(lines), 0);
  EXPECT_TRUE(host.world.script_done());
  EXPECT_EQ(host.world.adopted_lines(),
            (std::vector<FakePlatform::AdoptedLine>{{0, 1, LineKind::kStream}}));
  EXPECT_EQ(host.world.console_releases(), 1);
  EXPECT_TRUE(host.world.opened_devices().empty());
  const std::string& sent = host.world.caller_received();
  EXPECT_THAT(sent, Not(HasSubstr("\x1b[6n")));
  EXPECT_THAT(sent, HasSubstr("\xE2\x94\x80"));  // ─ as UTF-8
  // The log names the node the drop file gives.
  EXPECT_THAT(host.world.read_file("CRAPS.LOG"),
              AllOf(HasSubstr(" [node 1] start drop=BBSDEV line=stdio charset=utf8 caller=Gus "),
                    HasSubstr(" [node 1] end how=quit money=250->250 caller=Gus ")));
  EXPECT_THAT(sent, Not(HasSubstr("\xC4")));
  EXPECT_THAT(sent, HasSubstr("\x1b[2J\x1b[H"));
  // Three and a half minutes to the logoff are 3 whole minutes, the last of which the
  // door keeps in hand, as for every drop file's minutes.
  EXPECT_THAT(sent, HasSubstr("** YOU HAVE 2 MINUTES REMAINING!! **"));
  EXPECT_THAT(host.world.console_output(), Not(HasSubstr("Stoopside")));
  // The UTF-8 alias as the door's CP437: é is 130.
  EXPECT_EQ(file_named(host.world, "CRAPSUSR.DAT").value_or("").substr(0, 30),
            "Gus Sardin\x82 ?" + std::string(17, ' '));
}

TEST(BbsdevVisit, WithoutALogoffTimeTheCallerHas999MinutesAndAPastOneIsRefused) {
  {
    BbsdevHost host;
    host.world.caller_types({"Y", "", "Q", ""});
    EXPECT_EQ(host.visit(kStdioUtf8, ""), 0);
    EXPECT_THAT(host.world.caller_received(), Not(HasSubstr("MINUTES REMAINING")));
  }
  {
    BbsdevHost host;
    EXPECT_EQ(host.visit(kStdioUtf8, "2026-12-25T11:59:59Z"), 1);
    EXPECT_TRUE(host.world.adopted_lines().empty());
    EXPECT_THAT(host.world.console_output(),
                HasSubstr("BBSDEV.DRP line 11: the logoff time has passed"));
    EXPECT_THAT(host.world.read_file("door.ERR"), HasSubstr("ERROR 39 "));
    EXPECT_FALSE(host.world.file_exists("CRAPSUSR.DAT"));
  }
}

TEST(BbsdevVisit, AFaultyFileIsCode39NamingTheLineAndTakesNothingOver) {
  BbsdevHost host;
  EXPECT_EQ(host.visit({{7, "0"}}), 1);
  EXPECT_THAT(host.world.console_output(), HasSubstr("BBSDEV.DRP line 7: the screen height is"));
  EXPECT_TRUE(host.world.adopted_lines().empty());
  EXPECT_EQ(host.world.console_releases(), 0);
  // The log has the visit's start and its failure.
  EXPECT_EQ(folder_entries(host.world),
            (std::vector<std::string>{"BBSDEV.DRP", "CRAPS.LOG", "NODE1.CFG", "door.ERR"}));
  EXPECT_THAT(host.world.read_file("CRAPS.LOG"), HasSubstr("] end how=failure code=39 "));
  // And on standard error once the terminal is given back, with the line it names.
  EXPECT_THAT(
      host.world.said_at_exit(),
      ::testing::ElementsAre(AllOf(HasSubstr("craps: BBSDEV.DRP line 7: the screen height is"),
                                   ::testing::EndsWith("(error 39, in door.ERR)"))));
}

TEST(BbsdevVisit, ALocalCallerOn24RowsGetsThe24RowLayoutAndTheBoardsName) {
  BbsdevHost host(FakeOptions{.rows = 25});
  host.world.sysop_presses(kKeyF10, std::chrono::milliseconds(1));  // once the keys exist
  EXPECT_EQ(host.visit({{2, "local"}, {3, ""}, {7, "24"}}), 0);
  Screen screen(25);
  screen.feed(host.world.console_output());
  EXPECT_THAT(screen.row(23), HasSubstr("Gus Sardine"));
  EXPECT_THAT(screen.row(24), HasSubstr("[F10]=Return to BBS"));
  EXPECT_THAT(screen.dump(), HasSubstr("Stoop BBS"));
  EXPECT_EQ(host.world.console_releases(), 0);
  EXPECT_TRUE(host.world.adopted_lines().empty());
}

TEST(BbsdevVisit, EachLineKindIsTakenAsItsOptionWouldTakeIt) {
  struct Case {
    LineChanges changes;
    std::vector<FakePlatform::AdoptedLine> adopted;
    int releases;
  };
  for (const auto& [changes, adopted, releases] : {
           Case{{}, {{5, 5, LineKind::kTelnet}}, 0},
           Case{{{2, "serial"}, {3, "0"}}, {{0, 0, LineKind::kSerialDescriptor}}, 0},
           Case{{{19, "N"}}, {{5, 5, LineKind::kTelnet}}, 1},
       }) {
    SCOPED_TRACE(adopted.front().input_fd);
    BbsdevHost host;
    host.world.caller_types({"Y", "", "Q", ""});
    EXPECT_EQ(host.visit(changes), 0);
    EXPECT_EQ(host.world.adopted_lines(), adopted);
    EXPECT_EQ(host.world.console_releases(), releases);
    // IBM437: the bytes as they are, with no probe even on a telnet socket.
    EXPECT_THAT(host.world.caller_received(), HasSubstr("\xC4\xC4"));
    EXPECT_THAT(host.world.caller_received(), Not(HasSubstr("\x1b[6n")));
  }
}

TEST(BbsdevVisit, ACallerWhoChangesTheirAliasKeepsTheirMoney) {
  BbsdevHost host;
  host.world.write_file("CRAPSUSR.DAT", stored_record("Al", "12-20-2026", " 75"));
  host.world.caller_types({"Y", "", "Q", ""});
  EXPECT_EQ(host.visit(kStdioUtf8), 0);
  // What the play that day left.
  host.world.write_file("CRAPSUSR.DAT", stored_record("Al", "12-20-2026", " 75") +
                                            stored_record("Gus Sardine", "12-20-2026", " 900"));
  host.world.set_time(2026, 12, 26, 12, 0, 0);
  host.world.caller_types({"Y", "", "Q", ""});
  EXPECT_EQ(host.visit({{2, "stdio"}, {3, ""}, {4, "Augustus"}}, ""), 0);
  EXPECT_EQ(
      host.world.read_file("CRAPSUSR.DAT"),
      stored_record("Al", "12-20-2026", " 75") + stored_record("Augustus", "12-20-2026", " 900"));
  EXPECT_THAT(host.world.caller_received(), HasSubstr("900"));
  const std::string everything = host.world.caller_received() + host.world.console_output() +
                                 file_named(host.world, "CRAPSKEY.DAT").value_or("") +
                                 host.world.read_file("CRAPS.BBS") +
                                 host.world.read_file("CRAPS.SCR");
  EXPECT_THAT(everything, Not(HasSubstr(std::string(kBbsdevKey))));
}

// Two callers whose aliases code page 437 cannot hold, both "??", with keys of their own:
// the second is neither told they played today nor given the first one's money.
TEST(BbsdevVisit, TwoCallersWhoseAliasesCollideKeepTwoRecords) {
  BbsdevHost host;
  host.world.caller_types({"Y", "", "Q", ""});
  EXPECT_EQ(host.visit({{2, "stdio"}, {3, ""}, {4, "\xE7\x8E\x8B\xE4\xBC\x9F"}}), 0);  // 王伟
  // What the first caller's play left: today's date, and their winnings.
  host.world.write_file("CRAPSUSR.DAT", stored_record("??", "12-25-2026", " 900"));
  host.world.caller_types({"Y", "", "Q", ""});
  const std::string key = "second-callers-key";
  EXPECT_EQ(host.visit({{2, "stdio"}, {3, ""}, {4, "\xE6\x9D\x8E\xE5\xA8\x9C"}, {5, key}}),
            0);  // 李娜
  const std::string second = "??~" + sha256_hex(key).substr(0, 4);
  EXPECT_THAT(host.world.caller_received(), Not(HasSubstr("already had your play")));
  EXPECT_EQ(host.world.read_file("CRAPSUSR.DAT"),
            stored_record("??", "12-25-2026", " 900") + stored_record(second, "01-01-80", " 250"));
  EXPECT_THAT(host.world.read_file("CRAPS.BBS"), AllOf(HasSubstr(second), HasSubstr("900")));
  // The log names the caller by the alias as CP437 shows it.
  EXPECT_THAT(host.world.read_file("CRAPS.LOG"),
              EndsWith("] end how=quit money=250->250 caller=??\n"));
}

}  // namespace
}  // namespace craps::testing
