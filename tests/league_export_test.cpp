// This BBS's board as --league-export writes it, and the key pair that signs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/league_folder.h"
#include "support/player_files.h"

namespace craps::testing {
namespace {

using namespace league_fixture;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The message's text lines, split at CR, without the NUL.
std::vector<std::string> text_lines(const std::string& message) {
  // The fixed-size header is skipped and the closing NUL is checked and dropped, so that it does
  // not hang on the last line.
  std::vector<std::string> lines;
  std::string_view text = std::string_view(message).substr(kMessageHeaderSize);
  EXPECT_TRUE(text.ends_with('\0'));
  text.remove_suffix(1);
  // A last line without a CR runs to the end, as substr() cuts an overlong count to what is there.
  // A CR at the very end adds no empty line: "a\rb\r" gives "a" and "b".
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\r', at);
    lines.emplace_back(text.substr(at, end - at));
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(LeagueExport, WritesTheWholeBoardAsTheAreasNextLocalUnsentMessage) {
  LeagueFolder bbs;
  // Seven players are stored and five go out, ordered by money. Zed has nothing and one has no
  // name, so both are left off; " 75 dollars" counts as 75, and the ESC in Eve's name turns into a
  // blank.
  bbs.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 500") +
                                       stored_record("Zed", "12-21-2026", "0") +
                                       stored_record("Eve\x1b[5m", "12-21-2026", " 900") +
                                       stored_record("Bob", "12-21-2026", " 250") +
                                       stored_record("Carl", "12-21-2026", " 250") +
                                       // Neither may break the board for the BBSes reading it.
                                       stored_record("", "12-21-2026", " 300") +
                                       stored_record("Odd", "12-21-2026", " 75 dollars"));
  bbs.message("1.msg", "highwater");
  // The upper-case name has to count too: the highest number in the area is 7, so the export must
  // become 8.msg.
  bbs.message("7.MSG", "a tossed message");
  ASSERT_EQ(bbs.run("--league-export"), 0) << bbs.err.str();
  EXPECT_THAT(bbs.out.str(), HasSubstr("8.msg"));
  const std::string message = *bbs.folder.read("msgs/8.msg");
  const MessageHeader header = *decode_header(message);
  // Compared as a whole, so no attribute besides the local one may be set; one marking the message
  // as sent would show here.
  EXPECT_EQ(header.attribute, kAttributeLocal);
  EXPECT_EQ(header.date_time, "22 Dec 26  07:05:09");
  EXPECT_EQ(std::tuple(header.orig_zone, header.orig_net, header.orig_node),
            std::tuple(21, 1, 101));
  const std::vector<std::string> lines = text_lines(message);
  // Three control lines, the board's header, five players, the tear line and the origin line make
  // 11. The test has to stop on any other count, because lines are then taken by position.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_THAT(lines[0], ::testing::MatchesRegex("\x01MSGID: 21:1/101 [0-9a-f]{8}"));
  EXPECT_EQ(lines[2],
            "\x01"
            "CRAPSBBS: Leaf One");
  EXPECT_THAT(std::vector(lines.begin() + 3, lines.end()),
              ElementsAre("CRAPSLEAGUE/1 league=TESTLG epoch=2026-12 node=21:1/101 seq=1 "
                          "date=2026-12-22",
                          "1 900 Eve [5m", "2 500 Alice", "3 250 Bob", "4 250 Carl", "5 75 Odd",
                          "--- " + name_and_version(), " * Origin: Leaf One (21:1/101)"));

  // The next export counts on, and another BBS reads it back as it was sent.
  ASSERT_EQ(bbs.run("--league-export"), 0) << bbs.err.str();
  // Nothing but the export before it has changed the folder, so the second board follows in 9.msg.
  const std::string second = *bbs.folder.read("msgs/9.msg");
  // The file holds the last seq used, not the next one: 2 after two exports.
  EXPECT_EQ(bbs.folder.read("LEAGUE.SEQ"), "2\r\n");
  // The same players go out again, yet the message id on the first line must differ, or the two
  // messages could not be told apart by it.
  EXPECT_NE(text_lines(second)[0], lines[0]);
  // The message is read under the hub's league file, as the receiving member would do it, so
  // writer and reader are held to one format.
  bbs.folder.write("hub.msg", second);
  File file(bbs.platform.files(), "hub.msg", FileMode::kRead);
  const auto read = read_board_message(file, config_of(league_file("21:1/100")));
  ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
  const MessageBoard& board = std::get<MessageBoard>(read);
  EXPECT_EQ(board.reading.board.header.seq, 2u);
  EXPECT_EQ(board.bbs, "Leaf One");
  ASSERT_EQ(board.reading.board.players.size(), 5u);
  EXPECT_EQ(board.reading.board.players[1].name, "Alice");
}

// Even in an empty area the first board goes to 2.msg, since number 1 is kept for the highwater
// mark. The board's own count is separate and starts at seq=1.
TEST(LeagueExport, NeverTakesTheHighwaterMarksNumber) {
  LeagueFolder bbs;
  ASSERT_EQ(bbs.run("--league-export"), 0) << bbs.err.str();
  EXPECT_THAT(bbs.folder.entries(), ::testing::Contains("msgs"));
  EXPECT_TRUE(bbs.folder.read("msgs/2.msg"));
  EXPECT_FALSE(bbs.folder.read("msgs/1.msg"));
  EXPECT_THAT(text_lines(*bbs.folder.read("msgs/2.msg"))[3], HasSubstr(" seq=1 "));
}

// The league file is good here and the work itself fails, hence status 1 and not 2.
TEST(LeagueExport, AFolderThatIsNotThereFailsWithoutCountingOn) {
  LeagueFolder bbs;
  std::filesystem::remove(bbs.folder.file("msgs"));
  bbs.folder.write("LEAGUE.SEQ", "41\r\n");
  EXPECT_EQ(bbs.run("--league-export"), 1);
  EXPECT_THAT(bbs.err.str(), HasSubstr("cannot write a message in msgs"));
  // The area is still missing at this point, and the report has to name the number file all the
  // same. Text that is no number must stop the export instead of being taken for a fresh start at
  // 1.
  bbs.folder.write("LEAGUE.SEQ", "forty-one\r\n");
  EXPECT_EQ(bbs.run("--league-export"), 1);
  EXPECT_THAT(bbs.err.str(), HasSubstr("LEAGUE.SEQ does not hold a number"));
}

// Keygen prints one line for the other members' league files and keeps the secret half in
// LEAGUE.KEY. The pattern covers the whole output, so the line can be passed on as it is: 43
// base64 characters and one "=" hold 32 bytes.
TEST(LeagueKeys, KeygenWritesAPrivateKeyOnceAndPrintsTheOneLine) {
  LeagueFolder bbs;
  ASSERT_EQ(bbs.run("--league-keygen"), 0) << bbs.err.str();
  const std::string printed = bbs.out.str();
  EXPECT_THAT(printed, ::testing::MatchesRegex("key 21:1/101 = [A-Za-z0-9+/]{43}=\n"));
  EXPECT_EQ(bbs.err.str(), "");
  const std::string key = *bbs.folder.read("LEAGUE.KEY");
  ASSERT_EQ(key.size(), kSecretKeySize);
  // The comparison is exact, mode 0600: any further bit would make the export refuse the key, as
  // the first case of the next test shows.
  EXPECT_EQ(std::filesystem::status(bbs.folder.file("LEAGUE.KEY")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The secret half never reaches the screen, only its public one.
  EXPECT_THAT(printed, HasSubstr(public_key_text(SecretKey::from_file_bytes(key)->public_key())));

  // A second run must leave the first key alone byte for byte. A new one would no longer match the
  // key line the league already has, and the members would take this BBS's boards for forged.
  EXPECT_EQ(bbs.run("--league-keygen"), 1);
  EXPECT_THAT(bbs.err.str(), HasSubstr("LEAGUE.KEY exists already"));
  EXPECT_EQ(bbs.out.str(), "");
  EXPECT_EQ(*bbs.folder.read("LEAGUE.KEY"), key);
}

// Each case starts from a BBS with a working key pair and spoils one thing. The export must then
// fail outright rather than send an unsigned board, which members holding the key line could not
// accept.
TEST(LeagueKeys, AKeyFileThatIsWrongExportsNothing) {
  struct Case {
    std::string_view label;
    // Changes the fixture in place, through a reference, after its keys are made and before the
    // export runs.
    std::function<void(Keyed&)> spoil;
    std::string_view error;
  };
  const Case cases[] = {
      {"readable by others",
       [](Keyed& k) {
         // Group read is added to the 0600 that keygen set, which makes the 0640 named in the
         // error.
         std::filesystem::permissions(k.bbs.folder.file("LEAGUE.KEY"),
                                      std::filesystem::perms::group_read,
                                      std::filesystem::perm_options::add);
       },
       "may be read by others than its owner (mode 0640)"},
      {"cut short",
       [](Keyed& k) {
         k.bbs.folder.write("LEAGUE.KEY", k.bbs.folder.read("LEAGUE.KEY")->substr(1));
       },
       "does not hold a league key"},
      {"damaged",
       [](Keyed& k) {
         std::string key = *k.bbs.folder.read("LEAGUE.KEY");
         // One bit changes and the length stays right, so a check of the size alone would let this
         // file through.
         key[40] ^= 1;
         k.bbs.folder.write("LEAGUE.KEY", key);
       },
       "does not hold a league key"},
      {"another BBS's key than the key line",
       [](Keyed& k) {
         // A second key pair for the same address: the key file is sound in itself, and only the
         // comparison with the key line can find the mismatch.
         Keyed other("21:1/101");
         k.bbs.folder.write("LEAGUE.CFG", league_file() + other.line);
       },
       "is not the key LEAGUE.CFG gives for 21:1/101"},
      {"gone, with a key line for this BBS",
       [](Keyed& k) {
         // The key line is what turns a missing key file into an error. Without one, a BBS that
         // has no key exports unsigned, as the tests above do.
         k.bbs.folder.write("LEAGUE.CFG", league_file() + k.line);
         std::filesystem::remove(k.bbs.folder.file("LEAGUE.KEY"));
       },
       "gives a key for this BBS (21:1/101) but there is no LEAGUE.KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Keyed keyed("21:1/101");
    c.spoil(keyed);
    EXPECT_EQ(keyed.bbs.run("--league-export"), 1);
    EXPECT_THAT(keyed.bbs.err.str(), AllOf(HasSubstr(c.error), HasSubstr("nothing exported")));
    EXPECT_TRUE(std::filesystem::is_empty(keyed.bbs.folder.file("msgs")));
    // A refused export may not use up a seq, so the number file must not even have been started.
    EXPECT_FALSE(keyed.bbs.folder.read("LEAGUE.SEQ"));
  }
}

}  // namespace
}  // namespace craps::testing
