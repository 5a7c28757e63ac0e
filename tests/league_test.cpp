/*
 * Tests the league feature on two levels. Some feed text, bytes or boards straight to the parsing,
 * decoding and ranking functions. Others run a sysop command in a temporary door folder and look
 * at its exit status, output and files. Board messages are built in layers: a header line goes
 * into a list of text lines, which is encoded behind a message header. The league file, its three
 * nodes and a fixed clock are shared by most tests, so many expected strings, line numbers and
 * dates depend on them. The signing tests first run key generation, then carry exported messages
 * from one folder to another.
 */
#include "league/league.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "common/number_text.h"
#include "common/version.h"
#include "league/stored_message.h"
#include "support/folder_platform.h"
#include "support/player_files.h"
#include "support/pty_runner.h"
#include "sysop/commands.h"

namespace craps::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::string_literals;

// The clock for each folder-based test. Expected texts such as "22 Dec 26  07:05:09", the log's
// time and the ages in days follow from it. The day number 20809 counts the days from 1970-01-01
// to 2026-12-22, so it has to change together with the date.
constexpr LocalTime kToday{
    .year = 2026, .month = 12, .day = 22, .hour = 7, .minute = 5, .second = 9, .day_number = 20809};

std::string league_file(std::string_view address = "21:1/101") {
  return "# the test league\n"
         "league = TESTLG\n"
         "epoch = 2026-12\n"
         "address = " +
         std::string(address) +
         "\n"
         "bbs = Leaf One\n"
         "area = CRAPSLEAGUE\n"
         "messages = msgs\n"
         "nodes = 21:1/100 21:1/101 21:1/102\n"
         "ansi_bulletin = LEAGUE.SCR\n"
         "plain_bulletin = LEAGUE.BBS\n";
}

// For texts that must parse. ADD_FAILURE records the parser's error but does not stop the test;
// std::get then throws std::bad_variant_access, so no caller goes on with a missing config.
LeagueConfig config_of(std::string_view text) {
  auto parsed = parse_league_file(text);
  if (auto* error = std::get_if<LeagueFileError>(&parsed)) ADD_FAILURE() << error->text;
  return std::get<LeagueConfig>(parsed);
}

// Used for boards of any node although it carries 100 as the origin. A board of 21:1/102 under
// this header is still accepted as that node's, because the reader goes by the text's MSGID and
// header line.
MessageHeader tossed_header() {
  return {.from = "Stoopside Craps",
          .to = "All",
          .subject = "League TESTLG board 4",
          .date_time = "22 Dec 26  07:05:09",
          .orig_node = 100,
          .orig_net = 1,
          .attribute = kAttributeSent};
}

// The text of a board as another BBS sent it and a tosser stored it.
std::vector<std::string> board_text(std::string_view node, std::string_view header,
                                    std::vector<std::string> players, bool ending = true) {
  // The CHRS literal is split after \x01 because C is a hexadecimal digit and would otherwise
  // become part of the escape. The same split is needed wherever a digit or a letter from A to F
  // follows such an escape.
  std::vector<std::string> lines = {"\x01MSGID: " + std::string(node) + " 1a2b3c4d",
                                    "\x01"
                                    "CHRS: CP437 2",
                                    std::string(header)};
  lines.insert(lines.end(), players.begin(), players.end());
  if (ending) {
    // The reader takes the BBS name from the Origin line, so boards made here show as "The Hub"
    // whichever node they name. Without this ending a text counts as cut short, even when its
    // players are complete.
    lines.insert(lines.end(),
                 {"--- " + name_and_version(), " * Origin: The Hub (" + std::string(node) + ")",
                  "SEEN-BY: 1/100 101 102", "\x01PATH: 1/100"});
  }
  return lines;
}

// The defaults match league_file(), so a header made with them belongs to this league and epoch.
// The date is fixed at the day before kToday.
std::string header_of(std::string_view node, int seq, std::string_view league = "TESTLG",
                      std::string_view epoch = "2026-12") {
  return "CRAPSLEAGUE/1 league=" + std::string(league) + " epoch=" + std::string(epoch) +
         " node=" + std::string(node) + " seq=" + std::to_string(seq) + " date=2026-12-21";
}

// Puts one node in both the MSGID and the header line, as a true sender would. A test that needs
// the two to differ calls board_text itself with two nodes.
std::string board_message(std::string_view node, int seq, std::vector<std::string> players) {
  return encode_message(tossed_header(),
                        board_text(node, header_of(node, seq), std::move(players)));
}

// A BBS's door folder with its league file and message area, on real files.
struct LeagueFolder {
  // Makes the smallest folder in which the league commands can work: a valid league file and an
  // empty message area. Tests of failures then spoil or remove one of the two.
  explicit LeagueFolder(std::string_view address = "21:1/101") {
    folder.write("LEAGUE.CFG", league_file(address));
    std::filesystem::create_directory(folder.file("msgs"));
  }
  void message(std::string_view name, std::string_view bytes) {
    folder.write("msgs/" + std::string(name), bytes);
  }
  // The command as the sysop's command table runs it, exit status and all.
  int run(std::string_view command) {
    // Both streams are emptied first, so a check sees the output of the latest command alone. Text
    // that is needed after a further run must be copied before it.
    out.str(""), err.str("");
    static const std::vector<CommandSyntax> commands = sysop_command_syntax();
    const std::vector<std::string_view> words{command};
    return run_sysop_command(parse_command_line(words, commands), platform, out, err);
  }
  // Reads one message without any command. The bytes go to a file in the door folder, outside
  // msgs, so that decoding runs over the platform's file layer as it does for a real area. With
  // the default config the reader is 21:1/101.
  std::variant<MessageBoard, SkippedMessage> read(std::string_view bytes,
                                                  const std::string& config = league_file()) {
    folder.write("one.msg", bytes);
    File file(platform.files(), "one.msg", FileMode::kRead);
    return read_board_message(file, config_of(config));
  }

  // Must stay ahead of `platform`: members are initialised in the order of their declaration, and
  // `platform` takes its path from this one.
  TempFolder folder;
  FolderPlatform platform{folder.path(), kToday};
  std::ostringstream out, err;
};

TEST(MessageHeader, FieldsStandAtTheirOffsetsLittleEndian) {
  MessageHeader header = tossed_header();
  // Two different bytes show the byte order: 0x1234 must be stored as 34 12. A value such as
  // 0x1111 would pass either way.
  header.dest_zone = 0x1234;
  header.orig_point = 7;
  header.attribute = kAttributeLocal | kAttributeSent;
  const std::string bytes = encode_header(header);
  ASSERT_EQ(bytes.size(), kMessageHeaderSize);
  // The s suffix makes a std::string that keeps the NUL written in the literal, so the terminator
  // is compared too: 15 letters and blanks plus one NUL make the 16 bytes.
  EXPECT_EQ(bytes.substr(0, 16), "Stoopside Craps\0"s);
  EXPECT_EQ(bytes.substr(36, 4), "All\0"s);
  EXPECT_EQ(bytes.substr(144, 20), "22 Dec 26  07:05:09\0"s);
  EXPECT_EQ(bytes.substr(168, 2), "\x64\x00"s);  // orig-node 100
  EXPECT_EQ(bytes.substr(172, 2), "\x01\x00"s);  // orig-net 1
  EXPECT_EQ(bytes.substr(176, 2), "\x34\x12"s);  // dest-zone
  EXPECT_EQ(bytes.substr(182, 2), "\x07\x00"s);  // orig-point
  // The two flags set above add up to 0x0108, stored low byte first as 08 01.
  EXPECT_EQ(bytes.substr(186, 2), "\x08\x01"s);  // attribute
  EXPECT_EQ(decode_header(bytes), header);
  // Input too short for a whole header gives nothing at all, not a header with some fields filled.
  EXPECT_EQ(decode_header(bytes.substr(0, 189)), std::nullopt);
}

TEST(MessageHeader, TextsAreCutForTheirNulAndReadWithoutOne) {
  MessageHeader header;
  // The from field is 36 bytes wide and its last byte is kept for the NUL, so 35 of these 50
  // letters survive.
  header.from = std::string(50, 'F');
  const std::string bytes = encode_header(header);
  EXPECT_EQ(bytes.substr(0, 36), std::string(35, 'F') + '\0');
  std::string no_nul = bytes;
  // The to field starts at byte 36 and is 36 bytes wide. Filled completely it has no NUL, and the
  // decoder must stop at the end of the field instead of running on into the subject.
  no_nul.replace(36, 36, std::string(36, 'T'));  // a to-name filling its whole field
  EXPECT_EQ(decode_header(no_nul)->to, std::string(36, 'T'));
}

// Shows where the refusals divide. Without a readable board header a message is kUnreadable; once
// the header is read, a bad player line or a missing ending makes it kBroken. A sound board can
// still be refused for its league, epoch or node, or because its MSGID names another node than its
// header.
TEST(BoardMessage, ReadsWhatATosserStoredAndRefusesWhatItMustNot) {
  const std::string good = header_of("21:1/100", 4);
  const std::vector<std::string> players = {"1 900 Alice", "2 250 Bob the Builder"};
  struct Case {
    std::string_view label;
    std::string bytes;
    // The alternative held here also chooses the checks below: a number means the message must
    // give a board, a NoBoard that it must be skipped for that reason.
    std::variant<std::size_t, NoBoard> expected;  // players kept, or why none
  };
  const std::string whole = board_message("21:1/100", 4, players);
  std::string crlf = whole;
  // Puts an LF behind each CR. With a CR at 10 the LF goes in at 11 and the search resumes at 12,
  // past both; the text grows by one byte per line.
  for (std::size_t at = 0; (at = crlf.find('\r', at)) != std::string::npos; at += 2) {
    crlf.insert(at + 1, "\n");
  }
  // The cut case keeps four bytes from the start of the second player's line, leaving "2 25": an
  // amount that still looks like a number but has no name and no ending after it. The case without
  // a tear line has both players whole and is refused all the same, since a reader cannot tell
  // that more lines were not lost.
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
    // A new folder for each case keeps one case's files out of the next.
    LeagueFolder bbs;
    const auto read = bbs.read(c.bytes);
    if (const auto* why = std::get_if<NoBoard>(&c.expected)) {
      ASSERT_TRUE(std::holds_alternative<SkippedMessage>(read));
      EXPECT_EQ(std::get<SkippedMessage>(read).why, *why);
    } else {
      ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
      const MessageBoard& board = std::get<MessageBoard>(read);
      EXPECT_EQ(board.reading.board.players.size(), std::get<std::size_t>(c.expected));
      EXPECT_EQ(board.bbs, "The Hub");
      EXPECT_EQ(board.reading.board.header.seq, 4u);
    }
  }
}

// Bad amounts cost a board just the players concerned, and bad names are rewritten rather than
// dropped. Liar and Debtor are the two absurd ones here, so index 0 below is the third line sent.
TEST(BoardMessage, HostilePlayersAreCappedDroppedAndMadeHarmless) {
  LeagueFolder bbs;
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
  // ESC and BEL each become one blank, and the name is then 30 characters long at "far", where it
  // is cut. The bulletin's name column has the same width.
  EXPECT_EQ(reading.board.players[0].name, "Evil [2J Name that goes on far");
  EXPECT_EQ(reading.board.players[0].amount, 900);
  EXPECT_EQ(reading.board.players[1].name, "Bob");
  // C1 controls, raw and in UTF-8, as blanks one for one; bytes above them stay.
  EXPECT_EQ(reading.board.players[2].name, "Csi 2J Raw");
  // In UTF-8 a C1 control takes two bytes, C2 9B or C2 80, and each byte becomes a blank; hence
  // two blanks here where the raw form above leaves one.
  EXPECT_EQ(reading.board.players[3].name, "Csi  2J  Utf8");
  // C1 ends at 9F, so A0 and A2 are kept, as is the two-byte letter C3 A7. Blanking from 80
  // upwards without a limit would ruin accented names.
  EXPECT_EQ(reading.board.players[4].name, "Fran\xc3\xa7oise\xc2\xa0\xa2");
}

// A huge board must neither be refused nor kept whole: the first lines stay and the rest are
// counted.
TEST(BoardMessage, AMillionLinesAreCappedAndCounted) {
  std::string players;  // the lines joined here, as one piece of the text
  for (int i = 1; i <= 1'000'000; ++i) {
    // The encoder is handed one single entry, so the line ends between players have to be in the
    // string already.
    if (i > 1) players += '\r';
    players += std::to_string(i) + " 250 P" + std::to_string(i);
  }
  LeagueFolder bbs;
  const auto read = bbs.read(board_message("21:1/100", 4, {std::move(players)}));
  ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
  const BoardReading& reading = std::get<MessageBoard>(read).reading;
  EXPECT_EQ(reading.board.players.size(), kMaxBoardPlayers);
  // The last name kept is P1000, so the cap keeps the front of the board, where the best places
  // stand. The other 999,000 lines must appear in `capped`.
  EXPECT_EQ(reading.board.players.back().name, "P1000");
  EXPECT_EQ(reading.capped, 1'000'000 - kMaxBoardPlayers);
}

TEST(LeagueFile, ReadsEveryKeyAroundCommentsAndBlankLines) {
  std::string text = league_file();
  // The 14 is the length of "bbs = Leaf One". The new text has blanks around the key and the
  // value, a CR, an empty line and a commented-out nodes line. The blanks and the CR must be
  // trimmed, the # inside the value must stay, and the comment must not count as a second nodes
  // key.
  text.replace(text.find("bbs = Leaf One"), 14, "  bbs =  Joe's #1 BBS  \r\n\n# nodes = 1:1/1");
  const LeagueConfig config = config_of(text);
  EXPECT_EQ(config.league, "TESTLG");
  EXPECT_EQ(config.epoch, "2026-12");
  EXPECT_EQ(config.address.text(), "21:1/101");
  EXPECT_EQ(config.bbs, "Joe's #1 BBS");
  EXPECT_EQ(config.area, "CRAPSLEAGUE");
  EXPECT_EQ(config.messages, "msgs");
  ASSERT_EQ(config.nodes.size(), 3u);
  EXPECT_EQ(config.nodes[2].text(), "21:1/102");
  EXPECT_EQ(config.ansi_bulletin, "LEAGUE.SCR");
  EXPECT_EQ(config.plain_bulletin, "LEAGUE.BBS");
}

TEST(LeagueFile, AWrongLineIsNamed) {
  struct Case {
    std::string_view replace, with, error;
  };
  // Each case changes one place in the good file and expects an error naming its line; a missing
  // key has no line, so the file is named instead. Nodes 70000 and zone 0 are refused as
  // addresses. 21:1/100.0 counts as a repeat of 21:1/100 because point 0 is the node itself.
  // League and epoch must be one word without =, as they travel in a board's header line as words
  // of the form key=value.
  for (const auto& [replace, with, error] : {
           Case{"epoch = 2026-12\n", "", "LEAGUE.CFG: the key 'epoch' is missing"},
           Case{"league =", "leage =", "line 2: unknown key 'leage'"},
           Case{"league = TESTLG", "league TESTLG", "line 2: expected key = value"},
           Case{"epoch = 2026-12", "league = X", "line 3: 'league' was given already on line 2"},
           Case{"address = 21:1/101", "address = 21:1",
                "line 4: 'address' '21:1' is not an address"},
           Case{"address = 21:1/101", "address = 0:1/101", "is not an address"},
           Case{"address = 21:1/101", "address = 21:1/70000", "is not an address"},
           Case{"21:1/102\n", "21:1/1o2\n", "line 8: 'nodes' '21:1/1o2' is not an address"},
           Case{"nodes = 21:1/100 21:1/101 21:1/102",
                "nodes =", "line 8: 'nodes' needs at least one"},
           Case{"21:1/102\n", "21:1/102 21:1/100.0\n", "line 8: 'nodes' names 21:1/100 twice"},
           Case{"league = TESTLG", "league = TWO WORDS", "line 2: 'league' must be one word"},
           Case{"epoch = 2026-12", "epoch = a=b", "line 3: 'epoch' must be one word"},
           Case{"bbs = Leaf One", "bbs = Leaf\x1bOne", "line 5: 'bbs' holds a control character"},
           Case{"messages = msgs", "messages =", "line 7: 'messages' needs a value"},
       }) {
    SCOPED_TRACE(with);
    std::string text = league_file();
    // The text to replace must occur in league_file(); if it does not, find gives npos and replace
    // throws std::out_of_range. A change to the shared file can therefore break these cases.
    text.replace(text.find(replace), replace.size(), with);
    const auto parsed = parse_league_file(text);
    ASSERT_TRUE(std::holds_alternative<LeagueFileError>(parsed));
    EXPECT_THAT(std::get<LeagueFileError>(parsed).text, HasSubstr(error));
  }
}

TEST(LeagueCommands, AWrongOrMissingLeagueFileExitsTwoAndWritesNothing) {
  // The first 20 bytes are the 18-byte comment line and the "le" of "league", so the file starts
  // with the unknown key "ague". The second case stands for a folder with no league file.
  for (const std::string& text : {league_file().substr(20), std::string()}) {
    for (const std::string_view command : {"--league-export", "--league-import"}) {
      LeagueFolder bbs;
      if (text.empty())
        std::filesystem::remove(bbs.folder.file("LEAGUE.CFG"));
      else
        bbs.folder.write("LEAGUE.CFG", text);
      // Taken after the league file was spoiled or removed, so that the test's own change does not
      // count as one made by the command.
      const std::vector<std::string> before = bbs.folder.entries();
      EXPECT_EQ(bbs.run(command), 2);
      EXPECT_THAT(bbs.err.str(), HasSubstr("LEAGUE.CFG"));
      // Nothing but the log's line of the command.
      std::vector<std::string> after = bbs.folder.entries();
      // The command is logged even when it fails. The log is taken out of the list so that any
      // other new file still shows.
      std::erase(after, "CRAPS.LOG");
      EXPECT_EQ(after, before);
      EXPECT_TRUE(std::filesystem::is_empty(bbs.folder.file("msgs")));
    }
  }
}

// The message's text lines, split at CR, without the NUL.
std::vector<std::string> text_lines(const std::string& message) {
  std::vector<std::string> lines;
  std::string_view text = std::string_view(message).substr(kMessageHeaderSize);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one.
  EXPECT_TRUE(text.ends_with('\0'));
  text.remove_suffix(1);
  for (std::size_t at = 0; at < text.size();) {
    // For a last line without a CR this is npos: substr shortens the oversized length to what is
    // left, and `at` then moves to the end of the text. A CR at the very end adds no empty line.
    const std::size_t end = text.find('\r', at);
    lines.emplace_back(text.substr(at, end - at));
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  return lines;
}

// Follows a player file through export and back. Of the seven records five reach the board: Zed
// has nothing and one record has no name. Bob and Carl are equal and keep their order in the file,
// " 75 dollars" counts as 75, and the ESC in Eve's name becomes a blank.
TEST(LeagueExport, WritesTheWholeBoardAsTheAreasNextLocalUnsentMessage) {
  LeagueFolder bbs;
  bbs.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 500") +
                                       stored_record("Zed", "12-21-2026", "0") +
                                       stored_record("Eve\x1b[5m", "12-21-2026", " 900") +
                                       stored_record("Bob", "12-21-2026", " 250") +
                                       stored_record("Carl", "12-21-2026", " 250") +
                                       // Neither may break the board for the BBSes reading it.
                                       stored_record("", "12-21-2026", " 300") +
                                       stored_record("Odd", "12-21-2026", " 75 dollars"));
  bbs.message("1.msg", "highwater");
  // The highest number in the area is 7, and the upper-case extension must count as well, so the
  // export has to choose 8. Skipping this file would lead to a lower number.
  bbs.message("7.MSG", "a tossed message");
  ASSERT_EQ(bbs.run("--league-export"), 0) << bbs.err.str();
  EXPECT_THAT(bbs.out.str(), HasSubstr("8.msg"));
  const std::string message = *bbs.folder.read("msgs/8.msg");
  const MessageHeader header = *decode_header(message);
  EXPECT_EQ(header.attribute, kAttributeLocal);
  EXPECT_EQ(header.date_time, "22 Dec 26  07:05:09");
  EXPECT_EQ(std::tuple(header.orig_zone, header.orig_net, header.orig_node),
            std::tuple(21, 1, 101));
  const std::vector<std::string> lines = text_lines(message);
  // MSGID, CHRS, the header line, five players, the tear line and the Origin line make ten. The
  // SEEN-BY and PATH lines are absent, as those are added by the tossers on the way.
  ASSERT_EQ(lines.size(), 10u);
  // The serial after the address differs from message to message, so only its form is checked:
  // eight lower-case hexadecimal digits.
  EXPECT_THAT(lines[0], ::testing::MatchesRegex("\x01MSGID: 21:1/101 [0-9a-f]{8}"));
  EXPECT_THAT(std::vector(lines.begin() + 2, lines.end()),
              ElementsAre("CRAPSLEAGUE/1 league=TESTLG epoch=2026-12 node=21:1/101 seq=1 "
                          "date=2026-12-22",
                          "1 900 Eve [5m", "2 500 Alice", "3 250 Bob", "4 250 Carl", "5 75 Odd",
                          "--- " + name_and_version(), " * Origin: Leaf One (21:1/101)"));

  // The next export counts on, and another BBS reads it back as it was sent.
  ASSERT_EQ(bbs.run("--league-export"), 0) << bbs.err.str();
  const std::string second = *bbs.folder.read("msgs/9.msg");
  // The file holds the last seq given out, here 2 after two exports. The seq counts on its own and
  // is not the number in the message's file name, which is 9 by now.
  EXPECT_EQ(bbs.folder.read("LEAGUE.SEQ"), "2\r\n");
  // Tossers commonly recognise duplicates by the MSGID, so two exports with the same one could
  // lose the second on its way.
  EXPECT_NE(text_lines(second)[0], lines[0]);
  bbs.folder.write("hub.msg", second);
  File file(bbs.platform.files(), "hub.msg", FileMode::kRead);
  // The reader takes the hub's address. As 21:1/101 it would skip the message as its own board.
  const auto read = read_board_message(file, config_of(league_file("21:1/100")));
  ASSERT_TRUE(std::holds_alternative<MessageBoard>(read));
  const MessageBoard& board = std::get<MessageBoard>(read);
  EXPECT_EQ(board.reading.board.header.seq, 2u);
  EXPECT_EQ(board.bbs, "Leaf One");
  ASSERT_EQ(board.reading.board.players.size(), 5u);
  EXPECT_EQ(board.reading.board.players[1].name, "Alice");
}

// In an area with no messages the first export is still 2.msg, since 1.msg is by custom the file
// that holds the highwater mark. The seq starts at 1 all the same.
TEST(LeagueExport, NeverTakesTheHighwaterMarksNumber) {
  LeagueFolder bbs;
  ASSERT_EQ(bbs.run("--league-export"), 0) << bbs.err.str();
  EXPECT_THAT(bbs.folder.entries(), ::testing::Contains("msgs"));
  EXPECT_TRUE(bbs.folder.read("msgs/2.msg"));
  EXPECT_FALSE(bbs.folder.read("msgs/1.msg"));
  EXPECT_THAT(text_lines(*bbs.folder.read("msgs/2.msg"))[2], HasSubstr(" seq=1 "));
}

TEST(LeagueExport, AFolderThatIsNotThereFailsWithoutCountingOn) {
  LeagueFolder bbs;
  // The area is empty at this point, which std::filesystem::remove needs in order to delete a
  // directory.
  std::filesystem::remove(bbs.folder.file("msgs"));
  bbs.folder.write("LEAGUE.SEQ", "41\r\n");
  EXPECT_EQ(bbs.run("--league-export"), 1);
  EXPECT_THAT(bbs.err.str(), HasSubstr("cannot write a message in msgs"));
  // A seq file without a number stops the export instead of starting again at 1, which other BBSes
  // would take for an older board. The msgs folder is still gone here, yet the error names
  // LEAGUE.SEQ: the number is read before the message is written.
  bbs.folder.write("LEAGUE.SEQ", "forty-one\r\n");
  EXPECT_EQ(bbs.run("--league-export"), 1);
  EXPECT_THAT(bbs.err.str(), HasSubstr("LEAGUE.SEQ does not hold a number"));
}

// A board offered to the newest boards, as one message gave it.
struct Offer {
  std::string_view node;
  std::uint64_t seq;
  std::vector<std::pair<std::string, float>> players;
};

// Builds a board as the reader would deliver it, without encoding a message, so ranking is tested
// apart from parsing. The BBS name contains the node, which lets an expected place show whose
// board it came from. The node must be a valid address, as the result of the parse is used
// unchecked.
MessageBoard board_of(const Offer& offer) {
  MessageBoard board;
  board.reading.board.header.node = *parse_ftn_address(offer.node);
  board.reading.board.header.seq = offer.seq;
  for (const auto& [name, amount] : offer.players) {
    board.reading.board.players.push_back({name, format_number(amount), amount});
  }
  board.bbs = "BBS " + std::string(offer.node);
  return board;
}

TEST(LeagueRanking, KeepsEachNodesNewestBoardAndRanksAPlayerAsANameOnABbs) {
  struct Case {
    std::string_view label;
    std::vector<std::pair<std::string, float>> own;  // this BBS is 21:1/101
    std::vector<Offer> offers;
    std::vector<std::string> top;  // name@bbs, the five places
    // Default to zero, so a case names a count just where it expects one, and a count that should
    // have stayed at zero fails the test.
    std::size_t older = 0, same_seq = 0, repeated = 0;
  };
  const std::string computer = "Computer@";
  // In the second case node 100 sends 5 and then 3, node 102 sends 1 and then 2. Both lower ones
  // count as older, whether refused on arrival or replaced later, which gives 2. In the tie 102 is
  // offered before 100, yet 100 ranks first because the league file lists it first. In the fifth
  // case the sixth amount, F with 10, finds no place, and Zero is left out for having nothing.
  const Case cases[] = {
      {"nobody anywhere", {}, {}, {computer, computer, computer, computer, computer}},
      {"the newest seq wins, in whichever order it came",
       {},
       {{"21:1/100", 5, {{"New", 100}}},
        {"21:1/100", 3, {{"Old", 900}}},
        {"21:1/102", 1, {{"Older", 900}}},
        {"21:1/102", 2, {{"Newer", 50}}}},
       {"New@BBS 21:1/100", "Newer@BBS 21:1/102", computer, computer, computer},
       2},
      {"the same seq twice keeps the first",
       {},
       {{"21:1/100", 4, {{"First", 100}}}, {"21:1/100", 4, {{"Second", 900}}}},
       {"First@BBS 21:1/100", computer, computer, computer, computer},
       0,
       1},
      {"one name on two BBSes is two players; equals rank this BBS, then the league's order",
       {{"Sam", 250}},
       {{"21:1/102", 1, {{"Sam", 250}}}, {"21:1/100", 1, {{"Sam", 250}}}},
       {"Sam@Leaf One", "Sam@BBS 21:1/100", "Sam@BBS 21:1/102", computer, computer}},
      {"nobody with nothing is listed; six push the poorest out",
       {{"Zero", 0}, {"A", 60}, {"B", 50}},
       {{"21:1/100", 1, {{"C", 40}, {"D", 30}, {"E", 20}, {"F", 10}}}},
       {"A@Leaf One", "B@Leaf One", "C@BBS 21:1/100", "D@BBS 21:1/100", "E@BBS 21:1/100"}},
      {"a name twice on one board counts once",
       {},
       {{"21:1/100", 1, {{"Twice", 500}, {"Twice", 900}}}},
       {"Twice@BBS 21:1/100", computer, computer, computer, computer},
       0,
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // This BBS's own board is passed to the ranking separately and is not offered to `newest`, so
    // its seq plays no part and 0 will do.
    MessageBoard own = board_of({"21:1/101", 0, c.own});
    own.bbs = "Leaf One";
    NewestBoards newest;
    for (const Offer& offer : c.offers) newest.offer(board_of(offer));
    // The node list is handed in for its order, which settles equal amounts between BBSes.
    const LeagueTop top = rank_league(own, newest, config_of(league_file()).nodes);
    std::vector<std::string> places;
    // An unfilled place has the name Computer and an empty BBS, which gives the "Computer@" of the
    // cases.
    for (const LeagueSlot& slot : top.places) places.push_back(slot.name + "@" + slot.bbs);
    EXPECT_EQ(places, c.top);
    EXPECT_EQ(newest.older(), c.older);
    EXPECT_EQ(newest.same_seq(), c.same_seq);
    EXPECT_EQ(top.repeated, c.repeated);
  }
}

// A BBS's folder of tossed messages: boards stale, repeated, absurd, cut, foreign and
// unreadable beside the newest ones; the hub's best player is named `hub_name`.
void toss_mixed_boards(LeagueFolder& bbs, std::string_view hub_name) {
  bbs.folder.write("CRAPSUSR.DAT", stored_record("Local Larry", "12-21-2026", " 700") +
                                       stored_record("Broke Bill", "12-21-2026", "0"));
  bbs.message("1.msg", "highwater");
  bbs.message("2.msg", board_message("21:1/100", 3, {"1 5000 Stale"}));
  bbs.message("3.msg",
              board_message("21:1/100", 4, {"1 900 " + std::string(hub_name), "2 10 Hannah"}));
  bbs.message("4.msg", board_message("21:1/100", 4, {"1 9000 Same Seq"}));
  bbs.message("5.msg", board_message("21:1/102", 1, {"1 800 Leaf Lucy", "2 5000000000 Cheat"}));
  bbs.message("6.msg", "\x7f\x45LF junk");
  // Seq 9 is newer than the seq 1 in 5.msg, but the text ends right before the player's name. The
  // broken board must not displace the older whole one.
  const std::string cut = board_message("21:1/102", 9, {"1 99999 Cut"});
  bbs.message("7.msg", cut.substr(0, cut.find("Cut")));
  bbs.message("8.msg", board_message("21:1/999", 1, {"1 99999 Stranger"}));
  bbs.message("9.msg", encode_message(tossed_header(),
                                      board_text("21:1/100", header_of("21:1/100", 5, "OTHER"),
                                                 {"1 99999 Elsewhere"})));
  bbs.message("10.msg", board_message("21:1/101", 7, {"1 99999 Myself"}));
  // Has neither a number nor the .msg extension, so it must be passed over without being counted
  // as unreadable.
  bbs.message("notes.txt", "not a message");
}

TEST(LeagueImport, RanksEveryNodesNewestBoardIntoBothBulletinsAndCountsTheRest) {
  LeagueFolder bbs;
  toss_mixed_boards(bbs, "Hub\x1b[31mHarry");
  ASSERT_EQ(bbs.run("--league-import"), 0) << bbs.err.str();
  // Three boards: this BBS's player file, 3.msg and 5.msg. Four players: the hub's two, Leaf Lucy
  // and Local Larry; Broke Bill has nothing and Cheat's amount is dropped. Neither 1.msg nor
  // notes.txt adds to the skipped counts.
  EXPECT_THAT(bbs.out.str(),
              AllOf(HasSubstr("3 boards, 4 players ranked"),
                    HasSubstr("21:1/100 The Hub: board 4 of 2026-12-21 in 3.msg, 2 players"),
                    HasSubstr("21:1/102 The Hub: board 1 of 2026-12-21 in 5.msg, 1 player, 1 "
                              "absurd amount dropped"),
                    HasSubstr("Skipped: 1 of this BBS, 1 older, 1 repeating a board's seq, 1 of "
                              "another league or epoch, 1 from outside the league, 1 cut short or "
                              "broken, 0 forged, 1 unreadable")));
  const std::string plain = *bbs.folder.read("LEAGUE.BBS");
  // Builds one row of the plain bulletin: 5 characters for the place, 30 for the name, a blank, 15
  // for the money set to the right, two blanks and 25 for the BBS, 78 in all. The money must not
  // be longer than 15 characters, or the unsigned subtraction wraps round.
  const auto row = [](int place, std::string_view name, std::string_view money,
                      std::string_view bbs) {
    return " #" + std::to_string(place) + ") " + blank_padded(name, 30) + " " +
           std::string(15 - money.size(), ' ') + std::string(money) + "  " + blank_padded(bbs, 25) +
           "\r\n";
  };
  // The five rows are joined into one string, so the check also proves their order and that
  // nothing stands between them. Four players leave the fifth place to Computer.
  EXPECT_THAT(plain, HasSubstr(row(1, "Hub [31mHarry", "900", "The Hub") +
                               row(2, "Leaf Lucy", "800", "The Hub") +
                               row(3, "Local Larry", "700", "Leaf One") +
                               row(4, "Hannah", "10", "The Hub") + row(5, "Computer", "0", "")));
  EXPECT_THAT(plain, AllOf(Not(HasSubstr("Stale")), Not(HasSubstr("Same Seq")),
                           Not(HasSubstr("Cheat")), Not(HasSubstr("\x1b"))));
  // Below the places, each member's newest board: this BBS's own export included.
  EXPECT_THAT(plain,
              HasSubstr("     LAST HEARD\r\n"
                        "     21:1/100                 The Hub                    2026-12-21\r\n"
                        "     21:1/101                 Leaf One                   2026-12-21\r\n"
                        "     21:1/102                 The Hub                    2026-12-21\r\n"
                        " \r\n"));
  const std::string ansi = *bbs.folder.read("LEAGUE.SCR");
  // Only the bulletin's own sequences: the hostile name's ESC is a blank, as if it had come so.
  LeagueFolder tame;
  // A second folder whose hub player already has a blank where the other name has its ESC. Equal
  // bulletins show that the control character was replaced one for one and that no sequence of the
  // sender's came through.
  toss_mixed_boards(tame, "Hub [31mHarry");
  ASSERT_EQ(tame.run("--league-import"), 0) << tame.err.str();
  EXPECT_EQ(ansi, *tame.folder.read("LEAGUE.SCR"));
  for (const std::string& bulletin : {plain, ansi}) {
    // The five extra lines are the LAST HEARD heading, one line for each of the three members and
    // the closing line with a single blank.
    EXPECT_EQ(std::count(bulletin.begin(), bulletin.end(), '\n'), kBulletinLines + 5);
  }
  std::istringstream lines(plain);
  // getline removes the LF but leaves the CR, so a 78-column row measures 79 here. The limit of 80
  // therefore includes the CR.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;

  // The log has what the import counted, on one line.
  EXPECT_THAT(
      bbs.folder.read("CRAPS.LOG").value_or(""),
      ::testing::MatchesRegex("2026-12-22 07:05:09 \\[sysop\\] --league-import status=0: "
                              "League TESTLG, epoch 2026-12: 3 boards, 4 players ranked / "
                              "21:1/101 Leaf One: this BBS, 1 player / .* / Skipped: 1 of "
                              "this BBS, .* 1 unreadable or no board / Wrote LEAGUE.SCR and "
                              "LEAGUE.BBS\n"));
}

// Signed boards. A BBS's key pair as --league-keygen makes it, and the key line it prints.
struct Keyed {
  // Copies the printed key line at once, because the next command run in this folder clears the
  // output. The line ends in a newline, so it can be appended to a league file as it is.
  explicit Keyed(std::string_view address) : bbs(address) {
    EXPECT_EQ(bbs.run("--league-keygen"), 0) << bbs.err.str();
    line = bbs.out.str();
  }
  LeagueFolder bbs;
  std::string line;  // "key ADDRESS = BASE64\n"
};

// The message's text with one piece replaced, as a forger on the way would change it.
std::string changed(std::string message, std::string_view from, std::string_view to) {
  // Changes the first match and nothing else. A piece that is not there fails the test, since an
  // unchanged message would otherwise pass for a changed one.
  const std::size_t at = message.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) message.replace(at, from.size(), to);
  return message;
}

TEST(LeagueKeys, KeygenWritesAPrivateKeyOnceAndPrintsTheOneLine) {
  LeagueFolder bbs;
  ASSERT_EQ(bbs.run("--league-keygen"), 0) << bbs.err.str();
  const std::string printed = bbs.out.str();
  // A public key of 32 bytes takes 44 base64 characters, the last of them one = as padding.
  EXPECT_THAT(printed, ::testing::MatchesRegex("key 21:1/101 = [A-Za-z0-9+/]{43}=\n"));
  EXPECT_EQ(bbs.err.str(), "");
  const std::string key = *bbs.folder.read("LEAGUE.KEY");
  ASSERT_EQ(key.size(), kSecretKeySize);
  // Exactly 0600: readable and writable by the owner, with no rights for group or others.
  EXPECT_EQ(std::filesystem::status(bbs.folder.file("LEAGUE.KEY")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The secret half never reaches the screen, only its public one.
  EXPECT_THAT(printed, HasSubstr(public_key_text(SecretKey::from_file_bytes(key)->public_key())));

  // A second run must refuse. A new key would no longer fit the key line that the other members
  // already have in their league files, and their copies would then reject this BBS's boards.
  EXPECT_EQ(bbs.run("--league-keygen"), 1);
  EXPECT_THAT(bbs.err.str(), HasSubstr("LEAGUE.KEY exists already"));
  EXPECT_EQ(bbs.out.str(), "");
  EXPECT_EQ(*bbs.folder.read("LEAGUE.KEY"), key);
}

// Each case starts from a working key pair and spoils one thing. The export must then stop
// altogether; falling back to an unsigned board would have members who hold the key refuse it.
TEST(LeagueKeys, AKeyFileThatIsWrongExportsNothing) {
  struct Case {
    std::string_view label;
    std::function<void(Keyed&)> spoil;
    std::string_view error;
  };
  const Case cases[] = {
      {"readable by others",
       [](Keyed& k) {
         // Added to the 0600 that key generation leaves, group read gives the 0640 named in the
         // error.
         std::filesystem::permissions(k.bbs.folder.file("LEAGUE.KEY"),
                                      std::filesystem::perms::group_read,
                                      std::filesystem::perm_options::add);
       },
       "may be read by others than its owner (mode 0640)"},
      {"cut short",
       [](Keyed& k) {
         // Drops the first byte, so the file is one byte too short.
         k.bbs.folder.write("LEAGUE.KEY", k.bbs.folder.read("LEAGUE.KEY")->substr(1));
       },
       "does not hold a league key"},
      {"damaged",
       [](Keyed& k) {
         std::string key = *k.bbs.folder.read("LEAGUE.KEY");
         // Flips a single bit and leaves the size as it was, so a check of the length alone would
         // not notice.
         key[40] ^= 1;
         k.bbs.folder.write("LEAGUE.KEY", key);
       },
       "does not hold a league key"},
      {"another BBS's key than the key line",
       [](Keyed& k) {
         // A second pair for the same address. The league file gets its public key while
         // LEAGUE.KEY still holds the first pair, so the two do not belong together.
         Keyed other("21:1/101");
         k.bbs.folder.write("LEAGUE.CFG", league_file() + other.line);
       },
       "is not the key LEAGUE.CFG gives for 21:1/101"},
      {"gone, with a key line for this BBS",
       [](Keyed& k) {
         // The league file promises other members a signature that this BBS can no longer make.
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
    // No seq was used up either, so the first export after the repair still starts at 1.
    EXPECT_FALSE(keyed.bbs.folder.read("LEAGUE.SEQ"));
  }
}

TEST(LeagueKeys, AWrongKeyLineIsNamed) {
  Keyed hub("21:1/100");
  const std::string good = hub.line;  // "key 21:1/100 = ..."
  // Takes the 44 base64 characters after "= " and leaves out the newline, so the cases can shorten
  // the key or put it under another address.
  const std::string key = good.substr(good.find("= ") + 2, 44);
  struct Case {
    std::string lines, error;
  };
  for (const auto& [lines, error] : {
           Case{"key 21:1/100 = " + key.substr(0, 40) + "\n",
                "line 11: the key for 21:1/100 is not a public key"},
           Case{"key 21:1/100 = " + key + "\n" + "key 21:1/100 = " + key + "\n",
                "line 12: a key for 21:1/100 was given already on line 11"},
           Case{"key 21:1/999 = " + key + "\n",
                "line 11: a key for 21:1/999, which is not one of the 'nodes'"},
           Case{"key 21:1 = " + key + "\n", "line 11: '21:1' after 'key' is not an address"},
           Case{"key 21:1/100 = " + std::string(43, '!') + "=\n", "is not a public key"},
           Case{"stale_days = soon\n", "line 11: 'stale_days' must be a whole number of days"},
       }) {
    SCOPED_TRACE(lines);
    LeagueFolder bbs;
    bbs.folder.write("LEAGUE.CFG", league_file() + lines);
    // A wrong key line stops every one of these commands with status 2, key generation included,
    // so no key file may appear.
    for (const std::string_view command :
         {"--league-export", "--league-import", "--league-check", "--league-keygen"}) {
      EXPECT_EQ(bbs.run(command), 2);
      EXPECT_THAT(bbs.err.str(), HasSubstr(error));
    }
    EXPECT_FALSE(bbs.folder.read("LEAGUE.KEY"));
  }
  const LeagueConfig config = config_of(league_file() + good + "stale_days = 7\n");
  EXPECT_EQ(config.stale_days, 7);
  ASSERT_NE(config.key_of(*parse_ftn_address("21:1/100")), nullptr);
  // A node may be a member without having a key line. Callers get a null pointer for it and must
  // be ready for that.
  EXPECT_EQ(config.key_of(*parse_ftn_address("21:1/102")), nullptr);
}

TEST(LeagueSigning, ABoardIsTakenOnlyAsItsMembersKeySignedIt) {
  Keyed hub("21:1/100"), west("21:1/102");
  hub.bbs.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 900") +
                                           stored_record("Bob", "12-21-2026", " 250"));
  ASSERT_EQ(hub.bbs.run("--league-export"), 0) << hub.bbs.err.str();
  EXPECT_THAT(hub.bbs.out.str(), HasSubstr(", signed"));
  const std::string genuine = *hub.bbs.folder.read("msgs/2.msg");

  // The same players under the hub's address by whoever holds another key or none.
  const auto export_as_hub = [](std::string_view key_file, std::string_view epoch) {
    LeagueFolder forger("21:1/100");
    std::string config = league_file("21:1/100");
    // Seven is the length of "2026-12". The config is changed before the export, so the board is
    // signed for that epoch and is not altered afterwards.
    config.replace(config.find("2026-12"), 7, epoch);
    forger.folder.write("LEAGUE.CFG", config);
    if (!key_file.empty()) forger.folder.write("LEAGUE.KEY", key_file);
    std::filesystem::permissions(forger.folder.file("."), std::filesystem::perms::owner_all);
    if (!key_file.empty()) {
      std::filesystem::permissions(
          forger.folder.file("LEAGUE.KEY"),
          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    forger.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 900") +
                                            stored_record("Bob", "12-21-2026", " 250"));
    EXPECT_EQ(forger.run("--league-export"), 0) << forger.err.str();
    return *forger.folder.read("msgs/2.msg");
  };
  const std::string keys = hub.line + west.line;
  // The line is 11 characters of label, counting the \x01, and 88 of base64 for a signature of 64
  // bytes: 99 together, up to but without the CR.
  const std::string signature = genuine.substr(genuine.find("\x01"
                                                            "CRAPSSIG: "),
                                               99);
  const std::string sig_text = signature.substr(0, signature.find('\r'));
  struct Case {
    std::string_view label;
    std::string message;
    std::string config;                             // the reader's LEAGUE.CFG
    // The cases give string literals for the reason. In C++20 these select the string_view,
    // because std::variant no longer accepts the conversion from pointer to bool.
    std::variant<bool, std::string_view> expected;  // taken (signed or not), or why forged
  };
  // The signature covers players, seq and epoch: the hub's own board for 2026-11, relabelled
  // 2026-12, fails just like a changed player line. Whether one is required depends on the
  // reader's key lines. Without a key for the hub both a signed and an unsigned board are taken,
  // and both count as not verified. The damaged lines fail on form: the cut one keeps 49 base64
  // characters, the lengthened one has 90 instead of 88.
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
      // All of these share the reason kForged, so the detail is what shows that the message failed
      // at the expected check.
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

TEST(LeagueSigning, ImportSaysWhatItDroppedAndWhoIsUnsigned) {
  Keyed hub("21:1/100");
  hub.bbs.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 900"));
  ASSERT_EQ(hub.bbs.run("--league-export"), 0) << hub.bbs.err.str();
  const std::string genuine = *hub.bbs.folder.read("msgs/2.msg");
  LeagueFolder leaf;
  leaf.folder.write("LEAGUE.CFG", league_file() + hub.line);
  leaf.message("2.msg", genuine);
  // A higher seq and a larger amount would win if the message were taken. The signature was made
  // for the original text, so the board in 2.msg has to remain the hub's newest.
  leaf.message("3.msg",
               changed(changed(genuine, " seq=1 ", " seq=2 "), "1 900 Alice", "1 99999 Fortune"));
  ASSERT_EQ(leaf.run("--league-import"), 0) << leaf.err.str();
  // The hub shows as Leaf One because its league file is made by league_file() too, which gives
  // the same BBS name for any address. Node 21:1/102 has sent nothing but is still listed, so a
  // sysop sees which members are missing.
  EXPECT_THAT(
      leaf.out.str(),
      AllOf(HasSubstr("21:1/100 Leaf One: board 1 of 2026-12-22 in 2.msg, 1 player, signed"),
            HasSubstr("21:1/102: no board yet, unsigned (no key line in LEAGUE.CFG)"),
            HasSubstr("1 forged"),
            HasSubstr("Forged: 3.msg under 21:1/100: its signature is not 21:1/100's")));
  EXPECT_THAT(*leaf.folder.read("LEAGUE.BBS"),
              AllOf(HasSubstr("Alice"), Not(HasSubstr("Fortune"))));
}

// A board of `node` with its seq and date, as the member sent it.
std::string dated_board(std::string_view node, int seq, std::string_view date) {
  std::string header = header_of(node, seq);
  // Ten characters make way for the new date, which must have the same yyyy-mm-dd form. The text
  // is unsigned, so it can be changed freely before it is encoded.
  header.replace(header.find("2026-12-21"), 10, date);
  return encode_message(tossed_header(), board_text(node, header, {"1 100 Player"}));
}

TEST(LeagueCheck, SaysWhatEachMemberLastSentAndExitsOneOnAFault) {
  struct Message {
    std::string name, bytes;
  };
  struct Case {
    std::string_view label;
    std::vector<Message> messages;  // this BBS is 21:1/101; today is 2026-12-22
    int status;
    std::vector<std::string_view> said;
    std::string_view config_extra = "";
  };
  // Still whole here; the case that uses it cuts it off before the player's name. Its header stays
  // readable, which is why the report can name the board, date and node.
  const std::string cut = dated_board("21:1/100", 6, "2026-12-22");
  // One board for each of the three members, this BBS included, with ages of 1, 0 and 3 days. The
  // oldest is exactly as old as the default limit allows.
  const Message all_heard[] = {{"2.msg", dated_board("21:1/100", 4, "2026-12-21")},
                               {"3.msg", dated_board("21:1/101", 2, "2026-12-22")},
                               {"4.msg", dated_board("21:1/102", 9, "2026-12-19")}};
  // Adds messages to the three good ones, so that a fault in the result can come from the added
  // message alone.
  const auto with = [&](std::vector<Message> more) {
    std::vector<Message> messages(std::begin(all_heard), std::end(all_heard));
    messages.insert(messages.end(), more.begin(), more.end());
    return messages;
  };
  // A member is silent when its newest board is older than the limit: 3 days pass by default, 4 do
  // not, and 4 pass again with stale_days = 5. This BBS counts too, so an empty area has three
  // silent members. Forged and broken boards are faults even when their node has a good one; older
  // boards, other leagues and plain messages are not. In the case with old boards, 3.msg and 6.msg
  // make the two of this BBS.
  const Case cases[] = {
      {"everyone heard within three days",
       with({}),
       0,
       {"21:1/100 The Hub: board 4 of 2026-12-21 in 2.msg, 1 day ago, unsigned\n",
        "21:1/101 Leaf One (this BBS): board 2 of 2026-12-22 in 3.msg, today, unsigned\n",
        "21:1/102 The Hub: board 9 of 2026-12-19 in 4.msg, 3 days ago, unsigned\n", "All well."}},
      {"a member silent for four days",
       {all_heard[0], all_heard[1], {"4.msg", dated_board("21:1/102", 9, "2026-12-18")}},
       1,
       {"board 9 of 2026-12-18 in 4.msg, 4 days ago, unsigned: SILENT\n",
        "Faults: 1 silent member, 0 forged or broken boards"}},
      {"stale_days widened",
       {all_heard[0], all_heard[1], {"4.msg", dated_board("21:1/102", 9, "2026-12-18")}},
       0,
       {"silent after 5 days", "All well."},
       "stale_days = 5\n"},
      {"a member never heard",
       {all_heard[0], all_heard[1]},
       1,
       {"  21:1/102: nothing heard, unsigned: SILENT\n"}},
      {"an empty area", {}, 1, {"Faults: 3 silent members"}},
      {"an old board beside a new one is no fault",
       with({{"5.msg", dated_board("21:1/100", 1, "2026-11-01")},
             {"6.msg", dated_board("21:1/101", 1, "2026-11-01")},
             {"7.msg", "not a message at all"}}),
       0,
       {"1 older, 0 repeating a board's seq, 2 of this BBS", "1 with no board", "All well."}},
      {"a board cut short",
       with({{"5.msg", cut.substr(0, cut.find("Player"))}}),
       1,
       {"skipped 5.msg, board 6 of 2026-12-22 under 21:1/100: cut short or broken\n",
        "Faults: 0 silent members, 1 forged or broken board"}},
      {"a board sent by another than its node",
       with({{"5.msg", encode_message(tossed_header(),
                                      board_text("21:1/102", header_of("21:1/100", 8), {}))}}),
       1,
       {"skipped 5.msg, board 8 of 2026-12-21 under 21:1/100: forged: its MSGID names 21:1/102\n"}},
      {"a board of another league is passed over",
       with({{"5.msg",
              encode_message(tossed_header(),
                             board_text("21:1/100", header_of("21:1/100", 8, "OTHER"), {}))}}),
       0,
       {"1 of another league or epoch", "All well."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LeagueFolder bbs;
    bbs.folder.write("LEAGUE.CFG", league_file() + std::string(c.config_extra));
    for (const Message& message : c.messages) bbs.message(message.name, message.bytes);
    // Taken after the messages are in place, so the comparison below covers the command alone.
    // Unlike the other league commands tested here, this one may not even leave a log file.
    const std::vector<std::string> before = bbs.folder.entries();
    EXPECT_EQ(bbs.run("--league-check"), c.status) << bbs.out.str();
    for (std::string_view said : c.said) EXPECT_THAT(bbs.out.str(), HasSubstr(said));
    EXPECT_EQ(bbs.folder.entries(), before);  // nothing written, not even a lock
  }
}

}  // namespace
}  // namespace craps::testing
