// Whatever someone who can write the door's folder plants in the place of a file the door
// writes (a link to a file outside, a link to where no file is yet, a hard link to a file
// outside, a FIFO, a folder), the file outside never changes and none is created: the door
// fails clearly, or replaces the link with its own file. Played as a visit and as the
// sysop's commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "door/command_line.h"
#include "game/player_keys.h"
#include "support/game_world.h"
#include "support/pty_runner.h"
#include "sysop/commands.h"

namespace craps::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

enum class Plant { kLinkToFile, kLinkToNothing, kHardLink, kFifo, kFolder };

constexpr std::string_view kOutsideBytes = "a file outside the door's folder\n";

// A folder beside the door's with the file the links point at.
struct Outside {
  explicit Outside(const std::string& door_root) : folder(door_root + ".outside") {
    fs::create_directory(folder);
    std::ofstream(file()) << kOutsideBytes;
  }
  ~Outside() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string file() const { return folder + "/target"; }
  std::string nothing() const { return folder + "/not-yet"; }
  std::string folder;
};

void plant(GameWorld& game, const Outside& outside, std::string_view name, Plant what) {
  const std::string path = game.world.path(name);
  std::error_code ignored;
  fs::remove(path, ignored);
  switch (what) {
    case Plant::kLinkToFile:
      fs::create_symlink(outside.file(), path);
      break;
    case Plant::kLinkToNothing:
      fs::create_symlink(outside.nothing(), path);
      break;
    case Plant::kHardLink:
      fs::create_hard_link(outside.file(), path);
      break;
    case Plant::kFifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      break;
    case Plant::kFolder:
      fs::create_directory(path);
      break;
  }
}

struct Outcome {
  int status;
  std::string said;  // the screen for a visit, standard error for a command
};

Outcome sysop(GameWorld& game, std::vector<std::string_view> words) {
  const std::vector<CommandSyntax> syntax = sysop_command_syntax();
  const CommandLine line = parse_command_line(words, syntax);
  std::ostringstream out, err;
  const int status = run_sysop_command(line, game.world, out, err);
  return {status, err.str()};
}

struct Runner {
  std::string_view name;
  std::function<Outcome(GameWorld&)> run;
};

const Runner kRunners[] = {
    {"a visit",
     [](GameWorld& game) {
       game.console_answers({"Y", "", "Q", ""});
       const int status = game.play_local();
       return Outcome{status, game.console_text()};
     }},
    {"a visit viewing the scores first",
     [](GameWorld& game) {
       game.console_answers({"Y", "", "V", "", "Q", ""});
       const int status = game.play_local();
       return Outcome{status, game.console_text()};
     }},
    {"--remove",
     [](GameWorld& game) {
       return sysop(game, {"--remove", "ALICE", "LOCAL"});
     }},
    {"--reset",
     [](GameWorld& game) {
       return sysop(game, {"--reset", "LOCAL"});
     }},
    {"--league-export", [](GameWorld& game) { return sysop(game, {"--league-export"}); }},
};

void set_up(GameWorld& game) {
  game.write_players(
      {player_record("ALICE", "12-20-1990", " 900"), player_record("BOB", "12-20-1990", " 480")});
  game.world.write_file("CRAPS.SCR", "old ansi\r\n");
  game.world.write_file("CRAPS.BBS", "old plain\r\n");
  game.world.write_file("LEAGUE.CFG",
                        "league = TESTLG\nepoch = 2026-12\naddress = 21:1/101\nbbs = Leaf One\n"
                        "area = CRAPSLEAGUE\nmessages = msgs\nnodes = 21:1/100 21:1/101\n"
                        "ansi_bulletin = LEAGUE.SCR\nplain_bulletin = LEAGUE.BBS\n");
  game.world.write_file("LEAGUE.SEQ", "7\r\n");
  fs::create_directory(game.world.path("msgs"));
}

TEST(PlantedLinks, NoPlantedEntryMakesTheDoorWriteOutsideItsFolder) {
  // The door's own files, the temporaries under their old fixed names and under a name a
  // killed writer leaves, and the bulletins the configuration names.
  const std::string_view names[] = {
      "CRAPSUSR.DAT",       "CRAPSUSR.LCK",        "door.ERR",
      "LEAGUE.SEQ",         "LEAGUE.LCK",          "CRAPSUSR.DAT.new",
      "CRAPS.SCR.new-ansi", "CRAPS.BBS.new-plain", "CRAPS.SCR.new-ansi-0123456789abcdef",
      "CRAPS.SCR",          "CRAPS.BBS",
  };
  const std::pair<Plant, std::string_view> plants[] = {{Plant::kLinkToFile, "a link to a file"},
                                                       {Plant::kLinkToNothing, "a dangling link"},
                                                       {Plant::kHardLink, "a hard link"},
                                                       {Plant::kFifo, "a FIFO"},
                                                       {Plant::kFolder, "a folder"}};
  for (const std::string_view name : names) {
    for (const auto& [what, label] : plants) {
      for (const Runner& runner : kRunners) {
        SCOPED_TRACE(::testing::Message() << name << " as " << label << ", " << runner.name);
        GameWorld game;
        set_up(game);
        // door.ERR is written only by a failure: the player file as a folder makes one.
        if (name == "door.ERR") {
          fs::remove(game.world.path("CRAPSUSR.DAT"));
          game.world.write_file("CRAPSUSR.DAT/inside", "");
        }
        const Outside outside(game.world.root());
        plant(game, outside, name, what);
        const Outcome outcome = runner.run(game);

        EXPECT_EQ(*read_whole_file(outside.file()), kOutsideBytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(outside.folder), fs::directory_iterator()),
                  1)
            << "a file created through a link";
        ASSERT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status;
        if (outcome.status == 1) {
          EXPECT_FALSE(outcome.said.empty()) << "failed without a word";
        }
        const bool bulletin = name == "CRAPS.SCR" || name == "CRAPS.BBS";
        // A bulletin is the sysop's to name, a link included: a visit reads it and goes on.
        if (bulletin && what == Plant::kLinkToFile && runner.name.starts_with("a visit")) {
          EXPECT_EQ(outcome.status, 0) << outcome.said;
        }
        // What the door writes whole replaces a link rather than writing through it.
        const std::string path = game.world.path(name);
        if (outcome.status == 0 && bulletin && runner.name != "--reset" &&
            runner.name != "--league-export") {
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << "not replaced";
        }
      }
    }
  }
}

// What each plant in the player file's place makes of a visit and of a command: a clear
// failure every time, with its reason.
TEST(PlantedLinks, APlayerFileThatIsNotARegularFileIsAFailureWithItsReason) {
  struct Case {
    Plant what;
    std::string_view shown;  // to the caller and the sysop in a visit
    std::string_view told;   // on a command's standard error
  };
  const Case cases[] = {
      {Plant::kLinkToFile, "Bad file name specified", "a symbolic link stands in the place"},
      {Plant::kLinkToNothing, "Bad file name specified", "a symbolic link stands in the place"},
      {Plant::kFifo, "Bad file name specified", "is not a regular file"},
      {Plant::kFolder, "Permission denied", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    GameWorld game;
    set_up(game);
    const Outside outside(game.world.root());
    plant(game, outside, "CRAPSUSR.DAT", c.what);
    game.console_answers({"Y", "", "Q", ""});
    EXPECT_EQ(game.play_local(), 1);
    EXPECT_THAT(game.console_text(), HasSubstr(std::string(c.shown)));
    EXPECT_THAT(game.world.read_file("door.ERR"), HasSubstr("ERROR"));
    for (std::vector<std::string_view> words :
         {std::vector<std::string_view>{"--players"}, {"--remove", "ALICE", "LOCAL"}}) {
      const Outcome command = sysop(game, words);
      EXPECT_EQ(command.status, 1) << words[0];
      EXPECT_THAT(command.said, HasSubstr(std::string(c.told))) << words[0];
    }
  }
}

std::string said_at_exit(const GameWorld& game) {
  std::string said;
  for (const std::string& line : game.world.said_at_exit()) said += line + "\n";
  return said;
}

// A second name planted for someone else's file at a file the door opens in place: the door
// refuses it, says why, and the other file keeps its bytes. A file the door replaces whole is
// replaced, the link with it.
TEST(PlantedLinks, AHardLinkAtAFileOpenedInPlaceIsRefused) {
  struct Case {
    std::string_view name;
    std::string_view runner;
    int status;
    std::string_view said;  // on the screen or standard error, or said at the exit
  };
  const Case cases[] = {
      {"CRAPSUSR.DAT", "a visit", 1, "Bad file name specified"},
      {"CRAPSUSR.DAT", "--players", 1, "another hard link"},
      {"CRAPSUSR.DAT", "--remove", 1, "another hard link"},
      {"door.ERR", "a failing visit", 1, "door.ERR could not be written"},
      {"CRAPS.LOG", "a visit", 0,
       "the log CRAPS.LOG could not be written: one of the door's "
       "own files has another hard link"},
      {"CRAPS.LOG", "--players", 0, "another hard link"},
      {"MY.LOG", "--log MY.LOG --players", 0, "the log MY.LOG could not be written"},
      {"LEAGUE.KEY", "--league-export", 1,
       "cannot read LEAGUE.KEY: one of the door's own files "
       "has another hard link"},
      {"CRAPSKEY.DAT", "a keyed caller", 1, "another hard link"},
      // Replaced whole: the rename takes the link away, the other file untouched.
      {"CRAPS.SCR", "a visit", 0, ""},
      {"CRAPSUSR.RST", "--reset", 0, ""},
      // Only ever replaced whole, so read through its other name: the number is not one.
      {"LEAGUE.SEQ", "--league-export", 1, "LEAGUE.SEQ does not hold a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.runner);
    GameWorld game;
    set_up(game);
    const Outside outside(game.world.root());
    plant(game, outside, c.name, Plant::kHardLink);
    Outcome outcome{};
    if (c.runner == "a visit" || c.runner == "a failing visit") {
      if (c.runner == "a failing visit") {
        fs::remove(game.world.path("CRAPSUSR.DAT"));
        game.world.write_file("CRAPSUSR.DAT/inside", "");
      }
      game.console_answers({"Y", "", "Q", ""});
      const int status = game.play_local();
      outcome = {status, game.console_text()};
    } else if (c.runner == "a keyed caller") {
      try {
        follow_user_key(game.world.faulty_files(), "key-1", stored_name("ALICE"));
        outcome = {0, ""};
      } catch (const IoError& error) {
        outcome = {1, io_error_text(error.error_number)};
      }
    } else if (c.runner == "--remove") {
      outcome = sysop(game, {"--remove", "ALICE", "LOCAL"});
    } else if (c.runner == "--reset") {
      outcome = sysop(game, {"--reset", "LOCAL"});
    } else if (c.runner == "--log MY.LOG --players") {
      outcome = sysop(game, {"--log", "MY.LOG", "--players"});
    } else {
      outcome = sysop(game, {c.runner});
    }
    EXPECT_EQ(*read_whole_file(outside.file()), kOutsideBytes);
    EXPECT_EQ(outcome.status, c.status) << outcome.said;
    EXPECT_THAT(outcome.said + said_at_exit(game), HasSubstr(std::string(c.said)));
    const bool replaced = c.name == "CRAPS.SCR" || c.name == "CRAPSUSR.RST";
    EXPECT_EQ(fs::hard_link_count(outside.file()), replaced ? 1u : 2u);
  }
}

TEST(PlantedLinks, AStaleTemporaryIsDeletedWhereAFreshOneIsStillWritten) {
  GameWorld game;
  set_up(game);
  game.world.write_file("CRAPS.SCR.new-ansi-0123456789abcdef", "left by a killed door");
  game.world.write_file("CRAPS.SCR.new-ansi-not-a-temporary", "the sysop's");
  game.console_answers({"Y", "", "Q", ""});
  ASSERT_EQ(game.play_local(), 0);
  EXPECT_FALSE(game.world.file_exists("CRAPS.SCR.new-ansi-0123456789abcdef"));
  EXPECT_EQ(game.world.read_file("CRAPS.SCR.new-ansi-not-a-temporary"), "the sysop's");
}

}  // namespace
}  // namespace craps::testing
