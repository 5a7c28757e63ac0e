// The sysop's commands on a real folder: the listing's rows as the scoreboard ranks them,
// taking a player off, the reset now, and bad input that must change nothing.
#include "sysop/commands.h"
#include "sysop/player_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "common/cp437.h"
#include "common/text.h"
#include "game/player_file.h"
#include "game/scoreboard.h"
#include "platform/posix_platform.h"
#include "support/door_files.h"
#include "support/folder_platform.h"
#include "support/game_world.h"
#include "support/pty_runner.h"

namespace craps::testing {
namespace {

// The positions of all records, given their amounts in record order, in the order the
// scoreboard ranks them.
std::vector<std::size_t> scoreboard_order(std::span<const float> amounts) {
  // Sorts record indices, not the amounts, so the caller can still tell whose amount each one is.
  // Amounts 250, 480, 480 start as 0, 1, 2 and come out as 1, 2, 0.
  std::vector<std::size_t> order(amounts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort must be stable: where neither amount ranks above the other, the lower record index
  // has to stay first, as in the listing. A plain sort could swap equal players and make the
  // expected rows depend on the library.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return ranks_above(amounts[a], amounts[b]);
  });
  return order;
}

using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
  int status;
  std::string out, err;
};

// Takes the words through the real parser and a platform rooted at the test's folder, then keeps
// both streams apart so that a test can tell a report from a complaint. The folder must outlive
// the call; the outcome holds copies.
Outcome run(const TempFolder& folder, std::vector<std::string_view> words) {
  const std::vector<CommandSyntax> syntax = sysop_command_syntax();
  const CommandLine line = parse_command_line(words, syntax);
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. The
  // parser's own message is shown if the words are no command.
  EXPECT_EQ(line.action, CommandLine::Action::kCommand) << line.mistake;
  const auto platform = make_posix_platform({.root = folder.path(), .console = false});
  std::ostringstream out, err;
  const int status = run_sysop_command(line, *platform, out, err);
  return {status, out.str(), err.str()};
}

// Every file of the folder with its bytes, to tell that nothing changed.
// The folder's entries but the log, which records every command, also one that fails.
std::vector<std::string> game_entries(const TempFolder& folder) {
  std::vector<std::string> names = folder.entries();
  std::erase(names, "CRAPS.LOG");
  return names;
}

// Maps name to bytes, so comparing two snapshots catches a file added, removed or altered. A
// listed name that cannot be read has no value to take, so the folder must not change during the
// call.
std::map<std::string, std::string> snapshot(const TempFolder& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : game_entries(folder)) files[name] = *folder.read(name);
  return files;
}

// Joins without separators, because the player file tells records apart by their length of 59
// bytes. The place in the list is the record number, counted from 1.
std::string records(std::initializer_list<std::string> each) {
  std::string all;
  for (const std::string& record : each) all += record;
  return all;
}

// In the file's order the amounts are 250, 480, 0, so a listing that forgot to rank would show ANN
// before BOB. The blank before an amount belongs to the stored text and is absent from the
// listing.
const std::string kAnn = player_record("ANN", kToday, " 250");
const std::string kBob = player_record("BOB", "12-20-1990", " 480");
const std::string kCy = player_record("CY", kToday, "0");

TEST(ListPlayers, RowsInTheScoreboardsOrderWithWhatIsWrongSaid) {
  struct Case {
    std::string_view name;
    std::optional<std::string> file;  // nullopt: no player file at all
    std::string tsv;
  };
  // Text that is no number ranks as 0: EVE's "lots" ties with CY, follows her by record order and
  // still stands above FAY's -5. The NUL file holds 2 * 59 + 7 bytes, which gives two whole
  // records and a torn one of 7.
  const Case cases[] = {
      {"no player file", std::nullopt, ""},
      {"an empty player file", "", ""},
      {"richest first, equal amounts in record order, no number as 0",
       records({kAnn, kBob, kCy, player_record("DEE", kToday, " 480"),
                player_record("EVE", kToday, "lots"), player_record("FAY", kToday, "-5")}),
       "1\tBOB\t480\t12-20-1990\n"
       "2\tDEE\t480\t12-21-1990\n"
       "3\tANN\t250\t12-21-1990\n"
       "4\tCY\t0\t12-21-1990\n"
       "5\tEVE\tnot a number\t12-21-1990\n"
       "6\tFAY\t-5\t12-21-1990\n"},
      {"a torn last record", kAnn + "HALF A RECORD",
       "1\tANN\t250\t12-21-1990\n"
       "torn\tHALF A RECORD\t\t\n"},
      {"control bytes as blanks, code page 437 as UTF-8",
       player_record("EVIL\x1b[2J\r\n\x81", kToday, " 9\t9"),
       "1\tEVIL [2J  \xc3\xbc\t9 9\t12-21-1990\n"},
      {"a file of NUL bytes", std::string(2 * 59 + 7, '\0'),
       "1\t\tnot a number\t\n"
       "2\t\tnot a number\t\n"
       "torn\t\t\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // An empty string still creates a file of no bytes, while nullopt leaves the folder bare; the
    // listing must be empty for both. The lower-case name also checks that the file is found
    // whatever its case.
    if (c.file) folder.write("crapsusr.dat", *c.file);
    const auto before = snapshot(folder);
    const Outcome listed = run(folder, {"--players", "--tsv"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, c.tsv);
    if (c.file) {
      // Compares the player file alone, so other files beside it do not matter here. If the
      // listing had removed it, at() would throw and fail the test.
      EXPECT_EQ(snapshot(folder).at("crapsusr.dat"), before.at("crapsusr.dat"));
    } else {
      EXPECT_TRUE(game_entries(folder).empty());  // nothing created
    }

    // The places with money are the bulletins' top five, in the same order.
    const auto files = make_posix_files(folder.path());
    // Ranks the same file by the scoreboard's own path, so the rows are checked against a second
    // result as well as the fixed text.
    const TopFive top = rank_players(*files);
    std::istringstream rows(listed.out);
    for (const ScoreSlot& slot : top) {
      // "Computer" stands in the places no player has earned. Those have no row to match in the
      // listing, so the comparison ends at the first one.
      if (slot.player_name == "Computer") break;
      std::string place, name;
      std::getline(rows, place, '\t');
      std::getline(rows, name, '\t');
      // The name is the second column; this drops money and date up to the line end, so the next
      // turn starts at a new place number.
      rows.ignore(1000, '\n');
      std::string expected;
      // Brings the scoreboard's raw name into the listing's form: outer blanks off, controls to
      // blanks, then each code page 437 byte to UTF-8. Byte 81 hex becomes the two bytes c3 bc.
      for (const char c : controls_as_blanks(std::string(without_blanks(slot.player_name)))) {
        // Without the cast, a byte above 127 would be negative where char is signed and would not
        // select its glyph.
        expected += cp437::glyph_utf8(static_cast<unsigned char>(c));
      }
      EXPECT_EQ(name, expected);
    }
  }
}

TEST(ListPlayers, APlainTableForPeople) {
  TempFolder folder;
  folder.write("CRAPSUSR.DAT", records({kAnn, kBob}) + "TORN");
  const Outcome listed = run(folder, {"--players"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out,
            "Place  Name                                      Money  Last play\n"
            "    1  BOB                                         480  12-20-1990\n"
            "    2  ANN                                         250  12-21-1990\n"
            " torn  TORN                            (torn: 4 of 59 bytes)\n");
  // The temporary folder lives until the end of the whole expression, so it still exists while the
  // command runs.
  EXPECT_EQ(run(TempFolder(), {"--players"}).out, "No players.\n");
}

// A listing read in parts, however small, is the listing read whole: equal amounts across
// a part's edge keep record order, nobody comes twice, the torn tail comes last.
TEST(ListPlayers, ReadInPartsItIsTheSameListing) {
  TempFolder folder;
  std::string file;
  std::vector<float> amounts;
  // A fixed start value makes the amounts the same on each run, so a failure can be repeated. The
  // unsigned product wraps by definition.
  unsigned state = 7;
  for (int n = 1; n <= 60; ++n) {
    state = state * 1103515245u + 12345u;
    // The high bits modulo 9 give 0 to 8, so amounts run from 0 to 800 in hundreds. The first
    // state has high bits 52332, which leave 6, so P1 gets 600. Sixty players over nine amounts
    // must tie often.
    const int amount = static_cast<int>(state >> 16) % 9 * 100;  // many equal amounts
    file += player_record("P" + std::to_string(n), kToday, " " + std::to_string(amount));
    amounts.push_back(static_cast<float>(amount));
  }
  folder.write("CRAPSUSR.DAT", file + "TORN");
  std::string expected;
  int place = 0;
  for (const std::size_t index : scoreboard_order(amounts)) {
    // Names count from 1 and indices from 0, hence the + 1. The place is raised before it is
    // written, so it starts at 1 too.
    expected += std::to_string(++place) + "\tP" + std::to_string(index + 1) + "\t" +
                std::to_string(static_cast<int>(amounts[index])) + "\t" + std::string(kToday) +
                "\n";
  }
  expected += "torn\tTORN\t\t\n";
  const auto files = make_posix_files(folder.path());
  // 1 puts an edge between every two records, 7 leaves a last part of 4 after eight full ones, 59
  // to 61 lie around the record count of 60, and 16384 takes everything at once.
  for (const std::size_t part : {1, 2, 7, 59, 60, 61, 16384}) {
    SCOPED_TRACE(part);
    std::ostringstream out;
    write_player_listing(*files, out, true, part);
    EXPECT_EQ(out.str(), expected);
  }
}

// Real files that run `before` as the listing takes the lock for its nth part.
class BetweenParts final : public Files {
 public:
  // Keeps a reference to the real files, which must outlive this object. Apart from lock, each
  // call of the interface is passed straight on, so the listing works on the folder itself.
  BetweenParts(Files& real, int part, std::function<void()> before)
      : real_(real), part_(part), before_(std::move(before)) {}
  int open(std::string_view path, FileMode mode) override { return real_.open(path, mode); }
  std::size_t read_at(int handle, std::uint64_t offset, std::span<char> into) override {
    return real_.read_at(handle, offset, into);
  }
  void write_at(int handle, std::uint64_t offset, std::string_view bytes) override {
    real_.write_at(handle, offset, bytes);
  }
  void append(int handle, std::string_view bytes) override { real_.append(handle, bytes); }
  std::uint64_t size(int handle) override { return real_.size(handle); }
  void sync(int handle) override { real_.sync(handle); }
  void truncate(int handle, std::uint64_t size) override { real_.truncate(handle, size); }
  void close(int handle) noexcept override { real_.close(handle); }
  void lock(int handle, std::chrono::milliseconds wait) override {
    // Counts before comparing, so part 2 means the second lock, and the equality lets the callback
    // run once. It runs before the real lock is asked for, which leaves the lock free for the
    // callback to take itself.
    if (++locks_ == part_) before_();
    real_.lock(handle, wait);
  }
  bool exists(std::string_view path) override { return real_.exists(path); }
  void remove(std::string_view path) override { real_.remove(path); }
  void rename(std::string_view from, std::string_view to) override { real_.rename(from, to); }
  std::string unguessable_name() override { return real_.unguessable_name(); }
  int open_scratch(std::string_view beside) override { return real_.open_scratch(beside); }
  int locks() const { return locks_; }

 private:
  Files& real_;
  int part_, locks_ = 0;
  std::function<void()> before_;
};

// Records saved and added while the listing is between two parts, as visits save them: one
// already read is listed as it stood, one not yet read as it stands, the new one too, and
// nobody twice.
TEST(ListPlayers, ARecordSavedBetweenTwoPartsIsListedOnce) {
  const auto record = [](int n, int amount) {
    return player_record("P" + std::to_string(n), kToday, " " + std::to_string(amount));
  };
  for (const std::size_t part : {1, 2, 3}) {
    SCOPED_TRACE(part);
    TempFolder folder;
    std::string file;
    for (int n = 1; n <= 6; ++n) file += record(n, n * 100);
    folder.write("CRAPSUSR.DAT", file);
    const auto real = make_posix_files(folder.path());
    // The callback works on the real files, not on this wrapper, so its own lock is not counted
    // and cannot set it off again.
    BetweenParts files(*real, 2, [&] {
      PlayerFileLock lock(*real);
      // Declared after the lock, so it is destroyed first: the file is closed while the lock is
      // still held.
      File players(*real, kPlayerFileForWriting, FileMode::kReadWrite);
      // Record 1 was read in the first part for each part size tried, record 5 in none of them,
      // and 7 is one past the six records, so it makes the file longer.
      write_player(players, 1, PlayerRecord::from_bytes(record(1, 900)));
      write_player(players, 5, PlayerRecord::from_bytes(record(5, 50)));
      write_player(players, 7, PlayerRecord::from_bytes(record(7, 700)));
    });
    std::ostringstream out;
    write_player_listing(files, out, true, part);
    // Fewer than two locks would mean the callback never ran; this names that cause before the
    // rows are compared.
    EXPECT_GE(files.locks(), 2);
    // P1 stays at 100 although the file now says 900, which would have put it first. P5 shows its
    // new 50 and drops to the end, and P7 is found although it was not there when the listing
    // began.
    EXPECT_EQ(out.str(), "1\tP7\t700\t" + std::string(kToday) + "\n2\tP6\t600\t" +
                             std::string(kToday) + "\n3\tP4\t400\t" + std::string(kToday) +
                             "\n4\tP3\t300\t" + std::string(kToday) + "\n5\tP2\t200\t" +
                             std::string(kToday) + "\n6\tP1\t100\t" + std::string(kToday) +
                             "\n7\tP5\t50\t" + std::string(kToday) + "\n");
  }
}

TEST(RemovePlayer, TakesTheRecordOutAndWritesTheBulletinsFromTheRest) {
  TempFolder folder;
  folder.write("DOOR.CFG", door_config("DOOR.SYS", "DOOR.SYS"));
  folder.write("crapsusr.dat", records({kAnn, kBob, kCy}) + "TORN");
  const Outcome removed = run(folder, {"--remove", "BOB", "DOOR.CFG"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_THAT(removed.out, HasSubstr("Removed 'BOB'"));
  // The others keep their bytes and order; the torn tail stays for the next visit to take.
  EXPECT_EQ(folder.read_any_case("CRAPSUSR.DAT"), records({kAnn, kCy}) + "TORN");
  // The exact count also shows that no working file is left behind from putting the new ones in
  // place.
  EXPECT_EQ(game_entries(folder).size(), 5u);  // DOOR.CFG, the player file, its lock, 2 bulletins
  for (const char* bulletin : {"CRAPS.SCR", "CRAPS.BBS"}) {
    SCOPED_TRACE(bulletin);
    // A missing bulletin reads as empty text and fails at ANN below, instead of taking a value
    // that is not there.
    const std::string text = folder.read(bulletin).value_or("");
    EXPECT_THAT(text, HasSubstr("ANN"));
    EXPECT_THAT(text, Not(HasSubstr("BOB")));
  }
}

TEST(RemovePlayer, MatchesTheNameAsAVisitMatchesItsCaller) {
  // Thirty characters fill the whole width that is matched. The longer spelling has 35, so its
  // last five are ignored and the report must say so; the exact one needs no such notice.
  const std::string long_name(30, 'L');
  struct Case {
    std::string given;
    std::string_view told;
  };
  for (const auto& [given, told] : {
           Case{long_name + "EXTRA", "matched on the first 30 characters"},
           Case{long_name, "Removed"},
       }) {
    SCOPED_TRACE(given);
    TempFolder folder;
    // Records on both sides of the one removed show that the first stays put and the last moves up
    // from 3 to 2 with its bytes intact.
    folder.write("CRAPSUSR.DAT", records({kAnn, player_record(long_name, kToday, " 7"), kAnn}));
    const Outcome removed = run(folder, {"--remove", given, "LOCAL"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_THAT(removed.out, HasSubstr(told));
    EXPECT_EQ(folder.read("CRAPSUSR.DAT"), records({kAnn, kAnn}));
    EXPECT_TRUE(folder.read("CRAPS.SCR") && folder.read("CRAPS.BBS"));
  }
}

TEST(RemovePlayer, VisitsUnderWayKeepTheirRecordsAndTheRemovedCallerGetsANewOne) {
  TempFolder folder;
  // The fixed date makes both saves carry kToday, so the final records can be compared byte for
  // byte.
  FolderPlatform platform(folder.path(), LocalTime{.year = 1990, .month = 12, .day = 21});
  SeededRandom random;
  // Two callers in play: ANN yesterday's record 1, BOB record 2.
  Visit ann(platform, random), bob(platform, random);
  ann.caller.caller_name = "ANN";
  bob.caller.caller_name = "BOB";
  folder.write("CRAPSUSR.DAT", records({player_record("ANN", "12-20-1990", " 250"), kBob}));
  // Both visits load before the removal, so each has found its record at the old place. Loading
  // afterwards would not test a record that moves during play.
  ASSERT_EQ(load_player(ann), LoadResult::kReady);
  ASSERT_EQ(load_player(bob), LoadResult::kReady);
  ASSERT_EQ(run(folder, {"--remove", "ANN", "LOCAL"}).status, 0);
  // A save to the old place 2 would leave the 480 record standing and add a second BOB.
  save_player(bob, " 500");  // BOB's record moved to 1
  // The old place 1 is BOB's by now, so a save there would overwrite him. ANN is added after him,
  // hence the order expected below.
  save_player(ann, " 300");  // ANN's is gone: she is added again, as after a reset
  EXPECT_EQ(folder.read("CRAPSUSR.DAT"),
            records({player_record("BOB", kToday, " 500"), player_record("ANN", kToday, " 300")}));
}

// The sysop often runs the commands as root, while the BBS's doors run as a user of their
// own: the files put in place must stay that user's, or every visit after fails.
TEST(RemovePlayer, TheFilesPutInPlaceKeepTheOldOnesOwnerAndPermissions) {
  TempFolder folder;
  folder.write("CRAPSUSR.DAT", records({kAnn, kBob}));
  folder.write("CRAPS.SCR", "old");
  folder.write("CRAPS.BBS", "old");
  // Changing a file's owner takes root, so ownership is checked in such a run and permissions in
  // every run.
  const bool root = ::geteuid() == 0;
  const std::string names[] = {"CRAPSUSR.DAT", "CRAPS.SCR", "CRAPS.BBS"};
  for (const std::string& name : names) {
    const std::string path = folder.path() + "/" + name;
    // A file simply made anew under the common umask 022 would get 0644, so 0660 shows that the
    // old mode was carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);  // nobody
    }
  }
  ASSERT_EQ(run(folder, {"--remove", "BOB", "LOCAL"}).status, 0);
  // Shows that the player file really was rewritten; otherwise its old mode would prove nothing.
  EXPECT_EQ(folder.read("CRAPSUSR.DAT"), kAnn);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() + "/" + name).c_str(), &info), 0);
    // The mode also holds the file type, which the mask takes off before comparing.
    EXPECT_EQ(info.st_mode & 0777, 0660u);
    if (root) {
      EXPECT_EQ(std::pair(info.st_uid, info.st_gid), std::pair(65534u, 65534u));
    }
  }
}

TEST(SysopCommands, BadInputIsToldAndChangesNothing) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> words;
    std::optional<std::string> players;
    std::string_view config;
    std::string_view told;
  };
  const std::string file = records({kAnn, kBob});
  const Case cases[] = {
      {"a name that is not there", {"--remove", "bob", "LOCAL"}, file, "", "no player named 'bob'"},
      {"a name with control bytes",
       {"--remove", "B\x1b[2JOB", "LOCAL"},
       file,
       "",
       "no player named 'B [2JOB'"},
      {"no player file", {"--remove", "BOB", "LOCAL"}, std::nullopt, "", "no player named"},
      {"a missing configuration file",
       {"--remove", "BOB", "NODE9.CFG"},
       file,
       "",
       "cannot read the configuration file 'NODE9.CFG': No such file"},
      {"a short configuration file",
       {"--remove", "BOB", "DOOR.CFG"},
       file,
       "A\r\nB\r\nC\r\n",
       "has fewer than the 8 lines"},
      {"a configuration without bulletin names",
       {"--reset", "DOOR.CFG"},
       file,
       "A\r\n\r\n\r\nD\r\nE\r\n\r\n\r\nNO\r\n",
       "names no bulletin file"},
      {"bulletins in a folder that is not there",
       {"--remove", "BOB", "DOOR.CFG"},
       file,
       "A\r\n\r\n\r\nD\r\nE\r\nnowhere/CRAPS.BBS\r\nnowhere/CRAPS.SCR\r\nNO\r\n",
       "No such file or directory; nothing changed"},
      {"a short configuration for the reset",
       {"--reset", "DOOR.CFG"},
       file,
       "A\r\n",
       "has fewer than the 8 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.players) {
      folder.write("CRAPSUSR.DAT", *c.players);
      // With the lock file already there, taking the lock adds no entry and the snapshots can be
      // equal. The case without a player file has none, so there the command must not leave one
      // either.
      folder.write("CRAPSUSR.LCK", "");  // as every visit leaves it
    }
    // An empty text means no DOOR.CFG at all, for the cases that name LOCAL or another file.
    if (!c.config.empty()) folder.write("DOOR.CFG", c.config);
    const auto before = snapshot(folder);
    const Outcome outcome = run(folder, c.words);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.err, HasSubstr(c.told));
    // The name comes back in the message, so its escape byte must be a blank by then, or it would
    // act on the sysop's terminal.
    EXPECT_THAT(outcome.err, Not(HasSubstr("\x1b")));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(snapshot(folder), before);
  }
}

TEST(ResetNow, DeletesThePlayerFileAndBothBulletinsUnderTheLock) {
  TempFolder folder;
  folder.write("DOOR.CFG", door_config("DOOR.SYS", "DOOR.SYS"));
  // Stored in lower case but reported in upper case: the reset has to find the file whatever its
  // case.
  folder.write("crapsusr.dat", kAnn);
  folder.write("CRAPS.SCR", "ansi");
  folder.write("CRAPS.BBS", "plain");
  const Outcome reset = run(folder, {"--reset", "DOOR.CFG"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.out,
            "Deleted 'CRAPSUSR.DAT', 'CRAPS.SCR' and 'CRAPS.BBS'. The next visit starts a new "
            "month's scoreboard.\n");
  // The date of the reset, so that the first visit of a 1st after a reset from cron that
  // day deletes nothing more.
  EXPECT_EQ(game_entries(folder),
            (std::vector<std::string>{"CRAPSUSR.LCK", "CRAPSUSR.RST", "DOOR.CFG"}));
  // The command runs on the real platform, so the date is that of the test run, not 1990. The
  // pattern must match the whole text, a single line with its line end.
  EXPECT_THAT(folder.read("CRAPSUSR.RST").value_or(""),
              ::testing::MatchesRegex("[01][0-9]-[0-3][0-9]-20[0-9][0-9]\n"));
  // A second reset finds neither player file nor bulletins and says so; the lock and the date file
  // do not count as something to delete.
  EXPECT_THAT(run(folder, {"--reset", "LOCAL"}).out, HasSubstr("Nothing to delete"));
}

// The page shows the empty month without making the player file the report says is gone.
TEST(ResetNow, WithAPageWritesTheEmptyScoreboardAndLeavesNoPlayerFile) {
  struct Case {
    std::string_view name;
    bool full;
    std::string_view said;
  };
  for (const Case& c : {Case{"an empty folder", false, "Nothing to delete"},
                        Case{"a full folder", true, "Deleted 'CRAPSUSR.DAT', 'CRAPS.SCR'"}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.write("DOOR.CFG", door_config("DOOR.SYS", "DOOR.SYS"));
    if (c.full) {
      // RICHARD would lead a page made from the old records, so his absence shows that the page
      // was written after the deletion.
      folder.write("crapsusr.dat", records({kAnn, player_record("RICHARD", kToday, " 9000")}));
      folder.write("CRAPS.SCR", "ansi");
      folder.write("CRAPS.BBS", "plain");
    }
    const Outcome reset = run(folder, {"--html", "scores.html", "--reset", "DOOR.CFG"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_THAT(reset.out, HasSubstr(c.said));
    EXPECT_THAT(reset.out, HasSubstr("Wrote the page 'scores.html'."));
    // This read takes the name as spelled, so both spellings are tried: neither the old file nor a
    // new one may be there.
    EXPECT_FALSE(folder.read("CRAPSUSR.DAT"));
    EXPECT_FALSE(folder.read("crapsusr.dat"));
    const std::string page = folder.read("scores.html").value_or("");
    EXPECT_THAT(page, HasSubstr("<td class=\"craps-name\">Computer</td>"));
    EXPECT_THAT(page, Not(HasSubstr("RICHARD")));
  }
}

TEST(SysopCommands, EachCommandLeavesALineInTheLogWithItsResult) {
  TempFolder folder;
  folder.write("DOOR.CFG", door_config("DOOR.SYS", "DOOR.SYS"));
  folder.write("crapsusr.dat", records({kAnn, kBob}));
  EXPECT_EQ(run(folder, {"--players"}).status, 0);
  EXPECT_EQ(run(folder, {"--remove", "BOB\x1b[2J", "DOOR.CFG"}).status, 1);
  EXPECT_EQ(run(folder, {"--remove", "BOB", "DOOR.CFG"}).status, 0);
  // This command succeeds too but must leave no line, which is why three events are expected from
  // four commands.
  EXPECT_EQ(run(folder, {"--no-log", "--reset", "DOOR.CFG"}).status, 0);
  std::vector<std::string> events;
  std::istringstream log(folder.read("CRAPS.LOG").value_or(""));
  for (std::string line; std::getline(log, line);) {
    static const std::regex kStamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[sysop\\] ");
    std::smatch stamp;
    // Checks the stamp at the start of the line; what follows it is the event. ASSERT stops at a
    // line without a stamp, as the rest would mean nothing.
    ASSERT_TRUE(std::regex_search(line, stamp, kStamp)) << line;
    // The suffix points into the line, so it is copied to a string before the next line overwrites
    // it.
    events.push_back(stamp.suffix());
  }
  // Count and order must match exactly. A report of several lines is joined with " / ", and the
  // escape byte in the name is a blank, so each command stays on one line.
  EXPECT_THAT(events,
              ::testing::ElementsAre(
                  "--players status=0: listed",
                  "--remove BOB [2J DOOR.CFG status=1: no player named 'BOB [2J' in the player "
                  "file; nothing changed",
                  "--remove BOB DOOR.CFG status=0: Removed 'BOB' from the player file. / Wrote "
                  "'CRAPS.SCR' and 'CRAPS.BBS' afresh from the players that remain."));
}

}  // namespace
}  // namespace craps::testing
