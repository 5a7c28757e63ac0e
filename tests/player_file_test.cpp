/*
 * Checks how a caller's record is found, added, rewritten and cleared in the player file, mainly
 * by comparing the file's whole bytes. A test puts a file in a fake folder, calls load_player,
 * save_player or reset_month_if_due on the visit, then reads the folder back. Loading has to come
 * before saving, because it leaves the caller's name and record number in the visit. Other tests
 * cover the lock that keeps copies of the door apart and the error codes an unusable file leads
 * to.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "door/start.h"
#include "game/player_file.h"
#include "support/player_files.h"
#include "support/terminal_world.h"
#include "visit/failure.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kToday = "12-21-1990";  // the fake clock's first day
const std::string kSysop = "Sysop" + std::string(25, ' ');

// A local visit's state with the player file and both bulletins in the fake's folder.
struct Door : TerminalWorld {
  Door() : TerminalWorld({.remote = false, .name = "Sysop"}) {
    visit.caller.ansi_bulletin_path = "CRAPS.SCR";
    visit.caller.plain_bulletin_path = "CRAPS.BBS";
  }
  void players_are(std::string_view bytes) { world.write_file("CRAPSUSR.DAT", bytes); }
  std::string players() const { return file_named(world, "CRAPSUSR.DAT").value_or("(none)"); }
  bool has_players() const { return file_named(world, "CRAPSUSR.DAT").has_value(); }
  LoadResult load(std::string_view name) {
    visit.caller.caller_name = name;
    return load_player(visit);
  }
};

int failure_code_of(const IoError& error) {
  return static_cast<int>(failure_code_for(error.error_number));
}

const std::string kOther = stored_record("OTHER CALLER", "12-20-1990", " 75");
// A first visit leaves this on disk: 250 in money and the date 01-01-80 instead of today's. A
// caller who leaves without playing is therefore not taken for one who has played today.
const std::string kNewSysop = stored_record("Sysop", "01-01-80", " 250");

TEST(PlayerRecord, AShortInputLeavesTheMissingBytesNul) {
  const std::string full = stored_record("Sysop", kToday, " 480", "\x01\x02\x03\x04");
  // The lengths include nothing at all, a cut inside the name (5), a record one byte short (58)
  // and a whole one (59). The cut input is filled up with NUL bytes, not blanks, to the fixed
  // record size.
  for (const std::size_t length : {0ul, 5ul, 42ul, 58ul, 59ul}) {
    SCOPED_TRACE(length);
    std::string expected = full.substr(0, length);
    expected.resize(kPlayerRecordSize, '\0');
    EXPECT_EQ(PlayerRecord::from_bytes(std::string_view(full).substr(0, length)).bytes(), expected);
  }
}

TEST(LoadPlayer, ANewCallerIsAddedAfterTheLastWholeRecord) {
  struct Case {
    std::string_view label;
    std::optional<std::string> before;
    std::string after;
    std::uint64_t number;
  };
  const Case cases[] = {
      {"no file", std::nullopt, kNewSysop, 1},
      {"empty file", "", kNewSysop, 1},
      {"one record", kOther, kOther + kNewSysop, 2},
      // The torn bytes of a crashed write give way, so later records keep their offsets.
      {"torn tail", kOther + "HALF A REC", kOther + kNewSysop, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Door door;
    if (c.before) door.players_are(*c.before);
    // A value left over from an earlier player, so the zero expected below proves that loading
    // resets the count.
    door.visit.player.rolls_used = 7;
    EXPECT_EQ(door.load("Sysop"), LoadResult::kReady);
    EXPECT_EQ(door.players(), c.after);
    EXPECT_EQ(door.visit.caller.caller_name, kSysop);
    const CurrentPlayer& player = door.visit.player;
    EXPECT_EQ(player.record_number, c.number);
    EXPECT_EQ(player.money, 250);
    EXPECT_EQ(player.rolls_used, 0);
    EXPECT_EQ(player.record.bytes(), stored_record("Sysop", kToday, " 250"));  // date in memory
  }
}

TEST(LoadPlayer, FindsTheFirstRecordWithTheSame30Characters) {
  // Lower and upper case are different names, and of two equal names the earlier wins: "Sysop"
  // gives record 2 with 480, not the 999 in record 3.
  const std::string file = stored_record("sysop", "12-01-1990", " 10") +
                           stored_record("Sysop", "12-02-1990", " 480") +
                           stored_record("Sysop", "12-03-1990", " 999") +
                           stored_record("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "12-04-1990", " 31");
  struct Case {
    std::string_view name;
    std::uint64_t number;
    float money;
  };
  // The long name is compared by its first 30 characters and so matches record 4. "SYSOP" matches
  // none of the four and is added as record 5 with the starting 250.
  for (const Case& c :
       {Case{"Sysop", 2, 480}, Case{"sysop", 1, 10},
        Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123 and more", 4, 31}, Case{"SYSOP", 5, 250}}) {
    SCOPED_TRACE(c.name);
    Door door;
    door.players_are(file);
    EXPECT_EQ(door.load(c.name), LoadResult::kReady);
    EXPECT_EQ(door.visit.player.record_number, c.number);
    EXPECT_EQ(door.visit.player.money, c.money);
    EXPECT_EQ(door.players().substr(0, file.size()), file);
    EXPECT_EQ(door.players().size(), (c.number > 4 ? 5 : 4) * kPlayerRecordSize);
  }
}

TEST(LoadPlayer, ACallerWhoPlayedTodayMayNotPlayAgain) {
  struct Case {
    std::string_view stored_date;
    LoadResult result;
  };
  for (const Case& c :
       {Case{kToday, LoadResult::kAlreadyPlayed}, Case{"12-20-1990", LoadResult::kReady},
        Case{"12-21-1989", LoadResult::kReady}, Case{"01-01-80", LoadResult::kReady}}) {
    SCOPED_TRACE(c.stored_date);
    Door door;
    const std::string file = kOther + stored_record("Sysop", c.stored_date, " 480");
    door.players_are(file);
    EXPECT_EQ(door.load("Sysop"), c.result);
    EXPECT_EQ(door.players(), file);  // nothing is written on entering
    // The date and record number are filled in even when the answer is kAlreadyPlayed, so whoever
    // calls load_player must go by the result and not by the state of the record.
    EXPECT_EQ(field_text(door.visit.player.record.play_date), kToday);
    EXPECT_EQ(door.visit.player.record_number, 2u);
  }
}

TEST(LoadPlayer, MoneyThatIsNotANumberIsZero) {
  struct Case {
    std::string money;
    float value;
  };
  // Text that does not start with a number gives 0 and not an error, and NUL bytes after a number
  // do no harm. Strings holding NUL bytes need an explicit length, since a plain literal would end
  // at the first.
  for (const Case& c : {Case{" 250", 250}, Case{std::string(15, '\0'), 0}, Case{"junk", 0},
                        Case{std::string(" 75\0\0\0", 6), 75}, Case{" 12.5", 12.5f}, Case{"-3", -3},
                        Case{"0", 0}}) {
    SCOPED_TRACE(c.money);
    Door door;
    door.players_are(stored_record("Sysop", "12-20-1990", c.money));
    EXPECT_EQ(door.load("Sysop"), LoadResult::kReady);
    EXPECT_EQ(door.visit.player.money, c.value);
  }
}

TEST(LoadPlayer, ANameWithNulBytesIsNotTheBlankFilledName) {
  Door door;
  // The stored name has the same five letters but is filled with NUL bytes where load_player fills
  // with blanks. The 30 bytes differ, so the caller becomes record 2 and the old record stays
  // untouched.
  const std::string nul_filled = std::string("Sysop") + std::string(25, '\0');
  const std::string file = stored_record(nul_filled, "12-20-1990", " 480");
  door.players_are(file);
  EXPECT_EQ(door.load("Sysop"), LoadResult::kReady);
  EXPECT_EQ(door.visit.player.record_number, 2u);
  EXPECT_EQ(door.players(), file + kNewSysop);
}

TEST(SavePlayer, RewritesOnlyTheCallersRecordAndKeepsItsReservedBytes) {
  Door door;
  const std::string reserved("\x12\x00\xff\x7f", 4);
  const std::string last = stored_record("LAST ONE", "12-19-1990", " 5");
  door.players_are(kOther + stored_record("Sysop", "12-01-1990", " 480", reserved) + last);
  ASSERT_EQ(door.load("Sysop"), LoadResult::kReady);
  struct Case {
    std::string_view money_text;
    std::string_view stored;
  };
  // Money text is stored as given, up to 15 characters: the blank and 18 digits of the last case
  // are cut to the blank and 14 digits. The reserved bytes and the last record must survive even
  // that.
  for (const Case& c :
       {Case{" 720", " 720"}, Case{"0", "0"}, Case{" 123456789012345678", " 12345678901234"}}) {
    SCOPED_TRACE(c.money_text);
    save_player(door.visit, c.money_text);
    EXPECT_EQ(door.players(), kOther + stored_record("Sysop", kToday, c.stored, reserved) + last);
  }
}

TEST(SavePlayer, FindsTheCallerAgainInAFileAnotherCopyReplaced) {
  struct Case {
    std::string_view label;
    std::optional<std::string> replaced_by;  // what another copy left in the file
    std::string after;
  };
  const std::string saved = stored_record("Sysop", kToday, " 480");
  const Case cases[] = {
      {"caller moved", kOther + stored_record("Sysop", "01-01-80", " 250"), kOther + saved},
      {"caller gone", kOther, kOther + saved},
      {"shorter file", "", saved},
      {"file deleted", std::nullopt, saved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Door door;
    // The caller starts as record 3, a number that none of the replacement files reaches, so a
    // save that trusted it would write past the end.
    door.players_are(kOther + kOther + stored_record("Sysop", "12-01-1990", " 100"));
    ASSERT_EQ(door.load("Sysop"), LoadResult::kReady);
    ASSERT_EQ(door.visit.player.record_number, 3u);
    std::filesystem::remove(door.world.path("CRAPSUSR.DAT"));
    if (c.replaced_by) door.players_are(*c.replaced_by);
    save_player(door.visit, " 480");
    EXPECT_EQ(door.players(), c.after);
    // The caller's record is the last in each expected file, so its number equals the count of
    // records: 2, 2, 1 and 1. The visit must take over this number in place of 3.
    EXPECT_EQ(door.visit.player.record_number, c.after.size() / kPlayerRecordSize);
  }
}

TEST(SavePlayer, AFailureAtAnyStepLeavesTheFileAsItWas) {
  const std::string file = kOther + stored_record("Sysop", "12-01-1990", " 100");
  auto entered = [&](Door& door) {
    door.players_are(file);
    ASSERT_EQ(door.load("Sysop"), LoadResult::kReady);
  };
  Door clean;
  entered(clean);
  // A save without faults is counted first, and its number of file operations tells the loop below
  // how many steps to fail, one per run.
  const int before = clean.world.faulty_files().operations();
  save_player(clean.visit, " 480");
  const int steps = clean.world.faulty_files().operations() - before;
  ASSERT_GE(steps, 5);  // at least the lock, the open and the write
  for (int step = 1; step <= steps; ++step) {
    for (int error : {ENOSPC, EIO}) {
      SCOPED_TRACE(::testing::Message() << "step " << step << ", errno " << error);
      Door door;
      entered(door);
      // The steps count from this call, after the load, so step 1 is the first file operation of
      // the save itself.
      door.world.faulty_files().fail_operation(step, error);
      try {
        save_player(door.visit, " 480");
        ADD_FAILURE() << "the save went through";
      } catch (const IoError& failure) {
        EXPECT_EQ(failure.error_number, error);
      }
      EXPECT_EQ(door.players(), file);
    }
  }
}

struct ResetCase {
  std::string_view label;
  int month, day;
  std::optional<std::string> players;
  bool bulletins;
  bool reset;
};

TEST(MonthlyReset, OnlyTheFirstOfANewMonthDeletesTheThreeFiles) {
  const std::string january = stored_record("Sysop", "01-15-1990", " 480");
  const std::string february = stored_record("Sysop", "02-01-1990", " 480");
  const std::string never_saved = stored_record("Sysop", "01-01-80", " 250");
  // On 1 February a record dated 01-15-1990 lets the reset go ahead and one dated 02-01-1990 stops
  // it. The date 01-01-80 counts as not played, so it does not stop a reset on 1 January although
  // month and day agree. A missing, empty or torn file is due as well.
  const ResetCase cases[] = {
      {"first of a new month", 2, 1, january, true, true},
      {"already written this month", 2, 1, february, true, false},
      {"not the first", 2, 15, january, true, false},
      {"not the first, any record", 3, 2, never_saved, true, false},
      {"never saved, first of January", 1, 1, never_saved, true, true},
      {"never saved, first of March", 3, 1, never_saved, true, true},
      {"empty file", 3, 1, "", true, true},
      {"no file", 3, 1, std::nullopt, true, true},
      {"torn first record", 3, 1, january.substr(0, 40), true, true},
      {"no bulletins yet", 2, 1, january, false, true},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.label);
    Door door;
    door.world.set_time(1990, c.month, c.day, 10, 0, 0);
    if (c.players) door.players_are(*c.players);
    if (c.bulletins) {
      door.world.write_file("CRAPS.SCR", "ansi");
      door.world.write_file("CRAPS.BBS", "plain");
    }
    reset_month_if_due(door.visit);
    if (c.reset) {
      EXPECT_FALSE(door.has_players());
      EXPECT_FALSE(door.world.file_exists("CRAPS.SCR"));
      EXPECT_FALSE(door.world.file_exists("CRAPS.BBS"));
      // A reset deletes the player file without creating a new one; the next load does that, and
      // the caller starts again as record 1 with 250.
      ASSERT_EQ(door.load("Sysop"), LoadResult::kReady);
      EXPECT_EQ(door.players(), kNewSysop);
    } else {
      EXPECT_EQ(door.players(), c.players.value_or(""));
      EXPECT_EQ(door.world.read_file("CRAPS.SCR"), "ansi");
      EXPECT_EQ(door.world.read_file("CRAPS.BBS"), "plain");
    }
  }
}

// Visits one after another on one day, each resetting if due, entering, and playing to
// " 300" or leaving from the menu.
TEST(MonthlyReset, HappensOnceAtTheFirstVisitOfTheFirstAndKeepsEveryRecordWrittenThatDay) {
  struct Visitor {
    std::string_view name;
    bool plays;
  };
  struct Case {
    std::string_view label;
    int month, day;
    std::string before;
    // The file holds the date of the last reset. With today's date in it no second reset happens;
    // an older date, or no file, does not hold one back on the 1st.
    std::optional<std::string> mark;  // CRAPSUSR.RST
    std::vector<Visitor> visitors;
    std::string after;
    bool bulletins_kept;
  };
  const std::string ann_last_month = stored_record("ANN", "02-14-1990", " 900");
  const std::string dec_never_played = stored_record("ANN", "01-01-80", " 250");
  // Sysop leaves 01-01-80 in record 1, which by itself looks like a file due for a reset. If ANN's
  // visit reset once more, Sysop's record would be missing from the expected file.
  const std::vector<Visitor> unplayed_then_two = {{"Sysop", false}, {"ANN", true}, {"BOB", true}};
  const auto played = [](std::string_view name, std::string_view date) {
    return stored_record(name, date, " 300");
  };
  const Case cases[] = {
      {"March: the first caller leaves unplayed, two more play", 3, 1, ann_last_month, std::nullopt,
       unplayed_then_two, kNewSysop + played("ANN", "03-01-1990") + played("BOB", "03-01-1990"),
       false},
      {"January: the same", 1, 1, ann_last_month, std::nullopt, unplayed_then_two,
       kNewSysop + played("ANN", "01-01-1990") + played("BOB", "01-01-1990"), false},
      {"January: a stale file whose record 1 was never played",
       1,
       1,
       dec_never_played,
       std::nullopt,
       {{"BOB", true}},
       played("BOB", "01-01-1990"),
       false},
      {"a file from last month, reset last month",
       3,
       1,
       ann_last_month,
       "02-01-1990",
       {{"BOB", true}},
       played("BOB", "03-01-1990"),
       false},
      {"reset already today (by --reset from cron)",
       3,
       1,
       ann_last_month,
       "03-01-1990",
       {{"BOB", true}},
       ann_last_month + played("BOB", "03-01-1990"),
       true},
      {"the 2nd: last month's records stay",
       3,
       2,
       ann_last_month,
       "02-01-1990",
       {{"Sysop", false}, {"ANN", true}},
       played("ANN", "03-02-1990") + kNewSysop,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Door door;
    door.world.set_time(1990, c.month, c.day, 0, 5, 0);
    door.players_are(c.before);
    if (c.mark) door.world.write_file("CRAPSUSR.RST", *c.mark + "\n");
    door.world.write_file("CRAPS.SCR", "ansi");
    door.world.write_file("CRAPS.BBS", "plain");
    for (const Visitor& visitor : c.visitors) {
      // The order matters: the reset may delete the file that the load reads, and a save needs a
      // load that answered kReady.
      reset_month_if_due(door.visit);
      if (door.load(visitor.name) == LoadResult::kReady && visitor.plays) {
        save_player(door.visit, " 300");
      }
      door.world.advance(std::chrono::minutes(20));
    }
    EXPECT_EQ(door.players(), c.after);
    EXPECT_EQ(door.world.file_exists("CRAPS.SCR"), c.bulletins_kept);
    EXPECT_EQ(door.world.file_exists("CRAPS.BBS"), c.bulletins_kept);
  }
}

TEST(MonthlyReset, AFileThatIsThereButCannotBeDeletedIsAFailure) {
  Door door;
  door.world.set_time(1990, 2, 1, 10, 0, 0);
  door.players_are(stored_record("Sysop", "01-15-1990", " 480"));
  // A folder with a file in it takes the bulletin's name, so the name exists but deleting it
  // fails. A bulletin that is simply missing is no failure.
  door.world.write_file("CRAPS.SCR/inside", "a folder where the bulletin should be");
  door.world.write_file("CRAPS.BBS", "plain");
  try {
    reset_month_if_due(door.visit);
    ADD_FAILURE() << "the reset went through";
  } catch (const IoError& error) {
    EXPECT_EQ(failure_code_of(error), 70);
  }
  // The deletions go in a fixed order, player file, CRAPS.SCR, CRAPS.BBS, and stop at the first
  // failure; what was deleted before is not restored.
  EXPECT_FALSE(door.has_players());                       // deleted before it
  EXPECT_EQ(door.world.read_file("CRAPS.BBS"), "plain");  // not reached
}

TEST(PlayerFile, APlayerFileThatCannotBeOpenedEndsTheVisitThroughTheFailureHandler) {
  FakePlatform world;
  ScriptedRandom random;
  world.sysop_types({"Y", ""});  // the graphics question, the title screen
  // The open error has to travel through the whole door: exit status 1, a line with code 70 in
  // door.ERR and the reason on the console.
  world.write_file("CRAPSUSR.DAT/inside", "a folder where the player file should be");
  EXPECT_EQ(run_door(world, random, "LOCAL"), 1);
  EXPECT_THAT(world.read_file("door.ERR"), HasSubstr(" ERROR 70 "));
  EXPECT_THAT(world.console_output(), HasSubstr("Permission denied"));
}

TEST(PlayerFileLock, AnotherCopysLockMakesTheTaskWaitAndThenFail) {
  Door door;
  Files& files = door.world.files();
  {
    // The lock lasts as long as this object. The second one waits its 50 milliseconds in vain and
    // throws; the closing brace then frees the lock for the load below.
    PlayerFileLock held(files);
    try {
      PlayerFileLock waiting(files, std::chrono::milliseconds(50));
      ADD_FAILURE() << "a second lock was granted";
    } catch (const IoError& error) {
      EXPECT_EQ(failure_code_of(error), 70);
    }
  }
  // Entering leaves the lock free, as the caller is about to be asked things.
  door.load("Sysop");
  // With no waiting time the lock must be free at once, otherwise the constructor throws and the
  // test fails. The lock file itself stays on disk after use.
  PlayerFileLock after(files, std::chrono::milliseconds(0));
  EXPECT_TRUE(door.world.file_exists(std::string(kPlayerLockFile)));
}

}  // namespace
}  // namespace craps::testing

namespace craps::testing {
namespace {

TEST(PlayerFile, AFreshInstallationCreatesItUnderItsUpperCaseName) {
  Door door;
  reset_month_if_due(door.visit);
  door.load("Sysop");
  // The disk is asked directly because file lookups by the door ignore letter case and would
  // accept either spelling.
  EXPECT_TRUE(std::filesystem::exists(door.world.path("CRAPSUSR.DAT")));
  EXPECT_FALSE(std::filesystem::exists(door.world.path("crapsusr.dat")));
  EXPECT_EQ(door.players(), kNewSysop);
}

}  // namespace
}  // namespace craps::testing
