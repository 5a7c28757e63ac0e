/*
 * Runs the whole door from its command-line argument to its exit code, in a fake platform with its
 * own folder, clock and keyboard. An argument is blank, the word LOCAL or the name of a
 * configuration file, and the tests follow each of these through what the screen shows, what
 * door.ERR records, what is said at exit and the code returned. Keys and files must be set up
 * before run, since it returns only when the door has ended.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "door/start.h"
#include "support/fake_platform.h"
#include "support/screen.h"
#include "support/scripted_random.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The date and time come from the fake clock, so the whole line can be compared byte for byte.
constexpr std::string_view kLogLineAt1403 =
    "Stoopside Craps ERROR 53 at line 0 on 12-21-1990 at 14:03:22\r\n";

// One door in its own world. row and screen_dump replay all console output into a new screen at
// each call, so they show the state at the end of the output so far, not what was on screen
// earlier.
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
  // True only if the run left nothing at all in its folder, not even a log.
  bool folder_empty() { return std::filesystem::is_empty(world.root()); }
};

TEST(StartUp, NoArgumentEndsWithOnlyItsMessage) {
  for (std::string_view argument : {"", "   "}) {
    Door door;
    // Blanks alone count as no argument. This ends before a random seed is set, a device opened or
    // a log written, unlike a missing file, which gives 1 and a log line.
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
  // LOCAL counts only as the whole argument: "LOCAL extra" is taken as a file name. A missing
  // folder gives the same error as a missing file.
  for (std::string_view argument : {"DOOR.CFG", "LOCAL extra", "  nowhere/door.cfg"}) {
    SCOPED_TRACE(argument);
    Door door;
    EXPECT_EQ(door.run(argument), 1);
    EXPECT_EQ(door.row(1), "File not found") << door.screen_dump();
    EXPECT_EQ(door.row(2), "");
    EXPECT_EQ(door.row(3), "");
    EXPECT_EQ(door.row(4), "Closing Stoopside Craps");
    EXPECT_EQ(door.row(5), "Now Returning to BBS");
    EXPECT_EQ(door.world.read_file("door.ERR"), kLogLineAt1403);
    EXPECT_TRUE(door.world.opened_devices().empty());
    // What stays on the sysop's terminal once the screen above is gone.
    EXPECT_THAT(door.world.said_at_exit(),
                ::testing::ElementsAre("craps: File not found (error 53, in door.ERR)"));
  }
}

TEST(StartUp, BadConfigurationFilesFailWithTheirCodes) {
  struct Case {
    std::string_view name;
    std::string contents;  // empty name: a directory
    std::string_view code;
    std::string_view message;
    std::string_view said;
  };
  // Three lines are too few, so short.cfg fails as an empty file does, with 62. That error has no
  // text on the screen, only at exit.
  for (const auto& [name, contents, code, message, said] :
       {Case{"short.cfg", "BBS\r\n2\r\n3\r\n", " 62 ", "", "Input past end of file (error 62"},
        Case{"empty.cfg", "", " 62 ", "", "Input past end of file (error 62"},
        Case{"folder.cfg", "", " 70 ", "Permission denied", "Permission denied (error 70"}}) {
    SCOPED_TRACE(name);
    Door door;
    if (name == "folder.cfg") {
      std::filesystem::create_directory(door.world.path(name));
    } else {
      door.world.write_file(name, contents);
    }
    EXPECT_EQ(door.run(name), 1);
    EXPECT_THAT(door.world.read_file("door.ERR"),
                StartsWith("Stoopside Craps ERROR" + std::string(code) + "at line 0 on "));
    EXPECT_EQ(door.row(1), message);
    // Without a message the closing line is absent too, and the return line is on row 4 instead of
    // row 5.
    EXPECT_EQ(door.row(4), message.empty() ? "Now Returning to BBS" : "Closing Stoopside Craps");
    EXPECT_THAT(door.world.said_at_exit(),
                ::testing::ElementsAre("craps: " + std::string(said) + ", in door.ERR)"));
  }
}

TEST(StartUp, ASecondFailureAddsASecondLogLine) {
  Door first;
  first.world.write_file("door.ERR", "earlier line\r\n");
  first.run("missing.cfg");
  // The log is added to, so earlier lines must survive.
  EXPECT_EQ(first.world.read_file("door.ERR"), "earlier line\r\n" + std::string(kLogLineAt1403));
}

TEST(StartUp, AFailureTheLogCannotTakeStillEndsTheDoor) {
  Door door;
  // A folder under the log's name makes it impossible to open for writing. The exit code and the
  // closing screen must not depend on the log; only the text at exit changes.
  std::filesystem::create_directory(door.world.path("door.ERR"));
  EXPECT_EQ(door.run("missing.cfg"), 1);
  EXPECT_EQ(door.row(4), "Closing Stoopside Craps");
  EXPECT_THAT(
      door.world.said_at_exit(),
      ::testing::ElementsAre("craps: File not found (error 53; door.ERR could not be written)"));
}

TEST(StartUp, LocalInAnyCaseIsLocalPlay) {
  for (std::string_view argument : {"LOCAL", "local", "  Local"}) {
    SCOPED_TRACE(argument);
    Door door;
    // The delay lets the door set up its sysop keys first; a key already waiting is treated
    // differently, as the next test shows.
    door.world.sysop_presses(kKeyF10, std::chrono::milliseconds(1));
    EXPECT_EQ(door.run(argument), 0);
    Screen screen(25);
    screen.feed(door.world.console_output());
    EXPECT_THAT(door.screen_dump(), HasSubstr("Kicking back Sysop..."));
    EXPECT_THAT(door.screen_dump(), HasSubstr("Returning you to DOS"));
    EXPECT_THAT(door.row(24), HasSubstr("(Local)"));
    EXPECT_EQ(door.world.caller_received(), "");
    ASSERT_EQ(door.random.seeds().size(), 1u);
    // The seed is the number of seconds since midnight: 14:03:22 gives 50400 + 180 + 22 = 50602.
    EXPECT_DOUBLE_EQ(door.random.seeds().front(), 14 * 3600 + 3 * 60 + 22);
  }
}

TEST(StartUp, AKeyPressedBeforeTheSysopKeysExistIsAnOrdinaryKey) {
  Door door;
  // This first F10 is read as an ordinary key and must not end the door. The second one does, and
  // the check on positions proves that the question was already on the screen by then.
  door.world.sysop_presses(kKeyF10);  // waiting before the door starts
  door.world.sysop_presses(kKeyF10, std::chrono::milliseconds(1));
  EXPECT_EQ(door.run("LOCAL"), 0);
  const std::string& shown = door.world.console_output();
  const std::size_t question = shown.find("Do you wish to use ANSI graphics? (Y/N): ");
  ASSERT_NE(question, std::string::npos);
  EXPECT_GT(shown.find("Kicking back Sysop..."), question);
}

TEST(StartUp, AConfigurationLineIsTakenWholeAndBounded) {
  Door door;
  door.world.check_device_texts = true;
  // 5 MiB in a single line, to show that a line's length cannot bring the door down.
  const std::string huge(5 << 20, 'x');
  // The first line has a leading blank, a comma and quotes, the third is empty, the fourth holds a
  // lone LF, and the last has no line end.
  door.world.write_file("door.cfg",
                        " My, \"BBS\"\r\n" + huge + "\r\n\r\ndrop\nnone\r\nb\r\na\r\nNO");
  door.run("door.cfg");
  // The type matches no reader, so the door ends on the port without a name.
  EXPECT_THAT(door.world.read_file("door.ERR"), StartsWith("Stoopside Craps ERROR 64 "));
}

}  // namespace
}  // namespace craps::testing
