/*
 * Start-up is driven through run_door against a fake platform and judged by what it leaves behind.
 * A case makes a Door, which owns its own temporary folder, clock and input script, fills that
 * world with files and keystrokes, and then calls run, which plays the door through to its end
 * before it returns. Afterwards the case compares the exit status, the screen, door.ERR, CRAPS.LOG
 * and the text said at exit. Preparation has to come before run, since the door reads its files
 * and script while it runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "door/start.h"
#include "support/door_files.h"
#include "support/fake_platform.h"
#include "support/screen.h"
#include "support/scripted_random.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The exact time holds for failures that come before the door waits or pauses, since the fake
// clock starts at 14:03:22 and moves as scripted time passes. Cases that fail later have to match
// the time loosely.
constexpr std::string_view kLogLineAt1403 =
    "Stoopside Craps ERROR 53 at line 0 on 12-21-1990 at 14:03:22\r\n";

// One door and its surroundings. The screen helpers replay the whole console output into a new
// Screen at every call, so they give the picture as it stands at that moment; text drawn over
// since then has to be looked for in console_output instead.
struct Door {
  FakePlatform world;
  ScriptedRandom random;
  int run(std::string_view argument) { return run_door(world, random, argument); }
  std::string row(int n) {
    Screen screen(world.console_rows());
    screen.feed(world.console_output());
    return screen.row(n);
  }
  std::string screen_dump() {
    Screen screen(world.console_rows());
    screen.feed(world.console_output());
    return screen.dump();
  }
  // True when the run left neither door.ERR nor CRAPS.LOG, nor anything else, in the door's
  // folder.
  bool folder_empty() { return std::filesystem::is_empty(world.root()); }
};

TEST(StartUp, NoArgumentEndsWithOnlyItsMessage) {
  // An argument of nothing but blanks counts as no argument.
  for (std::string_view argument : {"", "   "}) {
    Door door;
    EXPECT_EQ(door.run(argument), 2);  // a usage error
    EXPECT_EQ(door.row(1), "NO CONFIGURATION FILE GIVEN");
    EXPECT_EQ(door.row(2), "");
    EXPECT_TRUE(door.folder_empty());
    EXPECT_TRUE(door.random.seeds().empty());
    EXPECT_TRUE(door.world.opened_devices().empty());
    EXPECT_THAT(door.world.said_at_exit(),
                ::testing::ElementsAre("craps: NO CONFIGURATION FILE GIVEN\nTry 'craps --help'."));
  }
}

TEST(StartUp, AMissingConfigurationFileIsShownLoggedAndClosed) {
  // The argument is one path up to its end: "LOCAL extra" is a file name with a space in it, not
  // local play with an option. Leading blanks are dropped, so the third case looks for
  // "nowhere/door.cfg".
  for (std::string_view argument : {"DOOR.CFG", "LOCAL extra", "  nowhere/door.cfg"}) {
    SCOPED_TRACE(argument);
    Door door;
    EXPECT_EQ(door.run(argument), 1);
    EXPECT_EQ(door.row(1), "File not found") << door.screen_dump();
    EXPECT_EQ(door.row(2), "");
    EXPECT_EQ(door.row(3), "");
    EXPECT_EQ(door.row(4), "Closing Stoopside Craps");
    EXPECT_EQ(door.row(5), "Now Returning to BBS");
    // Comparing the whole file also proves that the failure was logged once.
    EXPECT_EQ(door.world.read_file("door.ERR"), kLogLineAt1403);
    EXPECT_TRUE(door.world.opened_devices().empty());
    // What stays on the sysop's terminal once the screen above is gone.
    // It names the file it looked for, as given.
    const std::string named(argument.substr(argument.find_first_not_of(' ')));
    EXPECT_THAT(
        door.world.said_at_exit(),
        ::testing::ElementsAre("craps: " + named + ": File not found (error 53, in door.ERR)"));
  }
}

TEST(StartUp, BadConfigurationFilesFailWithTheirCodes) {
  // The code carries a blank on both sides so that it matches as a whole number between "ERROR"
  // and "at line". The said text stops after the number, and the check below adds the rest.
  struct Case {
    std::string_view name;
    std::string contents;  // empty name: a directory
    std::string_view code;
    std::string_view message;
    std::string_view said;
  };
  for (const auto& [name, contents, code, message, said] :
       {Case{"short.cfg", "BBS\r\n2\r\n3\r\n", " 62 ", "", "Input past end of file (error 62"},
        Case{"empty.cfg", "", " 62 ", "", "Input past end of file (error 62"},
        Case{"folder.cfg", "", " 70 ", "Permission denied", "Permission denied (error 70"}}) {
    SCOPED_TRACE(name);
    Door door;
    // The name decides, not the empty contents, because empty.cfg is empty too and has to be a
    // real file of no bytes.
    if (name == "folder.cfg") {
      std::filesystem::create_directory(door.world.path(name));
    } else {
      door.world.write_file(name, contents);
    }
    EXPECT_EQ(door.run(name), 1);
    EXPECT_THAT(door.world.read_file("door.ERR"),
                StartsWith("Stoopside Craps ERROR" + std::string(code) + "at line 0 on "));
    EXPECT_EQ(door.row(1), message);
    // Error 62 has no message for the screen, so row 1 stays blank and row 4 already holds the
    // return line; with a message, the closing line comes there first.
    EXPECT_EQ(door.row(4), message.empty() ? "Now Returning to BBS" : "Closing Stoopside Craps");
    EXPECT_THAT(door.world.said_at_exit(),
                ::testing::ElementsAre("craps: " + std::string(name) + ": " + std::string(said) +
                                       ", in door.ERR)"));
  }
}

// A failure names the file it is about, and the line where there is one, on standard error
// and in CRAPS.LOG's end line; door.ERR keeps its fixed form, the screen its message.
TEST(StartUp, AFailureNamesTheFileItIsAbout) {
  // prepare fills the world before the door starts. The expected said text is the complete line,
  // and the log's code is cut out of it below, so the two cannot disagree within a case.
  struct Case {
    std::string_view name;
    std::function<void(FakePlatform&)> prepare;
    std::string said;   // on standard error once the door has ended
    std::string about;  // in the log's end line
  };
  const auto door_cfg = [](std::string_view drop, std::string_view type) {
    // The closure owns copies of both texts, so it does not depend on the views passed in when it
    // runs later.
    return [drop = std::string(drop), type = std::string(type)](FakePlatform& world) {
      world.write_file("DOOR.CFG", door_config(drop, type));
    };
  };
  const auto with_drop = [&](std::string_view drop, std::string_view type, std::string bytes) {
    // Here drop and type are captured as views and only the bytes as a string, so callers must
    // pass names that outlive the case table, as the literals below do.
    return [=](FakePlatform& world) {
      door_cfg(drop, type)(world);
      world.write_file(std::string(drop), bytes);
    };
  };
  Pcboard at_9600;
  // Four characters, which pcboard_record pads to the field's five. The field starts at offset 13,
  // hence "bytes 13 to 17" in the message, counted from 0.
  at_9600.speed = "9600";
  const Case cases[] = {
      {"no configuration", [](FakePlatform&) {},
       "craps: DOOR.CFG: File not found (error 53, in door.ERR)", "DOOR.CFG"},
      {"a short configuration",
       [](FakePlatform& world) { world.write_file("DOOR.CFG", "BBS\r\n2\r\n"); },
       "craps: DOOR.CFG: Input past end of file (error 62, in door.ERR)", "DOOR.CFG"},
      {"a type no reader knows",
       [&](FakePlatform& world) {
         door_cfg("DROP.DAT", "QBBS")(world);
         // Makes the fake parse the port's name as a real open would. Without it the fake would
         // accept the missing name, and error 64 would not arise.
         world.check_device_texts = true;
       },
       "craps: DOOR.CFG line 5: Bad file name (error 64, in door.ERR)", "DOOR.CFG line 5"},
      {"no drop file", door_cfg("drops/DOOR.SYS", "DOOR.SYS"),
       "craps: drops/DOOR.SYS: File not found (error 53, in door.ERR)", "drops/DOOR.SYS"},
      {"a drop file cut short", with_drop("door32.sys", "DOOR32", "2\r\n5\r\n38400\r\n"),
       "craps: door32.sys line 4: Input past end of file (error 62, in door.ERR)",
       "door32.sys line 4"},
      {"a comm type no host writes",
       with_drop("door32.sys", "DOOR32",
                 crlf_lines({"7", "5", "38400", "BBS", "1", "Jane Roe", "JANE", "10", "60", "1"})),
       "craps: door32.sys line 1: a value in the drop file that the door does not know (error "
       "39, in door.ERR)",
       "door32.sys line 1"},
      {"a descriptor that is no number",
       with_drop("door32.sys", "DOOR32",
                 crlf_lines({"2", "x", "38400", "BBS", "1", "Jane Roe", "JANE", "10", "60", "1"})),
       "craps: door32.sys line 2: Bad file name or number (error 52, in door.ERR)",
       "door32.sys line 2"},
      {"a speed not in the table", with_drop("callinfo.bbs", "WILDCAT", wildcat_file({{2, "9"}})),
       "craps: callinfo.bbs line 2: a value in the drop file that the door does not know (error "
       "39, in door.ERR)",
       "callinfo.bbs line 2"},
      {"a PCBOARD speed not in the list",
       with_drop("pcboard.sys", "PCBOARD", pcboard_record(at_9600)),
       "craps: pcboard.sys bytes 13 to 17: a value in the drop file that the door does not know "
       "(error 39, in door.ERR)",
       "pcboard.sys bytes 13 to 17"},
      {"a port that cannot be opened",
       [&](FakePlatform& world) {
         with_drop("DOOR.SYS", "DOOR.SYS", door_sys_file({{1, "COM3:"}}))(world);
         // The drop file itself is good; the failure comes from opening COM3:, so the message must
         // name the port and not the file that mentioned it.
         world.refuse_open(ENOENT);
       },
       "craps: COM3: File not found (error 53, in door.ERR)", "COM3"},
      {"a player file that is a folder",
       [&](FakePlatform& world) {
         with_drop("DOOR.SYS", "DOOR.SYS", door_sys_file())(world);
         // write_file creates the parent folders of a name, which turns CRAPSUSR.DAT into a
         // folder.
         world.write_file("CRAPSUSR.DAT/inside", "a folder where the player file should be");
         world.caller_types({"Y", ""});
       },
       "craps: CRAPSUSR.DAT: Permission denied (error 70, in door.ERR)", "CRAPSUSR.DAT"},
      {"no plain bulletin to show",
       [&](FakePlatform& world) {
         with_drop("DOOR.SYS", "DOOR.SYS", door_sys_file())(world);
         world.caller_types({"N", "", "V"});
       },
       "craps: CRAPS.BBS: File not found (error 53, in door.ERR)", "CRAPS.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Door door;
    c.prepare(door.world);
    EXPECT_EQ(door.run("DOOR.CFG"), 1);
    EXPECT_THAT(door.world.said_at_exit(), ::testing::ElementsAre(c.said));
    // Some cases get as far as the caller's answers before they fail, so the minutes and seconds
    // are left open here.
    EXPECT_THAT(door.world.read_file("door.ERR"),
                ::testing::MatchesRegex("Stoopside Craps ERROR [0-9]+ at line 0 on "
                                        "12-21-1990 at 14:[0-9:]+\r\n"));
    // Takes the two digits after "(error ", so "(error 53, in door.ERR)" gives "code=53". A code
    // of one or three digits would need another way to cut it out.
    EXPECT_THAT(door.world.read_file("CRAPS.LOG"),
                HasSubstr(" end how=failure code=" + c.said.substr(c.said.find("(error ") + 7, 2) +
                          " about=" + c.about + " money="));
  }
}

TEST(StartUp, ASecondFailureAddsASecondLogLine) {
  Door first;
  first.world.write_file("door.ERR", "earlier line\r\n");
  first.run("missing.cfg");
  EXPECT_EQ(first.world.read_file("door.ERR"), "earlier line\r\n" + std::string(kLogLineAt1403));
}

TEST(StartUp, AFailureTheLogCannotTakeStillEndsTheDoor) {
  Door door;
  // A folder in the log's place makes writing it fail. The door must still close its screen, give
  // status 1 and report both troubles in one line.
  std::filesystem::create_directory(door.world.path("door.ERR"));
  EXPECT_EQ(door.run("missing.cfg"), 1);
  EXPECT_EQ(door.row(4), "Closing Stoopside Craps");
  EXPECT_THAT(door.world.said_at_exit(),
              ::testing::ElementsAre(
                  "craps: missing.cfg: File not found (error 53; door.ERR could not be written)"));
}

TEST(StartUp, LocalInAnyCaseIsLocalPlay) {
  for (std::string_view argument : {"LOCAL", "local", "  Local"}) {
    SCOPED_TRACE(argument);
    Door door;
    // The delay of 1 ms keeps the key back until the door first waits or pauses. A key that is
    // ready from the start is read as an ordinary one, as the next test shows.
    door.world.sysop_presses(kKeyF10, std::chrono::milliseconds(1));
    EXPECT_EQ(door.run(argument), 0);
    Screen screen(25);
    screen.feed(door.world.console_output());
    EXPECT_THAT(door.screen_dump(), HasSubstr("Kicking back Sysop..."));
    EXPECT_THAT(door.screen_dump(), HasSubstr("Returning you to DOS"));
    EXPECT_THAT(door.row(24), HasSubstr("(Local)"));
    EXPECT_EQ(door.world.caller_received(), "");
    ASSERT_EQ(door.random.seeds().size(), 1u);
    // The seed is the clock's seconds since midnight: 50400 + 180 + 22 = 50602.
    EXPECT_DOUBLE_EQ(door.random.seeds().front(), 14 * 3600 + 3 * 60 + 22);
  }
}

TEST(StartUp, AKeyPressedBeforeTheSysopKeysExistIsAnOrdinaryKey) {
  Door door;
  door.world.sysop_presses(kKeyF10);  // waiting before the door starts
  door.world.sysop_presses(kKeyF10, std::chrono::milliseconds(1));
  EXPECT_EQ(door.run("LOCAL"), 0);
  // Console output only grows, so a later position in it means a later moment. The first F10 is
  // swallowed before the question appears, and the second ends the visit after it.
  const std::string& shown = door.world.console_output();
  const std::size_t question = shown.find("Do you wish to use ANSI graphics? (Y/N): ");
  ASSERT_NE(question, std::string::npos);
  EXPECT_GT(shown.find("Kicking back Sysop..."), question);
}

TEST(StartUp, AConfigurationLineIsTakenWholeAndBounded) {
  Door door;
  door.world.check_device_texts = true;
  const std::string huge(5 << 20, 'x');
  door.world.write_file("door.cfg",
                        " My, \"BBS\"\r\n" + huge + "\r\n\r\ndrop\nnone\r\nb\r\na\r\nNO");
  door.run("door.cfg");
  // The type matches no reader, so the door ends on the port without a name.
  EXPECT_THAT(door.world.read_file("door.ERR"), StartsWith("Stoopside Craps ERROR 64 "));
}

}  // namespace
}  // namespace craps::testing
