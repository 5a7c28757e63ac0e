// The real door on a real ext4 file system in a loop device, its blocks copied at the moment
// under test, as a power cut would leave them: right after the caller reads "YOU HAVE $",
// right after --remove and --reset report. The copy's journal is replayed and its files
// read: what the caller and the sysop were told is on the disk. The journal commits only
// every minute here, so what the door did not sync is not in the copy. Needs root, a free
// loop device and e2fsprogs; skipped with the reason elsewhere.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/pty_runner.h"

namespace craps::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr milliseconds kStep{10000};

// A shell command's exit status, its output to `output` (or nowhere).
int shell(const std::string& command, const std::string& output = "/dev/null") {
  return std::system((command + " >" + output + " 2>&1").c_str());
}

std::string record(std::string name, std::string_view date, std::string_view money) {
  name.resize(30, ' ');
  std::string bytes = name + std::string(date) + std::string(4, '\0') + std::string(money);
  bytes.resize(59, ' ');
  return bytes;
}

// An ext4 image mounted on a loop device in a folder of its own.
class Ext4Disk {
 public:
  Ext4Disk() : image_(scratch_.file("disk.img")), mount_(scratch_.file("mnt")) {}
  ~Ext4Disk() {
    if (mounted_) ::umount(mount_.c_str());
    if (!device_.empty()) shell("losetup -d " + device_);
  }

  // Why it cannot be had here, or nullopt once it is mounted.
  std::optional<std::string> set_up() {
    if (::geteuid() != 0) return "not root: a loop device needs root";
    for (const char* tool : {"mkfs.ext4", "e2fsck", "debugfs", "losetup"}) {
      if (shell(std::string("command -v ") + tool) != 0) {
        return std::string(tool) + " is not installed (e2fsprogs, util-linux)";
      }
    }
    if (shell("losetup -f") != 0) return "no free loop device (losetup -f)";
    if (shell("truncate -s 32M " + image_) != 0 || shell("mkfs.ext4 -q -F " + image_) != 0) {
      return "mkfs.ext4 failed";
    }
    const std::string attached = scratch_.file("device");
    if (shell("losetup -f --show " + image_, attached) != 0) return "losetup could not attach";
    device_ = *scratch_.read("device");
    device_.erase(device_.find_last_not_of("\n") + 1);
    fs::create_directory(mount_);
    // A journal commit a minute: only what the door syncs reaches the disk within a test.
    if (::mount(device_.c_str(), mount_.c_str(), "ext4", 0, "commit=60") != 0) {
      return "cannot mount ext4 on " + device_ + " (no privilege for mounts here?)";
    }
    mounted_ = true;
    return std::nullopt;
  }

  const std::string& folder() const { return mount_; }

  // The files of the top folder as a power cut now would leave them: the image's blocks
  // copied as they stand, the copy's journal replayed, each regular file read back.
  std::map<std::string, std::string> after_power_cut() {
    const std::string copy = scratch_.file("copy.img");
    EXPECT_EQ(shell("cp --sparse=always " + image_ + " " + copy), 0);
    // 0 or 1: clean, or the journal replayed and the copy mended.
    EXPECT_LE(WEXITSTATUS(shell("e2fsck -fy " + copy)), 1);
    const std::string listing = scratch_.file("listing");
    EXPECT_EQ(shell("debugfs -R 'ls -p /' " + copy, listing), 0);
    std::map<std::string, std::string> files;
    static const std::regex kEntry("^/\\d+/(\\d+)/\\d+/\\d+/([^/]+)/\\d*/$");
    const std::string text = scratch_.read("listing").value_or("");
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      std::smatch entry;
      if (!std::regex_match(line, entry, kEntry) || !entry[1].str().starts_with("100")) continue;
      const std::string out = scratch_.file("dumped");
      fs::remove(out);
      EXPECT_EQ(shell("debugfs -R 'dump /" + entry[2].str() + " " + out + "' " + copy), 0);
      files[entry[2].str()] = scratch_.read("dumped").value_or("");
    }
    return files;
  }

 private:
  TempFolder scratch_;
  std::string image_, mount_, device_;
  bool mounted_ = false;
};

ProgramRun door(const std::string& folder, std::vector<std::string> arguments) {
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = std::move(arguments);
  run.folder = folder;
  return run;
}

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A local visit of a new caller: one bet of 100, then Q at the bet prompt. Gives the
// amount the closing scoreboard told the caller, with the door waiting at its last ENTER.
std::optional<std::string> play_to_the_last_scoreboard(PtyProcess& craps) {
  const auto comes = [&](std::string_view text, std::size_t seen) {
    return craps.wait_until([&] { return count_of(craps.output(), text) > seen; }, kStep);
  };
  if (!comes("(Y/N)", 0)) return std::nullopt;
  craps.send("Y\r");
  if (!comes("to continue <--", 0)) return std::nullopt;
  craps.send("\r");
  if (!comes("Enter Choice:", 0)) return std::nullopt;
  craps.send("P\r");
  if (!comes(" to Quit > ", 0)) return std::nullopt;
  craps.send("100\r");
  std::size_t enters = count_of(craps.output(), "to continue <--");
  const std::size_t bets = count_of(craps.output(), " to Quit > ");
  bool quit = false;
  for (;;) {
    const auto grew = [&] {
      return count_of(craps.output(), "YOU HAVE $") > 0 ||
             count_of(craps.output(), "to continue <--") > enters ||
             (!quit && count_of(craps.output(), " to Quit > ") > bets);
    };
    if (!craps.wait_until(grew, kStep)) return std::nullopt;
    if (count_of(craps.output(), "YOU HAVE $") > 0) break;
    if (!quit && count_of(craps.output(), " to Quit > ") > bets) {
      craps.send("Q\r");
      quit = true;
      continue;
    }
    enters = count_of(craps.output(), "to continue <--");
    craps.send("\r");
  }
  // The amount follows the words, then the line's end.
  if (!craps.wait_until([&] { return count_of(craps.output(), "to continue <--") > enters; },
                        kStep)) {
    return std::nullopt;
  }
  std::smatch amount;
  static const std::regex kAmount("YOU HAVE \\$(?:\x1b\\[[0-9;]*m)*\\s*(-?[0-9.]+)");
  const std::string& output = craps.output();
  if (!std::regex_search(output, amount, kAmount)) return std::nullopt;
  return amount[1].str();
}

TEST(PowerCutOnExt4, WhatTheCallerAndTheSysopAreToldIsOnTheDisk) {
  Ext4Disk disk;
  if (const auto reason = disk.set_up()) GTEST_SKIP() << *reason;
  const std::string folder = disk.folder();
  {
    std::ofstream(folder + "/CRAPSUSR.DAT", std::ios::binary)
        << record("ALICE", "12-20-1990", " 900") + record("BOB", "12-20-1990", " 480");
  }
  ::sync();

  // A new caller's visit, cut right after the closing scoreboard is shown.
  {
    PtyProcess craps(door(folder, {"LOCAL"}));
    const std::optional<std::string> told = play_to_the_last_scoreboard(craps);
    ASSERT_TRUE(told) << craps.dump();
    const auto files = disk.after_power_cut();
    ASSERT_TRUE(files.contains("CRAPSUSR.DAT"));
    const std::string& players = files.at("CRAPSUSR.DAT");
    ASSERT_EQ(players.size(), 3 * 59u) << players;
    EXPECT_EQ(players.substr(2 * 59, 30), record("Sysop", "", "").substr(0, 30));
    EXPECT_EQ(std::string(players.substr(2 * 59 + 44, 15)).substr(1, told->size()), *told);
    for (const char* bulletin : {"CRAPS.SCR", "CRAPS.BBS"}) {
      ASSERT_TRUE(files.contains(bulletin)) << bulletin;
      EXPECT_EQ(count_of(files.at(bulletin), "\r\n"), 12u) << bulletin;
      EXPECT_THAT(files.at(bulletin), HasSubstr("Sysop"));
    }
    craps.send("\r");
    ASSERT_TRUE(craps.wait_exit(kStep));
  }

  // --remove, cut right after it reported.
  const auto status = run_headless(door(folder, {"--remove", "ALICE", "LOCAL"}), kStep);
  ASSERT_TRUE(status && status->exited && status->code == 0);
  auto files = disk.after_power_cut();
  EXPECT_THAT(files["CRAPSUSR.DAT"], Not(HasSubstr("ALICE")));
  EXPECT_EQ(files["CRAPSUSR.DAT"].size(), 2 * 59u);
  EXPECT_THAT(files["CRAPS.BBS"], AllOf(Not(HasSubstr("ALICE")), HasSubstr("BOB")));

  // --reset, cut right after it reported.
  const auto reset = run_headless(door(folder, {"--reset", "LOCAL"}), kStep);
  ASSERT_TRUE(reset && reset->exited && reset->code == 0);
  files = disk.after_power_cut();
  for (const char* gone : {"CRAPSUSR.DAT", "CRAPS.SCR", "CRAPS.BBS"}) {
    EXPECT_FALSE(files.contains(gone)) << gone << " came back";
  }
}

}  // namespace
}  // namespace craps::testing
