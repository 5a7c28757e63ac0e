// Several copies of the door at once on one player file, as on a multi-node BBS: real
// processes, real locks, one shared folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "common/number_text.h"
#include "game/player_file.h"
#include "game/scoreboard.h"
#include "support/folder_platform.h"

namespace craps::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kCopies = 8;
constexpr int kVisits = 150;
constexpr int kCallers = 40;

std::string caller_name(int id) {
  char name[32];
  std::snprintf(name, sizeof name, "CALLER %02d", id);
  return blank_padded(name, 30);
}

// Money that tells whose record it is: the caller's number in the thousands.
float money_of(int id, int copy, int visit) {
  return static_cast<float>(id * 1000 + copy * 100 + visit % 100);
}

enum ChildExit { kDone = 0, kWrongRecord = 3, kIoError = 4, kOther = 5 };

// The visits of one copy: each enters a caller, rewrites the record, and now and then
// ends the way a whole visit does, ranking and rewriting the bulletins.
// Each reset a copy saw itself make goes down `resets` as one byte.
int run_copy(const std::string& folder, int copy, LocalTime today, bool check_records, int resets) {
  try {
    FolderPlatform platform(folder, today);
    SeededRandom random;
    Visit visit(platform, random);
    visit.caller.local_mode = 1;
    visit.caller.ansi_bulletin_path = "CRAPS.SCR";
    visit.caller.plain_bulletin_path = "CRAPS.BBS";
    for (int v = 0; v < kVisits; ++v) {
      const int id = (copy * 7 + v * 3) % kCallers;
      visit.caller.caller_name = caller_name(id).substr(0, 9);
      visit.player = {};
      const int removals = platform.counted_files().removals();
      reset_month_if_due(visit);
      if (platform.counted_files().removals() > removals) {
        if (write(resets, "r", 1) != 1) return kOther;
      }
      load_player(visit);
      if (check_records) {
        PlayerFileLock lock(platform.files());
        File players(platform.files(), kPlayerFileForReading, FileMode::kReadWrite);
        const PlayerRecord found = read_player(players, visit.player.record_number);
        if (field_text(found.name) != caller_name(id)) return kWrongRecord;
      }
      save_player(visit, format_number(money_of(id, copy, v)));
      if (v % 10 == copy % 10) publish_scoreboard(visit);
    }
    return kDone;
  } catch (const IoError& error) {
    std::fprintf(stderr, "copy %d: IoError %d\n", copy, error.error_number);
    return kIoError;
  } catch (...) {
    return kOther;
  }
}

class ManyCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device device;
    folder_ = fs::temp_directory_path() / ("craps-copies-" + std::to_string(device()));
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Starts every copy at once and waits for all of them; gives the resets they made.
  // Copy c's clock shows days[c % days.size()].
  int run_copies(const std::vector<LocalTime>& days, bool check_records) {
    int resets[2], gate[2];
    EXPECT_EQ(pipe(resets), 0);
    EXPECT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
      const pid_t child = fork();
      EXPECT_GE(child, 0);
      if (child == 0) {
        close(resets[0]);
        close(gate[1]);
        char ignored;
        if (read(gate[0], &ignored, 1) != 0) _exit(kOther);  // the gate opens for all at once
        const LocalTime today = days[static_cast<std::size_t>(copy) % days.size()];
        _exit(run_copy(folder_.string(), copy, today, check_records, resets[1]));
      }
      children.push_back(child);
    }
    close(resets[1]);
    close(gate[0]);
    close(gate[1]);
    for (const pid_t child : children) {
      int status = 0;
      EXPECT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), kDone);
    }
    int count = 0;
    char byte;
    while (read(resets[0], &byte, 1) == 1) ++count;
    close(resets[0]);
    return count;
  }

  // The file's bytes, its name matched regardless of letter case as the door matches it.
  std::string contents(std::string_view name) const {
    fs::path path = folder_ / name;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      std::string found = entry.path().filename().string();
      for (char& c : found) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (found == name) path = entry.path();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every record whole and the caller's own, each caller at most once; gives the callers.
  std::map<std::string, int> check_player_file(const std::set<std::string_view>& days) {
    const std::string file = contents(kPlayerFileForWriting);
    EXPECT_EQ(file.size() % kPlayerRecordSize, 0u);
    std::map<std::string, int> seen;
    for (std::size_t at = 0; at + kPlayerRecordSize <= file.size(); at += kPlayerRecordSize) {
      const PlayerRecord record = PlayerRecord::from_bytes(file.substr(at, kPlayerRecordSize));
      const std::string name(field_text(record.name));
      SCOPED_TRACE(name);
      ++seen[name];
      int id = -1;
      EXPECT_EQ(std::sscanf(name.c_str(), "CALLER %d", &id), 1);
      EXPECT_EQ(name, caller_name(id));
      EXPECT_EQ(field_text(record.reserved), std::string_view("\0\0\0\0", 4));
      const std::string_view date = field_text(record.play_date);
      EXPECT_TRUE(days.contains(date) || date == "01-01-80  ") << date;
      // A record rewritten by another caller's visit would hold that caller's money.
      if (days.contains(date)) {
        EXPECT_EQ(static_cast<int>(parse_number(field_text(record.money_text))) / 1000, id);
      }
    }
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    return seen;
  }

  void check_bulletins() {
    for (const std::string_view name : {"CRAPS.SCR", "CRAPS.BBS"}) {
      if (!fs::exists(folder_ / name)) continue;  // deleted by the last reset
      const std::string bulletin = contents(name);
      std::size_t lines = 0;
      for (std::size_t at = bulletin.find("\r\n"); at != std::string::npos;
           at = bulletin.find("\r\n", at + 2)) {
        ++lines;
      }
      EXPECT_EQ(lines, 12u) << name;
      EXPECT_EQ(bulletin.substr(bulletin.size() - 3), " \r\n") << name;
    }
    for (const auto& entry : fs::directory_iterator(folder_)) {
      EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << "left beside a bulletin";
    }
  }

  fs::path folder_;
};

TEST_F(ManyCopies, EveryCallerIsFoundExactlyOnceAndNoRecordIsOverwritten) {
  EXPECT_EQ(run_copies({LocalTime{.year = 1990, .month = 12, .day = 21}}, true), 0);
  const auto callers = check_player_file({"12-21-1990"});
  EXPECT_EQ(callers.size(), static_cast<std::size_t>(kCallers));
  check_bulletins();
}

TEST_F(ManyCopies, MonthlyResetsAmidOtherCopiesLeaveNoDuplicateAndNoForeignRecord) {
  // Half the copies' clocks show the 1st of February, half the 1st of March: each finds
  // record 1 written in the other month, so they delete the file under each other again
  // and again.
  const int resets = run_copies({LocalTime{.year = 1990, .month = 2, .day = 1},
                                 LocalTime{.year = 1990, .month = 3, .day = 1}},
                                false);
  EXPECT_GT(resets, 0);
  check_player_file({"02-01-1990", "03-01-1990"});
  check_bulletins();
}

}  // namespace
}  // namespace craps::testing
