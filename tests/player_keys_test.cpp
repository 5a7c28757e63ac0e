// The user key that keeps a caller's record across an alias change, and its file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/sha256.h"
#include "common/text.h"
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
  void players_add(std::string_view bytes) { players_are(players_or_none() + std::string(bytes)); }
  std::string players() const { return file_named(world, "CRAPSUSR.DAT").value_or("(none)"); }
  // The name the key's record bears, and the name it was renamed from.
  std::string plays(std::string_view key, std::string_view name) {
    const KeyedRecord keyed = follow_user_key(world.faulty_files(), key, padded(name));
    std::string said(without_blanks(keyed.name));
    if (keyed.renamed_from)
      said += ", renamed from " + std::string(without_blanks(*keyed.renamed_from));
    return said;
  }

 private:
  std::string players_or_none() const { return file_named(world, "CRAPSUSR.DAT").value_or(""); }
};

const std::string kGus = stored_record("Gus", "12-20-1990", " 900");
const std::string kAl = stored_record("Al", "12-20-1990", " 75");

// The record's name in what Folder::plays says, without where it was renamed from.
std::string record_name(const std::string& said) {
  return said.substr(0, said.find(','));
}

// The name a key's record bears when its alias is another's.
std::string tagged(std::string_view alias, std::string_view key, std::size_t digits = 4) {
  return std::string(alias) + "~" + sha256_hex(key).substr(0, digits);
}

TEST(UserKey, AnAliasChangeKeepsTheRecordWhenTheNewAliasIsFree) {
  Folder folder;
  folder.players_are(kAl);
  EXPECT_EQ(folder.plays("key-1", "Gus"), "Gus");
  folder.players_add(kGus);  // the visit's new record, played since
  EXPECT_EQ(folder.plays("key-1", "Gus"), "Gus");
  EXPECT_EQ(folder.players(), kAl + kGus);
  EXPECT_EQ(folder.plays("key-1", "Augustus"), "Augustus, renamed from Gus");
  EXPECT_EQ(folder.players(), kAl + stored_record("Augustus", "12-20-1990", " 900"));
  // And back again: the key now stands for the new name.
  EXPECT_EQ(folder.plays("key-1", "Gus"), "Gus, renamed from Augustus");
  EXPECT_EQ(folder.players(), kAl + kGus);
}

// Two callers whose aliases CP437 turns into the same "??" are two keys and two records;
// each keeps their own through changes of alias, and takes the plain alias once it is free.
TEST(UserKey, TwoKeysNeverShareARecord) {
  Folder folder;
  EXPECT_EQ(folder.plays("key-1", "??"), "??");
  folder.players_add(stored_record("??", "12-20-1990", " 900"));
  EXPECT_EQ(folder.plays("key-2", "??"), tagged("??", "key-2"));
  folder.players_add(stored_record(tagged("??", "key-2"), "12-20-1990", " 250"));
  EXPECT_EQ(folder.plays("key-2", "??"), tagged("??", "key-2"));
  EXPECT_EQ(folder.plays("key-1", "??"), "??");
  EXPECT_EQ(folder.plays("key-2", "Li Na"), "Li Na, renamed from " + tagged("??", "key-2"));
  EXPECT_EQ(folder.plays("key-1", "Wang Wei"), "Wang Wei, renamed from ??");
  EXPECT_EQ(folder.plays("key-2", "??"), "??, renamed from Li Na");
  EXPECT_EQ(folder.players(), stored_record("Wang Wei", "12-20-1990", " 900") +
                                  stored_record("??", "12-20-1990", " 250"));
  // A key never seen, in other letter case, is another caller.
  EXPECT_EQ(folder.plays("KEY-1", "??"), tagged("??", "KEY-1"));
}

TEST(UserKey, ATakenNameIsMadeUniqueWithinTheRecordsWidth) {
  Folder folder;
  const std::string long_alias(30, 'W');
  // Records no key owns: a caller from another drop file, or one who typed a tagged name.
  folder.players_are(kAl + stored_record(long_alias, "12-20-1990", " 5") +
                     stored_record(tagged("Al", "key-1"), "12-20-1990", " 5"));
  const std::string before = folder.players();
  EXPECT_EQ(folder.plays("key-1", "Al"), tagged("Al", "key-1", 8));
  EXPECT_EQ(folder.plays("key-2", long_alias), tagged(std::string(25, 'W'), "key-2"));
  EXPECT_EQ(folder.players(), before);
  // A key whose record never came to be takes a free alias as it is.
  EXPECT_EQ(folder.plays("key-1", "Alfred"), "Alfred");
}

// An older door let two keys share a name: the first in the key file keeps it.
TEST(UserKey, ANameTwoKeysShareInAnOlderKeyFileIsTheFirstKeys) {
  Folder folder;
  folder.world.write_file("CRAPSKEY.DAT", sha256_hex("key-1") + " " + padded("??") + "\n" +
                                              sha256_hex("key-2") + " " + padded("??") + "\n");
  folder.players_are(stored_record("??", "12-20-1990", " 900"));
  EXPECT_EQ(folder.plays("key-2", "??"), tagged("??", "key-2"));
  EXPECT_EQ(folder.plays("key-1", "??"), "??");
  EXPECT_EQ(folder.players(), stored_record("??", "12-20-1990", " 900"));
  EXPECT_EQ(file_named(folder.world, "CRAPSKEY.DAT").value_or(""),
            sha256_hex("key-1") + " " + padded("??") + "\n" + sha256_hex("key-2") + " " +
                padded(tagged("??", "key-2")) + "\n");
}

TEST(UserKey, ARecordGoneSinceRenamesNothingAndNoPlayerFileIsMade) {
  Folder folder;
  folder.plays("key-1", "Gus");
  EXPECT_EQ(folder.plays("key-1", "Augustus"), "Augustus");
  EXPECT_FALSE(file_named(folder.world, "CRAPSUSR.DAT"));
}

TEST(UserKey, TheKeyFileHoldsNoKeyAndIsReplacedWhole) {
  Folder folder;
  folder.players_are(kAl);
  const std::string key = "6f1c2a3e-8b4d-4c71-9e0a-5d2f7b8c9a01";
  folder.plays(key, "Gus");
  folder.plays("other", "Bob");
  const std::string file = file_named(folder.world, "CRAPSKEY.DAT").value_or("");
  EXPECT_THAT(file, Not(HasSubstr(key)));
  EXPECT_THAT(file, Not(HasSubstr("6f1c2a3e")));
  EXPECT_EQ(file, sha256_hex(key) + " " + padded("Gus") + "\n" + sha256_hex("other") + " " +
                      padded("Bob") + "\n");
  EXPECT_EQ(folder_entries(folder.world),
            (std::vector<std::string>{"CRAPSKEY.DAT", "CRAPSUSR.DAT", "CRAPSUSR.LCK"}));
}

// A failure at each file operation of a play in turn, then the same play with none: the key
// file is always whole, and the caller ends with their own record under the new name.
TEST(UserKey, AFailureAtAnyStepLeavesTheOldKeyFileOrTheNewOneWhole) {
  struct Case {
    std::string_view name;
    std::string_view key, alias;  // the play a failure interrupts
    std::string players_after;
    std::string renaming;  // the key file while the record is renamed, if it is
  };
  const std::string key_1 = sha256_hex("key-1");
  const Case cases[] = {
      {"a new key", "key-2", "Al", kGus, ""},
      {"an alias change", "key-1", "Augustus", stored_record("Augustus", "12-20-1990", " 900"),
       key_1 + " " + padded("Augustus") + "\n" + key_1 + "<" + padded("Gus") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // key-1's record Gus, made by its first visit.
    const auto set_up = [](Folder& folder) {
      folder.plays("key-1", "Gus");
      folder.players_are(kGus);
    };
    std::string after;
    {
      Folder folder;
      set_up(folder);
      folder.plays(c.key, c.alias);
      after = file_named(folder.world, "CRAPSKEY.DAT").value_or("");
      EXPECT_EQ(folder.players(), c.players_after);
    }
    for (int step = 1;; ++step) {
      SCOPED_TRACE(step);
      Folder folder;
      set_up(folder);
      const std::string before = file_named(folder.world, "CRAPSKEY.DAT").value_or("");
      folder.world.faulty_files().fail_operation(step, EIO);
      try {
        folder.plays(c.key, c.alias);
      } catch (const IoError&) {
      }
      const std::string now = file_named(folder.world, "CRAPSKEY.DAT").value_or("");
      EXPECT_TRUE(now == before || now == after || (!c.renaming.empty() && now == c.renaming))
          << now;
      if (!folder.world.faulty_files().failure_happened()) {
        EXPECT_EQ(now, after);
        EXPECT_GT(step, 3);
        break;
      }
      // The visit after the failure.
      EXPECT_EQ(record_name(folder.plays(c.key, c.alias)), c.alias);
      EXPECT_EQ(folder.players(), c.players_after);
      EXPECT_EQ(file_named(folder.world, "CRAPSKEY.DAT").value_or(""), after);
    }
  }
}

// A rename the power cut short, at every operation: after the restart the caller plays their
// own record under the new name.
TEST(UserKey, APowerCutDuringARenameLosesNoRecord) {
  const std::string augustus = stored_record("Augustus", "12-20-1990", " 900");
  for (int step = 1;; ++step) {
    SCOPED_TRACE(step);
    Folder folder;
    folder.plays("key-1", "Gus");
    folder.players_are(kGus);
    FaultyFiles& files = folder.world.faulty_files();
    files.keep_durable_state();
    files.cut_power_at(step);
    try {
      folder.plays("key-1", "Augustus");
    } catch (const IoError&) {
    }
    if (!files.power_cut()) break;
    for (const bool unsynced_survive : {false, true}) {
      SCOPED_TRACE(unsynced_survive ? "unsynced writes kept" : "unsynced writes lost");
      Folder restarted;
      for (const auto& [name, bytes] : files.after_cut(unsynced_survive)) {
        restarted.world.write_file(name, bytes);
      }
      EXPECT_EQ(record_name(restarted.plays("key-1", "Augustus")), "Augustus");
      EXPECT_EQ(restarted.players(), augustus);
    }
  }
}

}  // namespace
}  // namespace craps::testing
