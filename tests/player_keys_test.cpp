// The user key that keeps a caller's record across an alias change, and its file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/sha256.h"
#include "game/player_keys.h"
#include "support/fake_platform.h"
#include "support/player_files.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Needs a name of at most 30 characters: 30 - name.size() is unsigned and would wrap to a huge
// count for a longer one.
std::string padded(std::string_view name) {
  return std::string(name) + std::string(30 - name.size(), ' ');
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // At 56 bytes the message leaves no room for the padding in its 64-byte block, so hashing needs
  // a second one.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

struct Folder {
  FakePlatform world;
  void players_are(std::string_view bytes) { world.write_file("CRAPSUSR.DAT", bytes); }
  std::string players() const { return file_named(world, "CRAPSUSR.DAT").value_or("(none)"); }
  // Stands for one visit: the key is followed with the padded name, and the key file then has that
  // name for the next call to compare with.
  KeyOutcome plays(std::string_view key, std::string_view name) {
    return follow_user_key(world.faulty_files(), key, padded(name));
  }
};

const std::string kGus = stored_record("Gus", "12-20-1990", " 900");
const std::string kAl = stored_record("Al", "12-20-1990", " 75");

TEST(UserKey, AnAliasChangeKeepsTheRecordWhenTheNewAliasIsFree) {
  Folder folder;
  folder.players_are(kAl + kGus);
  EXPECT_EQ(folder.plays("key-1", "Gus"), KeyOutcome::kSameName);
  EXPECT_EQ(folder.plays("key-1", "Gus"), KeyOutcome::kSameName);
  EXPECT_EQ(folder.players(), kAl + kGus);
  // The key was last seen with Gus, and no record is named Augustus, so Gus's record gets the new
  // name in place: same position, date and money.
  EXPECT_EQ(folder.plays("key-1", "Augustus"), KeyOutcome::kRenamed);
  EXPECT_EQ(folder.players(), kAl + stored_record("Augustus", "12-20-1990", " 900"));
  // And back again: the key now stands for the new name.
  EXPECT_EQ(folder.plays("key-1", "Gus"), KeyOutcome::kRenamed);
  EXPECT_EQ(folder.players(), kAl + kGus);
}

TEST(UserKey, ATakenAliasKeepsBothRecordsApart) {
  Folder folder;
  folder.players_are(kAl + kGus);
  folder.plays("key-1", "Gus");
  // Al's record exists, so renaming Gus would give two records one name. The player file stays as
  // it is, but the key moves on to Al.
  EXPECT_EQ(folder.plays("key-1", "Al"), KeyOutcome::kKeptApart);
  EXPECT_EQ(folder.players(), kAl + kGus);
  // The key follows the name it last played under, so leaving Al renames Al's record.
  EXPECT_EQ(folder.plays("key-1", "Alfred"), KeyOutcome::kRenamed);
  EXPECT_EQ(folder.players(), stored_record("Alfred", "12-20-1990", " 75") + kGus);
}

TEST(UserKey, TwoKeysAreTwoCallersComparedByteForByte) {
  Folder folder;
  folder.players_are(kAl + kGus);
  folder.plays("key-1", "Gus");
  folder.plays("key-2", "Al");
  // KEY-1 differs from key-1 in case alone and so is a third key. A first use has no earlier name
  // to rename from and answers kSameName; Zed needs no record for that.
  EXPECT_EQ(folder.plays("KEY-1", "Zed"), KeyOutcome::kSameName);  // a key never seen
  EXPECT_EQ(folder.plays("key-2", "Alan"), KeyOutcome::kRenamed);
  EXPECT_EQ(folder.plays("key-1", "Gustav"), KeyOutcome::kRenamed);
  EXPECT_EQ(folder.players(), stored_record("Alan", "12-20-1990", " 75") +
                                  stored_record("Gustav", "12-20-1990", " 900"));
}

TEST(UserKey, ARecordGoneSinceRenamesNothingAndNoPlayerFileIsMade) {
  Folder folder;
  folder.plays("key-1", "Gus");
  // The key remembers Gus but there is no record to rename, so the answer is kKeptApart, the same
  // as for a taken alias.
  EXPECT_EQ(folder.plays("key-1", "Augustus"), KeyOutcome::kKeptApart);
  EXPECT_FALSE(file_named(folder.world, "CRAPSUSR.DAT"));
}

TEST(UserKey, TheKeyFileHoldsNoKeyAndIsReplacedWhole) {
  Folder folder;
  folder.players_are(kGus);
  const std::string key = "6f1c2a3e-8b4d-4c71-9e0a-5d2f7b8c9a01";
  folder.plays(key, "Gus");
  folder.plays("other", "Al");
  const std::string file = file_named(folder.world, "CRAPSKEY.DAT").value_or("");
  EXPECT_THAT(file, Not(HasSubstr(key)));
  EXPECT_THAT(file, Not(HasSubstr("6f1c2a3e")));
  // A line is the 64 hex digits of the key's hash, a blank, the 30-character name and a line feed,
  // 96 bytes in all; the key seen first comes first.
  EXPECT_EQ(file, sha256_hex(key) + " " + padded("Gus") + "\n" + sha256_hex("other") + " " +
                      padded("Al") + "\n");
  EXPECT_EQ(folder_entries(folder.world),
            (std::vector<std::string>{"CRAPSKEY.DAT", "CRAPSUSR.DAT", "CRAPSUSR.LCK"}));
}

TEST(UserKey, AFailureAtAnyStepLeavesTheOldKeyFileOrTheNewOneWhole) {
  std::string after;
  {
    Folder folder;
    folder.players_are(kGus);
    folder.plays("key-1", "Gus");
    folder.plays("key-2", "Al");
    after = file_named(folder.world, "CRAPSKEY.DAT").value_or("");
  }
  // There is no count beforehand: the steps rise until one lies beyond the last file operation, so
  // no failure happens and the run is a complete one.
  for (int step = 1;; ++step) {
    SCOPED_TRACE(step);
    Folder folder;
    folder.players_are(kGus);
    folder.plays("key-1", "Gus");
    const std::string before = file_named(folder.world, "CRAPSKEY.DAT").value_or("");
    folder.world.faulty_files().fail_operation(step, EIO);
    try {
      folder.plays("key-2", "Al");
    } catch (const IoError&) {
    }
    const std::string now = file_named(folder.world, "CRAPSKEY.DAT").value_or("");
    EXPECT_TRUE(now == before || now == after) << now;
    EXPECT_EQ(folder.players(), kGus);
    if (!folder.world.faulty_files().failure_happened()) {
      EXPECT_EQ(now, after);
      EXPECT_GT(step, 3);
      break;
    }
  }
}

}  // namespace
}  // namespace craps::testing
