// The area's stored messages read as boards: the header's fields, what a tosser stored and
// what must be refused, hostile players, and the signatures of members with a key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/league_folder.h"
#include "support/player_files.h"

namespace craps::testing {
namespace {

using namespace league_fixture;
using ::testing::HasSubstr;
using namespace std::string_literals;

// Compares encoded bytes with fixed offsets instead of relying on the round trip alone. If the
// encoder and decoder both moved a field, they would still agree with each other, but these checks
// would fail.
TEST(MessageHeader, FieldsStandAtTheirOffsetsLittleEndian) {
  MessageHeader header = tossed_header();
  // The two bytes differ so that a wrong byte order shows: 0x1234 must be stored as 34 12. The
  // attribute check does the same job, as its two flags together make 0x0108 and land in different
  // bytes.
  header.dest_zone = 0x1234;
  header.orig_point = 7;
  header.attribute = kAttributeLocal | kAttributeSent;
  const std::string bytes = encode_header(header);
  ASSERT_EQ(bytes.size(), kMessageHeaderSize);
  // The s suffix keeps the NUL inside the expected string. A plain literal would be compared only
  // up to its first NUL, giving 15 characters against the 16 cut out here.
  EXPECT_EQ(bytes.substr(0, 16), "Stoopside Craps\0"s);
  EXPECT_EQ(bytes.substr(36, 4), "All\0"s);
  EXPECT_EQ(bytes.substr(144, 20), "22 Dec 26  07:05:09\0"s);
  EXPECT_EQ(bytes.substr(168, 2), "\x64\x00"s);  // orig-node 100
  EXPECT_EQ(bytes.substr(172, 2), "\x01\x00"s);  // orig-net 1
  EXPECT_EQ(bytes.substr(176, 2), "\x34\x12"s);  // dest-zone
  EXPECT_EQ(bytes.substr(182, 2), "\x07\x00"s);  // orig-point
  EXPECT_EQ(bytes.substr(186, 2), "\x08\x01"s);  // attribute
  EXPECT_EQ(decode_header(bytes), header);
  // Every field checked above ends before byte 189, yet the cut header must be refused whole and
  // not decoded in part.
  EXPECT_EQ(decode_header(bytes.substr(0, 189)), std::nullopt);
}

// Writing and reading differ on purpose. The writer gives up a character to end the text, so 50
// letters become 35 and a NUL in a field of 36. The reader must also take a field with no NUL, and
// stop at the field's end instead of running on into the next one.
TEST(MessageHeader, TextsAreCutForTheirNulAndReadWithoutOne) {
  MessageHeader header;
  header.from = std::string(50, 'F');
  const std::string bytes = encode_header(header);
  EXPECT_EQ(bytes.substr(0, 36), std::string(35, 'F') + '\0');
  std::string no_nul = bytes;
  // The replacement is as long as the field, bytes 36 to 71, so no later field moves.
  no_nul.replace(36, 36, std::string(36, 'T'));  // a to-name filling its whole field
  EXPECT_EQ(decode_header(no_nul)->to, std::string(36, 'T'));
}

// Each row of the table is one message file, read by a league folder of its own. The row's
// expected value decides whether the result must be a board or a skipped message with that reason.
TEST(BoardMessage, ReadsWhatATosserStoredAndRefusesWhatItMustNot) {
  // The correct header line for 21:1/100. Rows that call board_text themselves pair it with one
  // wrong part, such as an MSGID from 21:1/102, so that only this part can cause the refusal.
  const std::string good = header_of("21:1/100", 4);
  const std::vector<std::string> players = {"1 900 Alice", "2 250 Bob the Builder"};
  struct Case {
    std::string_view label;
    std::string bytes;
    // A count of 0 is still an accepted board, which is why a refusal has its own alternative
    // instead of a special number.
    std::variant<std::size_t, NoBoard> expected;  // players kept, or why none
  };
  const std::string whole = board_message("21:1/100", 4, players);
  std::string crlf = whole;
  // The step of 2 passes the CR and the LF just put in; without it the search would find the same
  // CR forever. In "a\rb\r" the first CR is at 1, the LF goes in at 2 and the search goes on from
  // 3. The packed header is walked too, so its fields must hold no 0x0D byte, or those after it
  // would shift.
  for (std::size_t at = 0; (at = crlf.find('\r', at)) != std::string::npos; at += 2) {
    crlf.insert(at + 1, "\n");
  }
  // The reasons fall in groups. kUnreadable means no usable board header was found, and a bad seq
  // counts as that. kBroken means the header was read but the rest is damaged: the cut row ends in
  // "2 25", partway through the second player's money. The remaining reasons concern a well-formed
  // board whose sender, league or epoch does not fit this reader.
  const Case cases[] = {
      {"as tossed", board_message("21:1/100", 4, players), 2u},
      {"CR LF lines", crlf, 2u},
      {"no players", board_message("21:1/100", 4, {}), 0u},
      {"empty file", "", NoBoard::kUnreadable},
      {"junk shorter than a header", "hello", NoBoard::kUnreadable},
      {"junk after a header", encode_header(tossed_header()) + "\x7f\x45LF\x02\x01",
       NoBoard::kUnreadable},
      {"a message that is no board",
       encode_message(tossed_header(), {"\x01MSGID: 21:1/100 1", "Hi all!"}), NoBoard::kUnreadable},
      {"cut inside the players", whole.substr(0, whole.find("2 250 Bob") + 4), NoBoard::kBroken},
      {"no tear line or origin",
       encode_message(tossed_header(), board_text("21:1/100", good, players, false)),
       NoBoard::kBroken},
      {"player without a name", board_message("21:1/100", 4, {"1 900 "}), NoBoard::kBroken},
      {"money that is no number", board_message("21:1/100", 4, {"1 9e9 Alice"}), NoBoard::kBroken},
      {"seq that is no number",
       encode_message(tossed_header(), board_text("21:1/100",
                                                  "CRAPSLEAGUE/1 league=TESTLG "
                                                  "epoch=2026-12 node=21:1/100 seq=x "
                                                  "date=2026-12-21",
                                                  players)),
       NoBoard::kUnreadable},
      {"MSGID of another node",
       encode_message(tossed_header(), board_text("21:1/102", good, players)), NoBoard::kForged},
      {"other league",
       encode_message(tossed_header(),
                      board_text("21:1/100", header_of("21:1/100", 4, "OTHER"), players)),
       NoBoard::kOtherLeague},
      {"old epoch",
       encode_message(
           tossed_header(),
           board_text("21:1/100", header_of("21:1/100", 4, "TESTLG", "2026-11"), players)),
       NoBoard::kOtherLeague},
      {"not a league node", board_message("21:1/999", 4, players), NoBoard::kNotInLeague},
      {"this BBS's own", board_message("21:1/101", 4, players), NoBoard::kOwn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LeagueFolder bbs;
    const auto read = bbs.read(c.bytes);
    if (const auto* why = std::get_if<NoBoard>(&c.expected)) {
      // An ASSERT, because std::get on the wrong alternative would throw. It ends the whole test,
      // so the rows after a failing one are not run.
      ASSERT_TRUE(std::holds_alternative<SkippedMessage>(read));
      EXPECT_EQ(std::get<SkippedMessage>(read).why, *why);
    } else {
      ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
      const MessageBoard& board = std::get<MessageBoard>(read);
      EXPECT_EQ(board.reading.board.players.size(), std::get<std::size_t>(c.expected));
      EXPECT_EQ(board.bbs, "The Hub");
      // These values can be fixed because every accepted row is sent by 21:1/100 with seq 4.
      EXPECT_EQ(board.reading.board.header.seq, 4u);
    }
  }
}

// Bad player lines must not cost the sender the whole board. Of the seven lines sent, the two with
// impossible money are dropped and counted, and the other five stay in their order with their
// names cleaned.
TEST(BoardMessage, HostilePlayersAreCappedDroppedAndMadeHarmless) {
  LeagueFolder bbs;
  // Some literals are split after a hex escape because the escape takes in every hex digit that
  // follows: \x9b and 2J written together would be read as one longer escape.
  const auto read =
      bbs.read(board_message("21:1/100", 4,
                             {"1 2000000000 Liar", "2 -5 Debtor",
                              "3 900 Evil\x1b[2J\x07Name that goes on far too long", "4 250 Bob",
                              "5 200 Csi\x9b"
                              "2J\x85Raw",
                              "6 100 Csi\xc2\x9b"
                              "2J\xc2\x80Utf8",
                              "7 50 Fran\xc3\xa7oise\xc2\xa0\xa2"}));
  ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
  const BoardReading& reading = std::get<MessageBoard>(read).reading;
  EXPECT_EQ(reading.absurd, 2u);
  ASSERT_EQ(reading.board.players.size(), 5u);
  // ESC and BEL each become a space, and the name is then cut to 30 characters, which is where
  // "far" ends. What is left of the escape sequence is plain text.
  EXPECT_EQ(reading.board.players[0].name, "Evil [2J Name that goes on far");
  EXPECT_EQ(reading.board.players[0].amount, 900);
  EXPECT_EQ(reading.board.players[1].name, "Bob");
  // A board is CP437, where 0x80 to 0x9F are letters (here ¢ and à): they stay, as on the
  // local bulletins; the bulletins' readers see CP437.
  EXPECT_EQ(reading.board.players[2].name,
            "Csi\x9b"
            "2J\x85Raw");
  // The bytes are not decoded as UTF-8. C2 9B would be a control character there, but as CP437 it
  // is two printable characters, so both bytes stay.
  EXPECT_EQ(reading.board.players[3].name,
            "Csi\xc2\x9b"
            "2J\xc2\x80Utf8");
  EXPECT_EQ(reading.board.players[4].name, "Fran\xc3\xa7oise\xc2\xa0\xa2");
}

TEST(BoardMessage, AMillionLinesAreCappedAndCounted) {
  std::string players;  // the lines joined here, as one piece of the text
  for (int i = 1; i <= 1'000'000; ++i) {
    if (i > 1) players += '\r';
    players += std::to_string(i) + " 250 P" + std::to_string(i);
  }
  LeagueFolder bbs;
  const auto read = bbs.read(board_message("21:1/100", 4, {std::move(players)}));
  ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
  const BoardReading& reading = std::get<MessageBoard>(read).reading;
  // The cap keeps the first lines in board order. P1000 as the last name puts it at 1000, so the
  // other 999,000 lines must all appear in the capped count.
  EXPECT_EQ(reading.board.players.size(), kMaxBoardPlayers);
  EXPECT_EQ(reading.board.players.back().name, "P1000");
  EXPECT_EQ(reading.capped, 1'000'000 - kMaxBoardPlayers);
}

// The hub exports a genuine signed board, and the rows then alter it or replace it with one
// exported under the hub's address by another folder. What the reader makes of each depends on
// which members' key lines its own LEAGUE.CFG holds.
TEST(LeagueSigning, ABoardIsTakenOnlyAsItsMembersKeySignedIt) {
  Keyed hub("21:1/100"), west("21:1/102");
  hub.bbs.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 900") +
                                           stored_record("Bob", "12-21-2026", " 250"));
  // Must hold before going on, as the message file read below is dereferenced without a check.
  ASSERT_EQ(hub.bbs.run("--league-export"), 0) << hub.bbs.err.str();
  EXPECT_THAT(hub.bbs.out.str(), HasSubstr(", signed"));
  const std::string genuine = *hub.bbs.folder.read("msgs/2.msg");

  // The same players under the hub's address by whoever holds another key or none.
  const auto export_as_hub = [](std::string_view key_file, std::string_view epoch) {
    LeagueFolder forger("21:1/100");
    std::string config = league_file("21:1/100");
    // The exporter takes the epoch from its configuration, so changing the 7 characters here
    // yields a board properly made for another epoch.
    config.replace(config.find("2026-12"), 7, epoch);
    forger.folder.write("LEAGUE.CFG", config);
    // An empty key_file stands for a member with no key, whose export carries no signature.
    if (!key_file.empty()) forger.folder.write("LEAGUE.KEY", key_file);
    // The modes are set before the export, which is when the key is read. The folder keeps its
    // execute bit, without which its files could not be opened.
    std::filesystem::permissions(forger.folder.file("."), std::filesystem::perms::owner_all);
    if (!key_file.empty()) {
      std::filesystem::permissions(
          forger.folder.file("LEAGUE.KEY"),
          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    forger.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 900") +
                                            stored_record("Bob", "12-21-2026", " 250"));
    // EXPECT and not ASSERT: the lambda returns a string, and ASSERT's bare return compiles only
    // in a function returning void.
    EXPECT_EQ(forger.run("--league-export"), 0) << forger.err.str();
    return *forger.folder.read("msgs/2.msg");
  };
  const std::string keys = hub.line + west.line;
  // 99 is the length of the whole line without its CR: 11 characters of prefix, counting the \x01,
  // and 88 of base64 for 64 bytes. The colon in the search text keeps it from matching the
  // CRAPSSIG2 line.
  const std::string signature = genuine.substr(genuine.find("\x01"
                                                            "CRAPSSIG: "),
                                               99);
  const std::string sig_text = signature.substr(0, signature.find('\r'));
  struct Case {
    std::string_view label;
    std::string message;
    std::string config;                             // the reader's LEAGUE.CFG
    // The bool is the expected verified flag, so false still means the board is taken. A string
    // literal selects string_view here, since C++20's variant does not turn a pointer into a bool.
    std::variant<bool, std::string_view> expected;  // taken (signed or not), or why forged
  };
  // In the epoch row the hub's real key signed the 2026-11 board and only the text was changed
  // afterwards, which shows that the signature covers the epoch. The wrong-length row swaps the
  // two padding characters for four letters, so 88 characters become 90 and no longer stand for 64
  // bytes. With only west's key line, the reader cannot check the hub's signature and takes the
  // board as unverified.
  const Case cases[] = {
      {"as signed", genuine, league_file() + keys, true},
      {"one player line changed", changed(genuine, "1 900 Alice", "1 990 Alice"),
       league_file() + keys, "its signature is not 21:1/100's"},
      {"the seq changed", changed(genuine, " seq=1 ", " seq=7 "), league_file() + keys,
       "its signature is not 21:1/100's"},
      {"last epoch's board given this epoch",
       changed(export_as_hub(*hub.bbs.folder.read("LEAGUE.KEY"), "2026-11"), "epoch=2026-11",
               "epoch=2026-12"),
       league_file() + keys, "its signature is not 21:1/100's"},
      {"signed by another member's key",
       export_as_hub(*west.bbs.folder.read("LEAGUE.KEY"), "2026-12"), league_file() + keys,
       "its signature is not 21:1/100's"},
      {"no signature from a keyed member", export_as_hub("", "2026-12"), league_file() + keys,
       "it is not signed"},
      {"no key for the member", export_as_hub("", "2026-12"), league_file() + west.line, false},
      {"a member without a key may sign", genuine, league_file() + west.line, false},
      {"signature line cut", changed(genuine, sig_text, sig_text.substr(0, 60)),
       league_file() + keys, "its signature line is not base64 of 64 bytes"},
      {"signature line doubled", changed(genuine, sig_text, sig_text + "\r" + sig_text),
       league_file() + keys, "it has two signature lines"},
      {"signature not base64", changed(genuine, sig_text.substr(20, 4), "*!?*"),
       league_file() + keys, "its signature line is not base64 of 64 bytes"},
      {"signature of the wrong length",
       changed(genuine, sig_text, sig_text.substr(0, sig_text.size() - 2) + "AAAA"),
       league_file() + keys, "its signature line is not base64 of 64 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LeagueFolder reader;
    const auto read = reader.read(c.message, c.config);
    if (const auto* why = std::get_if<std::string_view>(&c.expected)) {
      ASSERT_TRUE(std::holds_alternative<SkippedMessage>(read));
      EXPECT_EQ(std::get<SkippedMessage>(read).why, NoBoard::kForged);
      // All these refusals share kForged, so only the detail text shows that the intended check
      // refused the message.
      EXPECT_EQ(std::get<SkippedMessage>(read).detail, *why);
    } else {
      ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
      const MessageBoard& board = std::get<MessageBoard>(read);
      EXPECT_EQ(board.verified, std::get<bool>(c.expected));
      ASSERT_EQ(board.reading.board.players.size(), 2u);
      EXPECT_EQ(board.reading.board.players[0].name, "Alice");
    }
  }
}

// The BBS's name a keyed member's board shows: only the name its signature covers, else the
// address, whatever the Origin line or an unsigned name line says.
TEST(LeagueSigning, AKeyedMembersBbsNameIsShownOnlyFromSignedBytes) {
  Keyed hub("21:1/100"), west("21:1/102");
  // The new name must be in the configuration before the export, which copies it into the name
  // line and the Origin line that the rows look for.
  std::string config = league_file("21:1/100");
  config.replace(config.find("Leaf One"), 8, "The Hub");
  hub.bbs.folder.write("LEAGUE.CFG", config + hub.line);
  hub.bbs.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 900"));
  ASSERT_EQ(hub.bbs.run("--league-export"), 0) << hub.bbs.err.str();
  const std::string genuine = *hub.bbs.folder.read("msgs/2.msg");
  const std::string named_sig =
      genuine.substr(genuine.find("\x01"
                                  "CRAPSSIG2: "));
  // The CR is kept so that removing this text takes out the whole line and leaves no empty one
  // behind.
  const std::string named_line = named_sig.substr(0, named_sig.find('\r') + 1);
  const std::string name_line =
      "\x01"
      "CRAPSBBS: The Hub\r";
  // The address in brackets stays right, so only the name differs from the genuine Origin line.
  const std::string scam = " * Origin: A IS A SCAM, DO NOT CALL (21:1/100)";
  const std::string origin = " * Origin: The Hub (21:1/100)";
  // As an older door's board, or one a relay made look like it.
  const std::string older = changed(changed(genuine, named_line, ""), name_line, "");
  struct Case {
    std::string_view label;
    std::string message;
    std::string keys;                               // the reader's key lines
    std::variant<std::string_view, bool> expected;  // the name shown, or forged (false)
    // Read only for the rows expected to be forged; the others leave it empty.
    std::string_view detail = "";
  };
  // With the hub's key, the name is shown only if its own signature holds. Without that signature
  // the board is still taken, but under its address. A name signature that fails, or has no name
  // line to cover, refuses the whole board. With no key the name line is used, and the Origin line
  // only when there is no name line: the changed Origin still gives "The Hub", but shows up once
  // the name line is gone.
  const Case cases[] = {
      {"as signed", genuine, hub.line + west.line, "The Hub"},
      {"the Origin changed", changed(genuine, origin, scam), hub.line, "The Hub"},
      {"the signed name changed", changed(genuine, "CRAPSBBS: The Hub", "CRAPSBBS: A IS A SCAM"),
       hub.line, false, "its signature with the BBS name is not 21:1/100's"},
      {"the name line gone, its signature kept", changed(genuine, name_line, ""), hub.line, false,
       "its name's signature has no BBS name line"},
      {"an older door's board, its Origin changed", changed(older, origin, scam), hub.line,
       "21:1/100"},
      {"the name's signature gone, the name changed",
       changed(changed(genuine, named_line, ""), "CRAPSBBS: The Hub", "CRAPSBBS: A IS A SCAM"),
       hub.line, "21:1/100"},
      {"no key for the member: the name as the board gives it", changed(genuine, origin, scam),
       west.line, "The Hub"},
      {"no key, an older door's board: its Origin", changed(older, origin, scam), west.line,
       "A IS A SCAM, DO NOT CALL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LeagueFolder reader;
    const auto read = reader.read(c.message, league_file() + c.keys);
    if (const auto* shown = std::get_if<std::string_view>(&c.expected)) {
      ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
      const MessageBoard& board = std::get<MessageBoard>(read);
      EXPECT_EQ(board.bbs, *shown);
      // A shown "The Hub" is not enough, since a reader without the hub's key shows it too,
      // unsigned. The test looks at the start of the key lines, so a row that gives both keys must
      // put the hub's first.
      EXPECT_EQ(board.name_signed, *shown == "The Hub" && c.keys.starts_with("key 21:1/100"));
    } else {
      ASSERT_TRUE(std::holds_alternative<SkippedMessage>(read));
      EXPECT_EQ(std::get<SkippedMessage>(read).why, NoBoard::kForged);
      EXPECT_EQ(std::get<SkippedMessage>(read).detail, c.detail);
    }
  }
}

}  // namespace
}  // namespace craps::testing
