// --check on a set-up of each drop-file type and on each way one can be wrong: what it
// says, its exit status, and that it leaves every file as it was and takes no line.
#include "sysop/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "common/sha256.h"
#include "door/start.h"
#include "game/player_keys.h"
#include "support/door_files.h"
#include "support/fake_platform.h"
#include "support/player_files.h"
#include "support/scripted_random.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Reads the whole folder into a map from file name to bytes. Two of these taken around a check
// compare equal only if no file was made, removed or changed in between, so one EXPECT_EQ covers
// the promise to leave files as they were.
std::map<std::string, std::string> snapshot(const FakePlatform& world) {
  std::map<std::string, std::string> files;
  for (const std::string& name : folder_entries(world)) files[name] = world.read_file(name);
  return files;
}

// One row of the two fault and no-fault tables, and the input of check(). The defaulted members
// come last so that a plain row stops after says, and a row that only needs refuse_line gives ""
// for config to keep the usual configuration.
struct HostSetUp {
  std::string title;
  std::string type, drop;  // configuration line 5, and the drop file's bytes
  // Each of these must occur somewhere in the report or the failure text. Their order is not
  // compared.
  std::vector<std::string_view> says;
  std::string config = {};  // in place of the usual configuration, when not empty
  // Zero leaves the line usable. ENOTSOCK stands for a descriptor that is no socket, ENOENT for a
  // port whose device is absent.
  int refuse_line = 0;      // the line the drop file names cannot be taken: this errno
};

// The status is worked out from whether the check gave a failure, 1 if so and 0 if not. The text
// is the report with the failure added at its end, so one search covers both.
struct Outcome {
  int status;
  std::string out;
};

// Builds the folder for one set-up, runs the check on it and holds it to its side of the bargain
// whatever the verdict: the same files with the same bytes, no line adopted, no device opened and
// nothing written to the caller or the console. Callers need only look at the status and the text.
Outcome check(FakePlatform& world, const HostSetUp& setup) {
  world.write_file("NODE1.CFG",
                   setup.config.empty() ? door_config("DROP.DAT", setup.type) : setup.config);
  // An empty drop means no DROP.DAT at all, not an empty one. The missing-file case relies on
  // that, and so does the one that finds its drop file through the environment.
  if (!setup.drop.empty()) world.write_file("DROP.DAT", setup.drop);
  // This record is where "record: money '480'" comes from for the callers named JOHN DOE. Gus
  // Sardine of the BBSDEV case has no record here and so is told "none yet".
  world.write_file("CRAPSUSR.DAT", stored_record("JOHN DOE", "12-20-1990", " 480"));
  // The same errno is planted for both ways of taking a line, adopting a descriptor and opening a
  // device, so a row need not say which of them its drop file leads to.
  if (setup.refuse_line != 0) {
    world.refuse_adoption(setup.refuse_line);
    world.refuse_open(setup.refuse_line);
  }
  // Taken after the last write of the set-up and right before the check. Any earlier, and the
  // set-up's own files would show up as changes.
  const auto before = snapshot(world);
  const CheckResult result = check_setup({.config = "NODE1.CFG"}, world);
  EXPECT_EQ(snapshot(world), before) << "a file was made or changed";
  EXPECT_TRUE(world.adopted_lines().empty());
  EXPECT_TRUE(world.opened_devices().empty());
  EXPECT_EQ(world.caller_received(), "");
  EXPECT_EQ(world.console_output(), "");
  return {result.failure ? 1 : 0, result.report + result.failure.value_or("")};
}

// Each row is a sound set-up, so beyond its own facts it must exit with 0 and end in the good
// verdict. The facts name the drop file's line or bytes they were read from, which pins down where
// each format keeps its fields.
TEST(Check, AGoodSetUpOfEachDropFileTypeSaysWhatTheVisitWouldDo) {
  const std::string bbsdev = bbsdev_file({{11, ""}, {12, "UTF-8"}});
  // The list's type is spelled out because the element type cannot be deduced from rows that are
  // bare braces.
  for (const HostSetUp& setup : std::initializer_list<HostSetUp>{
           {"WILDCAT",
            "WILDCAT",
            wildcat_file(),
            {"caller: 'JOHN DOE' (WILDCAT line 1)",
             "serial port 'COM1' (WILDCAT line 29) at '2400'", "COM1:2400,N,8,1,CS,DS,CD",
             "charset: cp437 (the default on this line)"}},
           {"DOOR.SYS",
            "door.sys",
            door_sys_file(),
            {"caller: 'JOHN DOE' (DOOR.SYS line 10)", "minutes left: '30'",
             "caller's line: usable now", "record: money '480', last played '12-20-1990'"}},
           {"PCBOARD", "PCBOARD", pcboard_record({}), {"PCBOARD bytes 84 to 108"}},
           {"RBBS",
            "RBBS",
            rbbs_file(),
            {"caller: 'JOHN DOE' (RBBS lines 7 and 8)", "line 1, the BBS's name: 'TEST BBS'"}},
           {"DOOR32",
            "DOOR32",
            crlf_lines({"2", "5", "38400", "Host BBS", "17", "John Q Public", "JOHN DOE", "20",
                        "45", "1"}),
            {"caller: 'JOHN DOE' (DOOR32.SYS line 7)", "the telnet socket on descriptor 5",
             "charset: auto (the default on a telnet socket)"}},
           {"BBSDEV",
            "BBSDEV",
            bbsdev,
            {"caller: 'Gus Sardine' (BBSDEV.DRP line 4)",
             "user key: present (BBSDEV.DRP line 5), not shown",
             "minutes left: '999' (BBSDEV.DRP line 11: no logoff time)",
             "drop file: 'DROP.DAT' (from line 4)", "the telnet socket on descriptor 5",
             "charset: utf8 (the drop file's encoding, BBSDEV.DRP line 12)",
             "rows: 25 (BBSDEV.DRP line 7)", "node: 1 (BBSDEV.DRP line 18)",
             "the BBS's name shown: 'Stoop BBS' (BBSDEV.DRP line 15)",
             "record: none yet; the caller starts with $ 250"}},
       }) {
    SCOPED_TRACE(setup.title);
    FakePlatform world;
    const Outcome outcome = check(world, setup);
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    for (const std::string_view fact : setup.says) EXPECT_THAT(outcome.out, HasSubstr(fact));
    // These facts come from the configuration and the files it names, not from the drop file, so
    // they must hold for all the types alike.
    for (const std::string_view fact :
         {"line 4, the drop file: 'DROP.DAT'", "line 8, the port speed: 'NO'",
          "player file 'CRAPSUSR.DAT': can be written", "its lock 'CRAPSUSR.LCK': can be written",
          "ANSI bulletin 'CRAPS.SCR': can be written"}) {
      EXPECT_THAT(outcome.out, HasSubstr(fact));
    }
    // The verdict has to be the last line, with no failure text after it.
    EXPECT_THAT(outcome.out, ::testing::EndsWith("\na visit would start\n"));
    // The report may say that a user key is present but must not print it, since a sysop may pass
    // the report on.
    EXPECT_THAT(outcome.out, Not(HasSubstr(std::string(kBbsdevKey))));
  }
}

// The failure text must carry the code and the wording, and the facts gathered on the way must
// still be told. The bulletin row shows it: the folder "gone" is missing, yet the caller's record
// with its 480 is reported before ERROR 53.
TEST(Check, EachFaultIsNamedWithTheCodeTheVisitWouldFailWith) {
  // The short configuration has five lines where eight are needed, so it fails with 62 before its
  // drop file matters. The two refused lines differ in their errno: ENOTSOCK on a descriptor
  // becomes code 52, ENOENT on a port becomes code 53.
  for (const HostSetUp& setup : std::initializer_list<HostSetUp>{
           {"missing drop file",
            "DOOR.SYS",
            "",
            {"drop file: 'DROP.DAT' (from line 4)",
             "ERROR 53, the drop file 'DROP.DAT': No such file"}},
           {"short configuration",
            "DOOR.SYS",
            door_sys_file(),
            {"ERROR 62, NODE1.CFG: the configuration file has fewer than its 8 lines"},
            crlf_lines({"TEST BBS", "", "", "DROP.DAT", "DOOR.SYS"})},
           {"a BBSDEV fault",
            "BBSDEV",
            bbsdev_file({{6, "wide"}}),
            {"ERROR 39, BBSDEV.DRP line 6: the screen width is not a number"}},
           {"a past logoff",
            "BBSDEV",
            bbsdev_file({}, "1990-12-21T00:00:00Z"),
            {"ERROR 39, BBSDEV.DRP line 11: the logoff time has passed"}},
           {"a descriptor that is not a socket",
            "DOOR32",
            crlf_lines({"2", "5", "38400", "Host BBS", "17", "John Q Public", "JOHN DOE", "20",
                        "45", "1"}),
            {"caller's line: not usable now: Socket operation on non-socket",
             "ERROR 52, DROP.DAT line 2: BAD FILE NAME OR NUMBER"},
            "",
            ENOTSOCK},
           {"a bulletin in a folder that is not there",
            "DOOR.SYS",
            door_sys_file(),
            {"plain bulletin 'gone/CRAPS.BBS': cannot be written: No such file or directory",
             "record: money '480'", "ERROR 53, 'gone/CRAPS.BBS': No such file or directory"},
            crlf_lines(
                {"TEST BBS", "", "", "DROP.DAT", "DOOR.SYS", "gone/CRAPS.BBS", "CRAPS.SCR", "NO"})},
           {"a port that cannot be opened",
            "DOOR.SYS",
            door_sys_file(),
            {"caller's line: not usable now: No such file or directory",
             "ERROR 53, the caller's line 'COM1': No such file or directory"},
            "",
            ENOENT},
       }) {
    SCOPED_TRACE(setup.title);
    FakePlatform world;
    const Outcome outcome = check(world, setup);
    EXPECT_EQ(outcome.status, 1) << outcome.out;
    for (const std::string_view fact : setup.says) EXPECT_THAT(outcome.out, HasSubstr(fact));
    // The leading line break makes the verdict start a line of its own.
    EXPECT_THAT(outcome.out, HasSubstr("\na visit would fail: ERROR "));
    EXPECT_THAT(outcome.out, Not(HasSubstr("a visit would start")));
    // A failing visit leaves door.ERR behind; a check that finds the same fault must not.
    EXPECT_FALSE(world.file_exists("door.ERR"));
  }
}

// --check and the visit side by side on one set-up: the check's verdict is what the visit
// does (it starts and plays, or it fails with that code), and the node it names is the one
// the visit's log gives.
TEST(Check, ItsVerdictIsWhatTheVisitDoes) {
  // The size is set to 144 so that the record reaches past byte 111, which is changed below.
  Pcboard pcboard;
  pcboard.size = 144;
  std::string pcboard_on_node_2 = pcboard_record(pcboard);
  // The node is a binary byte, counted from 0, and not a digit: the value 2 here is reported as
  // "node: 2 (PCBOARD byte 111)".
  pcboard_on_node_2[111] = '\x02';
  const std::string console_door32 =
      crlf_lines({"0", "0", "38400", "BBS", "1", "Jane Roe", "JANE", "10", "60", "1", "7"});
  // One set-up that is both checked and visited. With fails_with empty the visit must exit with 0;
  // otherwise both sides must name that code.
  struct Row {
    std::string title;
    std::string type, drop;
    bool console = true;    // the visit would have the sysop's console
    std::string page = {};  // --html
    std::string says;       // a fact --check gives
    std::optional<int> fails_with = {};
    // Runs once the configuration and drop file are written and before the check, so the check and
    // the visit meet the same obstacle.
    std::function<void(FakePlatform&)> plant = {};  // what stands at a file's name
  };
  namespace fs = std::filesystem;
  // Makes the target first, as a hard link can only be made to a file that exists, and gives back
  // its path for the link.
  const auto elsewhere = [](FakePlatform& world) {
    world.write_file("ELSEWHERE.DAT", "another's file\n");
    return world.path("ELSEWHERE.DAT");
  };
  // The inner function copies the name because it runs later, in the loop over the rows, when this
  // parameter is gone.
  const auto symbolic_link = [&](std::string name) {
    return [=](FakePlatform& world) { fs::create_symlink(elsewhere(world), world.path(name)); };
  };
  const auto hard_link = [&](std::string name) {
    return [=](FakePlatform& world) { fs::create_hard_link(elsewhere(world), world.path(name)); };
  };
  // ASSERT_EQ returns from the function it stands in, so this lambda has to return nothing, and a
  // failure leaves the lambda rather than the test.
  const auto fifo = [](std::string name) {
    return [=](FakePlatform& world) { ASSERT_EQ(::mkfifo(world.path(name).c_str(), 0666), 0); };
  };
  // The last rows mark out what may stand at a file's name. A hard link at the lock, the player
  // file or the key file is code 64, while one at a bulletin passes; a FIFO at a bulletin is
  // refused all the same. That passing row writes {} for fails_with only to reach plant.
  const Row rows[] = {
      {"a console caller at a terminal", "DOOR32", console_door32, true, "",
       "node: 7 (DOOR32.SYS line 11)"},
      {"a console caller with no terminal", "DOOR32", console_door32, false, "",
       "caller: 'JANE' (DOOR32.SYS line 7)", 68},
      {"the page's folder there", "DOOR.SYS", door_sys_file(), true, "www/scores.html",
       "scoreboard page 'www/scores.html': can be written"},
      {"the page's folder missing", "DOOR.SYS", door_sys_file(), true, "gone/scores.html",
       "scoreboard page 'gone/scores.html': cannot be written: No such file or directory", 53},
      {"DOOR.SYS's node", "DOOR.SYS", door_sys_file({{4, "3"}}), true, "",
       "node: 3 (DOOR.SYS line 4)"},
      {"DOOR32.SYS's node", "DOOR32",
       crlf_lines({"2", "5", "38400", "BBS", "1", "Jane Roe", "JANE", "10", "60", "1", "9"}), true,
       "", "node: 9 (DOOR32.SYS line 11)"},
      {"CALLINFO.BBS's node", "WILDCAT", wildcat_file({{35, "4"}}), true, "",
       "node: 4 (WILDCAT line 35)"},
      {"PCBOARD.SYS's node", "PCBOARD", pcboard_on_node_2, true, "", "node: 2 (PCBOARD byte 111)"},
      {"BBSDEV.DRP's node", "BBSDEV", bbsdev_file({{11, ""}, {18, "5"}}), true, "",
       "node: 5 (BBSDEV.DRP line 18)"},
      // The player file and its lock are opened in place; the bulletins replaced.
      {"the lock a symbolic link", "DOOR.SYS", door_sys_file(), true, "",
       "its lock 'CRAPSUSR.LCK': cannot be written: Too many levels of symbolic links", 64,
       symbolic_link("CRAPSUSR.LCK")},
      {"the lock a hard link", "DOOR.SYS", door_sys_file(), true, "",
       "its lock 'CRAPSUSR.LCK': cannot be written: Too many links", 64, hard_link("CRAPSUSR.LCK")},
      {"the lock a FIFO", "DOOR.SYS", door_sys_file(), true, "",
       "its lock 'CRAPSUSR.LCK': cannot be written: Invalid argument", 64, fifo("CRAPSUSR.LCK")},
      {"the player file a hard link", "DOOR.SYS", door_sys_file(), true, "",
       "player file 'CRAPSUSR.DAT': cannot be written: Too many links", 64,
       hard_link("CRAPSUSR.DAT")},
      {"a bulletin a FIFO", "DOOR.SYS", door_sys_file(), true, "",
       "plain bulletin 'CRAPS.BBS': cannot be written: Invalid argument", 64, fifo("CRAPS.BBS")},
      {"the key file a hard link", "BBSDEV", bbsdev_file({{11, ""}}), true, "",
       "ERROR 64, 'CRAPSKEY.DAT': one of the door's own files has another hard link", 64,
       hard_link("CRAPSKEY.DAT")},
      {"a bulletin a hard link",
       "DOOR.SYS",
       door_sys_file(),
       true,
       "",
       "plain bulletin 'CRAPS.BBS': can be written",
       {},
       hard_link("CRAPS.BBS")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    FakePlatform world(FakeOptions{.console = row.console});
    // Writing a file in it is what makes the folder www exist. Nothing makes "gone", so the two
    // page rows differ in just that.
    world.write_file("www/.keep", "");
    world.write_file("NODE1.CFG", door_config("DROP.DAT", row.type));
    world.write_file("DROP.DAT", row.drop);
    if (row.plant) row.plant(world);
    // The check goes first and the visit follows in the same world, with the same page path. Were
    // the check to create or repair anything, the visit would start from another state and the
    // comparison would mean nothing.
    const CheckResult checked =
        check_setup({.config = "NODE1.CFG", .score_page_path = row.page}, world);
    const std::string said = checked.report + checked.failure.value_or("");
    EXPECT_THAT(said, HasSubstr(row.says));

    // The visit, on the same folder: the caller, or the sysop at the console, quits at once.
    const bool at_console = row.type == "DOOR32" && row.drop == console_door32;
    // The answers are for the graphics question, the title, the quit and the scoreboard. In the
    // rows that fail they are simply left waiting.
    for (const std::string_view answer : {"N", "", "Q", ""}) {
      if (at_console) {
        world.sysop_types({answer});
      } else {
        world.caller_types({answer});
      }
    }
    ScriptedRandom random;
    const int exit_code = run_door(world, random, "NODE1.CFG", {.score_page_path = row.page});
    // The heart of the test: the check has a failure exactly when the visit exits with something
    // other than 0.
    EXPECT_EQ(checked.failure.has_value(), exit_code != 0) << said;
    if (row.fails_with) {
      // The comma after the number ends it, so a longer code beginning with the same digits does
      // not match.
      EXPECT_THAT(checked.failure.value_or(""),
                  HasSubstr("ERROR " + std::to_string(*row.fails_with) + ", "));
      EXPECT_THAT(world.read_file("door.ERR"),
                  HasSubstr(" ERROR " + std::to_string(*row.fails_with) + " at line 0 "));
      // The file --check blames is the one the visit's failure names.
      const std::string failure = checked.failure.value_or("");
      // Takes the first quoted name that follows a comma. In "ERROR 64, 'CRAPSKEY.DAT': one of"
      // the match is at the comma, the name starts 3 characters on and runs to the next quote,
      // which gives CRAPSKEY.DAT. A failure that quotes no name this way skips the comparison.
      const std::size_t quote = failure.find(", '");
      if (quote != std::string::npos) {
        const std::string file =
            failure.substr(quote + 3, failure.find('\'', quote + 3) - quote - 3);
        // PrintToString turns the list of messages into one string, so the name may be in
        // whichever message the visit gave at exit.
        EXPECT_THAT(::testing::PrintToString(world.said_at_exit()), HasSubstr(file + ": "));
      }
    } else {
      EXPECT_EQ(exit_code, 0);
      EXPECT_FALSE(world.file_exists("door.ERR"));
    }
    const std::size_t node = row.says.find("node: ");
    if (node != std::string::npos) {
      const std::string number = row.says.substr(node + 6, row.says.find(' ', node + 6) - node - 6);
      EXPECT_THAT(world.read_file("CRAPS.LOG"), HasSubstr(" [node " + number + "] end how=quit"));
    }
  }
}

// LOCAL is checked by the same test of the console as its visit makes.
TEST(Check, LocalPlayNeedsTheConsoleAsItsVisitDoes) {
  for (const bool console : {true, false}) {
    SCOPED_TRACE(console ? "at a terminal" : "without one");
    FakePlatform world(FakeOptions{.console = console});
    const CheckResult checked = check_setup({.config = "LOCAL"}, world);
    // Queued only after the check has run, so the keys are there for the visit alone.
    world.sysop_types({"N", "", "Q", ""});
    ScriptedRandom random;
    const int exit_code = run_door(world, random, "LOCAL");
    // As with the drop files, the verdict and the visit's exit code must agree, here for a world
    // with a console and for one without.
    EXPECT_EQ(checked.failure.has_value(), exit_code != 0);
    if (console) {
      EXPECT_THAT(checked.report, HasSubstr("console: this terminal, the sysop's"));
      EXPECT_EQ(exit_code, 0);
    } else {
      EXPECT_THAT(checked.failure.value_or(""),
                  HasSubstr("ERROR 68, LOCAL on the command line asks for play at the console"));
      EXPECT_THAT(world.read_file("door.ERR"), HasSubstr(" ERROR 68 "));
    }
  }
}

TEST(Check, TheBbsdevPathFromTheEnvironmentAndAFolderThatCannotBeWritten) {
  FakePlatform world;
  world.set_environment("BBSDEV_DRP", "HOST.DRP");
  world.write_file("HOST.DRP", bbsdev_file({{2, "stdio"}, {3, ""}, {11, ""}, {19, "N"}}));
  const Outcome outcome = check(world, {"env", "BBSDEV", "", {}});
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  EXPECT_THAT(outcome.out, HasSubstr("drop file: 'HOST.DRP' (from BBSDEV_DRP)"));
  EXPECT_THAT(outcome.out, HasSubstr("caller's line: standard input and output"));
  EXPECT_THAT(outcome.out, HasSubstr("console: none, the door runs headless"));
  EXPECT_EQ(world.console_releases(), 0);
}

// The user key, not the alias, ties a caller to a record. The key is first filed under Gus, then
// the drop file brings the same key with the alias Augustus, and the check has to foretell the
// rename without making it.
TEST(Check, ACallerBackUnderANewAliasIsToldWhichRecordTheyWouldPlay) {
  FakePlatform world;
  world.write_file("NODE1.CFG", door_config("DROP.DAT", "BBSDEV"));
  // Files the key under the name directly instead of playing a visit first. The name is padded to
  // 30 characters, 3 letters and 27 spaces, the width of a name in the player file.
  follow_user_key(world.faulty_files(), kBbsdevKey, "Gus" + std::string(27, ' '));
  world.write_file("CRAPSUSR.DAT", stored_record("Gus", "12-20-1990", " 900"));
  world.write_file("DROP.DAT", bbsdev_file({{4, "Augustus"}, {11, ""}}));
  const auto before = snapshot(world);
  const CheckResult result = check_setup({.config = "NODE1.CFG"}, world);
  EXPECT_FALSE(result.failure);
  // Matching whole lines, breaks included, also fixes that the money told is that of the renamed
  // record: 900, and not the 250 a new caller starts with.
  EXPECT_THAT(result.report, HasSubstr("user key: last played as 'Gus'\n"));
  EXPECT_THAT(result.report, HasSubstr("record: 'Gus', renamed to 'Augustus' before the visit\n"
                                       "record: money '900', last played '12-20-1990'\n"));
  // The rename was only reported: the player file still says Gus and the key file still leads
  // there, which the second half below builds on.
  EXPECT_EQ(snapshot(world), before);

  // Where the new alias is another's record, the caller's own is renamed to a name of its own.
  world.write_file("CRAPSUSR.DAT", stored_record("Gus", "12-20-1990", " 900") +
                                       stored_record("Augustus", "12-20-1990", " 5"));
  // The name a caller gets when their alias is taken: the alias, a tilde and the first 4 hex
  // digits of the key's SHA-256, so the same key leads to the same name each time.
  const std::string own = "Augustus~" + sha256_hex(kBbsdevKey).substr(0, 4);
  const CheckResult taken = check_setup({.config = "NODE1.CFG"}, world);
  // The money must be the 900 of Gus. The 5 belongs to the other Augustus, and showing it would
  // mean that the check had followed the alias instead of the key.
  EXPECT_THAT(taken.report, HasSubstr("user key: the alias is another's record; this caller's "
                                      "record is '" +
                                      own +
                                      "'\n"
                                      "record: 'Gus', renamed to '" +
                                      own +
                                      "' before the visit\n"
                                      "record: money '900'"));
}

}  // namespace
}  // namespace craps::testing
