/*
 * Checks the path from player records to the scores on screen. rank_players turns the player file
 * into a TopFive, write_bulletins turns a TopFive into an ANSI and a plain file, and show_scores
 * sends one of those files to the caller's line and the local screen, followed by the player's
 * money. The expected files are spelled out by hand from kTop; the write tests compare against
 * them and several show tests use them as input, so a change of layout must be made there and in
 * the row and column numbers below. Each test builds its own world, so no files carry over between
 * tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "game/player_file.h"
#include "game/scoreboard.h"
#include "platform/console.h"
#include "support/player_files.h"
#include "support/terminal_world.h"
#include "visit/failure.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kEsc = "\x1b";
const std::string kBox = "\xC4";  // the rule character as the files hold it
// The same character as the local screen shows it. Checks of screen rows compare with this one,
// checks of file bytes with kBox.
const std::string kBoxGlyph = "\u2500";

// A count of zero or less gives an empty string.
std::string times(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}
// The count must not be negative: the cast would turn it into an enormous size.
std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

// A terminal world with both bulletin paths set, local unless the test asks for a remote caller.
// The paths can only be set in the body, once the base has made the visit. ansi() and plain() read
// fixed names, so a test that changes a path must keep in mind which file each of them opens.
struct Scoreboard : TerminalWorld {
  explicit Scoreboard(CallerSetup setup = {.remote = false}) : TerminalWorld(setup) {
    visit.caller.ansi_bulletin_path = "CRAPS.SCR";
    visit.caller.plain_bulletin_path = "CRAPS.BBS";
  }
  void players_are(std::string_view bytes) { world.write_file("CRAPSUSR.DAT", bytes); }
  std::string ansi() const { return world.read_file("CRAPS.SCR"); }
  std::string plain() const { return world.read_file("CRAPS.BBS"); }
};

// Reduces the slots to pairs, which compare with == and print readably when a test fails. A slot
// left at its defaults comes out as whatever ScoreSlot starts with, which the tests expect to
// equal kComputer.
std::vector<std::pair<std::string, std::string>> places(const TopFive& top) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ScoreSlot& slot : top) out.emplace_back(slot.player_name, slot.score_text);
  return out;
}

// A ranked place as the record holds it: the 30-character name and 15-character money.
std::pair<std::string, std::string> stored(std::string_view name, std::string_view money) {
  // Cutting the fields out of a real record gives the expected values the same padding as the
  // file. The name is bytes 0 to 29 and the money bytes 44 to 58; the date only fills the record.
  const std::string record = stored_record(name, "12-20-1990", money);
  return {record.substr(0, 30), record.substr(44, 15)};
}
// A place that no player has taken. A player with 0 does not replace it, as CAL shows in the
// second case below.
const std::pair<std::string, std::string> kComputer{"Computer", "0"};

// Each case writes a player file, ranks it and compares all five places, so a player wrongly
// listed shows up as well as one wrongly left out.
TEST(RankPlayers, PlacesTheFiveRichestInRecordOrderOnTies) {
  struct Case {
    std::string_view label;
    // In file order, which matters: of two equal amounts the earlier record gets the better place.
    std::vector<std::pair<std::string, std::string>> records;  // name, money
    std::vector<std::pair<std::string, std::string>> top;
    // Raw bytes put after the last whole record, for a file that stops in the middle of one.
    std::string tail = {};
  };
  // Amounts compare as 32-bit reals. 16777217 is 2^24 + 1, which such a real rounds to 16777216,
  // so B ties with A and stays behind it. 9999999 and 10000000 are still exact, so D passes C,
  // while C and E are equal despite E's zeros and F is sixth. In the later cases a text comparison
  // would go wrong: 2.5 must beat 2 but lose to 3, and " 1E3" counts as 1, not 1000. The torn tail
  // keeps 50 bytes, six of them money, and must not be ranked.
  const Case cases[] = {
      {"empty file", {}, {kComputer, kComputer, kComputer, kComputer, kComputer}},
      {"a player with nothing is not listed",
       {{"ANN", " 250"}, {"BOB", " 480"}, {"CAL", "0"}},
       {stored("BOB", " 480"), stored("ANN", " 250"), kComputer, kComputer, kComputer}},
      {"equal amounts in record order",
       {{"ANN", " 300"}, {"BOB", " 500"}, {"CAL", " 300"}, {"DEE", " 300"}},
       {stored("BOB", " 500"), stored("ANN", " 300"), stored("CAL", " 300"), stored("DEE", " 300"),
        kComputer}},
      {"a sixth richer player pushes every place down",
       {{"P1", " 100"},
        {"P2", " 200"},
        {"P3", " 300"},
        {"P4", " 400"},
        {"P5", " 500"},
        {"P6", " 600"}},
       {stored("P6", " 600"), stored("P5", " 500"), stored("P4", " 400"), stored("P3", " 300"),
        stored("P2", " 200")}},
      {"number text in all its forms",
       {{"NEG", "-5"},
        {"JUNK", "junk"},
        {"NUL", std::string(15, '\0')},
        {"EXP", "3E3"},  // number text has no exponent: 3
        {"BIG", " 999"},
        {"HALF", " 2.5"},
        {"TWO", " 2"},
        {"PLUS", "+7"}},
       {stored("BIG", " 999"), stored("PLUS", "+7"), stored("EXP", "3E3"), stored("HALF", " 2.5"),
        stored("TWO", " 2")}},
      {"amounts at the edge of a 32-bit real tie",
       {{"A", " 16777216"},
        {"B", " 16777217"},
        {"C", " 9999999"},
        {"D", " 10000000"},
        {"E", "0009999999"},
        {"F", " 9999998"}},
       {stored("A", " 16777216"), stored("B", " 16777217"), stored("D", " 10000000"),
        stored("C", " 9999999"), stored("E", "0009999999")}},
      {"eight digits pass a place 5 of eight digits",
       {{"P1", " 10000001"},
        {"P2", " 10000002"},
        {"P3", " 10000003"},
        {"P4", " 10000004"},
        {"P5", " 10000005"},
        {"P6", " 10000016"},
        {"P7", " 9999999"}},
       {stored("P6", " 10000016"), stored("P5", " 10000005"), stored("P4", " 10000004"),
        stored("P3", " 10000003"), stored("P2", " 10000002")}},
      {"a fraction in place 5",
       {{"P1", " 9"},
        {"P2", " 8"},
        {"P3", " 7"},
        {"P4", " 6"},
        {"P5", " 2.5"},
        {"LOW", " 2"},
        {"UP", " 3"}},
       {stored("P1", " 9"), stored("P2", " 8"), stored("P3", " 7"), stored("P4", " 6"),
        stored("UP", " 3")}},
      {"a fraction or an exponent after place 5's digits",
       {{"P1", " 50"},
        {"P2", " 50"},
        {"P3", " 50"},
        {"P4", " 2"},
        {"P5", " 2"},
        {"HALF", " 2.5"},
        {"EXP", " 1E3"}},
       {stored("P1", " 50"), stored("P2", " 50"), stored("P3", " 50"), stored("HALF", " 2.5"),
        stored("P4", " 2")}},
      {"a torn tail is not a player",
       {{"ANN", " 250"}},
       {stored("ANN", " 250"), kComputer, kComputer, kComputer, kComputer},
       stored_record("RICH", "12-20-1990", " 99999").substr(0, 50)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Scoreboard board;
    std::string file;
    for (const auto& [name, money] : c.records) file += stored_record(name, "12-20-1990", money);
    board.players_are(file + c.tail);
    EXPECT_EQ(places(rank_players(board.visit)), c.top);
    // Ranking only reads: the file must keep its bytes, a torn tail included.
    EXPECT_EQ(board.world.read_file("CRAPSUSR.DAT"), file + c.tail);
  }
}

TEST(RankPlayers, AMissingPlayerFileIsCreatedEmpty) {
  Scoreboard board;
  // No file ranks like an empty one, the first case of the table above.
  EXPECT_EQ(places(rank_players(board.visit)),
            (std::vector{kComputer, kComputer, kComputer, kComputer, kComputer}));
  EXPECT_EQ(file_named(board.world, "CRAPSUSR.DAT"), "");
}

// The place lines, ANSI and plain, for a name and an amount already formatted.
std::string ansi_place(int place, std::string_view name, std::string_view score) {
  // The first place is bright red and the others bright white, then the name in cyan and the score
  // in yellow. Nothing is padded or cut here: the name must come 30 characters wide and the score
  // 15, as in blanks(12) + "480".
  return kEsc + (place == 1 ? "[1;31m" : "[1;37m") + blanks(13) + "#" + std::to_string(place) +
         ") " + kEsc + "[1;36m" + std::string(name) + blanks(5) + kEsc + "[1;33m" +
         std::string(score) + "\r\n";
}
std::string plain_place(int place, std::string_view name, std::string_view score) {
  return blanks(13) + "#" + std::to_string(place) + ") " + std::string(name) + blanks(5) +
         std::string(score) + "\r\n";
}

// One slot for each formatting case: a padded name, one that fits exactly, one that must be cut,
// and two left at their defaults. The scores have blanks before, after or on both sides, which the
// writer must strip before it aligns them to the right.
const TopFive kTop = {ScoreSlot{"Sysop" + blanks(25), " 480" + blanks(11)},
                      ScoreSlot{"A NAME OF EXACTLY THIRTY CHARS", " 250"},
                      ScoreSlot{"A NAME LONGER THAN THIRTY CHARACTERS", "  1234567  "}, ScoreSlot{},
                      ScoreSlot{}};

// Twelve lines, the first being the clear sequence with its own line end. That puts the title on
// screen row 3, the headings on row 5, the places on rows 7 to 11 and the money line on row 13.
// The third name is cut to 30 characters, and "1234567" gets 8 blanks to fill 15.
std::string expected_ansi() {
  const std::string head = kEsc + "[2J\r\n" + " \r\n" + blanks(10) + kEsc + "[1;37m" +
                           times(kBox, 8) + kEsc + "[1;31m" + " TOURNAMENTAL CRAPS SCOREBOARD" +
                           kEsc + "[1;37m" + " " + times(kBox, 12) + "\r\n" + " \r\n" + kEsc +
                           "[1;32m" + blanks(13) + "NAME" + blanks(40) + kEsc + "[1;31m" +
                           "SCORE\r\n" + kEsc + "[1;37m" + blanks(11) + times(kBox, 60) + "\r\n";
  return head + ansi_place(1, "Sysop" + blanks(25), blanks(12) + "480") +
         ansi_place(2, "A NAME OF EXACTLY THIRTY CHARS", blanks(12) + "250") +
         ansi_place(3, "A NAME LONGER THAN THIRTY CHAR", blanks(8) + "1234567") +
         ansi_place(4, "Computer" + blanks(22), blanks(14) + "0") +
         ansi_place(5, "Computer" + blanks(22), blanks(14) + "0") + " \r\n";
}

// Also twelve lines, but not the ANSI text without its colours: the title has 7 and 11 rule
// characters instead of 8 and 12, NAME starts two columns further right, the long rule is 58 wide
// instead of 60, and a blank line stands in place of the clear.
std::string expected_plain() {
  const std::string head = " \r\n \r\n" + blanks(10) + times(kBox, 7) +
                           " TOURNAMENTAL CRAPS SCOREBOARD " + times(kBox, 11) + "\r\n \r\n" +
                           blanks(15) + "NAME" + blanks(40) + "SCORE\r\n" + blanks(11) +
                           times(kBox, 58) + "\r\n";
  return head + plain_place(1, "Sysop" + blanks(25), blanks(12) + "480") +
         plain_place(2, "A NAME OF EXACTLY THIRTY CHARS", blanks(12) + "250") +
         plain_place(3, "A NAME LONGER THAN THIRTY CHAR", blanks(8) + "1234567") +
         plain_place(4, "Computer" + blanks(22), blanks(14) + "0") +
         plain_place(5, "Computer" + blanks(22), blanks(14) + "0") + " \r\n";
}

TEST(WriteBulletins, BothFilesHoldTheTwelveLinesByteForByte) {
  Scoreboard board;
  // The old file is longer than the new text, so writing over it without dropping the rest would
  // leave old bytes at the end.
  board.world.write_file("CRAPS.SCR", "an older and much longer scoreboard" + blanks(2000));
  write_bulletins(board.visit, kTop);
  EXPECT_EQ(board.ansi(), expected_ansi());
  EXPECT_EQ(board.plain(), expected_plain());
  // Besides the bulletins only the lock file may remain; a temporary file left behind would show
  // up here.
  EXPECT_EQ(folder_entries(board.world),
            (std::vector<std::string>{"CRAPS.BBS", "CRAPS.SCR", std::string(kPlayerLockFile)}));
}

TEST(WriteBulletins, ControlBytesInANameNeverReachOtherCallersScreens) {
  Scoreboard board;
  TopFive top;
  // ESC, BEL, CR and LF each become one blank, so the length stays the same. The name comes to 17
  // characters and gets 13 blanks to reach 30; the score, with its leading blank stripped, has 5
  // and gets 10 to reach 15.
  top[0] = ScoreSlot{"\x1b[2J\x1b]0;owned\x07\r\nX", " 9\x1b[5m"};
  write_bulletins(board.visit, top);
  const std::string name = " [2J ]0;owned   X" + blanks(13);
  // Compares everything up to the second place. The expected head already ends with the 13 blanks
  // before "#1)", and the last blanks(13) belong to the line of "#2)".
  EXPECT_EQ(board.plain().substr(0, board.plain().find("#2)")),
            expected_plain().substr(0, expected_plain().find("#1)")) + "#1) " + name + blanks(5) +
                blanks(10) + "9 [5m\r\n" + blanks(13));
  // Only the bulletin's own sequences: each control byte is a blank, as if it had come so.
  Scoreboard tame;
  // The ANSI file has escape bytes of its own, so a search for ESC would prove nothing. It is
  // compared with a bulletin whose texts had blanks there from the start.
  top[0] = ScoreSlot{" [2J ]0;owned   X", " 9 [5m"};
  write_bulletins(tame.visit, top);
  EXPECT_EQ(board.ansi(), tame.ansi());
}

TEST(WriteBulletins, BothBulletinsAsOneFileEndAsThePlainOne) {
  Scoreboard board;
  // With both paths on one file the plain bulletin must win, because it is put in place second.
  board.visit.caller.plain_bulletin_path = "CRAPS.SCR";
  write_bulletins(board.visit, kTop);
  EXPECT_EQ(board.ansi(), expected_plain());
  EXPECT_EQ(folder_entries(board.world),
            (std::vector<std::string>{"CRAPS.SCR", std::string(kPlayerLockFile)}));
}

TEST(WriteBulletins, AFailureAtAnyStepLeavesEachFileWholeAndNothingBeside) {
  const std::string old_ansi = "old ansi\r\n", old_plain = "old plain\r\n";
  Scoreboard clean;
  // Counted as a difference, so that operations done while the world was set up do not add to the
  // steps.
  const int before = clean.world.faulty_files().operations();
  write_bulletins(clean.visit, kTop);
  const int steps = clean.world.faulty_files().operations() - before;
  // A lower bound of 28, so that the loop below cannot pass by having next to nothing to fail.
  ASSERT_GE(steps, 2 * 12 + 4);  // every line, both renames, the lock
  for (int step = 1; step <= steps; ++step) {
    for (int error : {ENOSPC, EIO, EACCES}) {
      SCOPED_TRACE(::testing::Message() << "step " << step << ", errno " << error);
      Scoreboard board;
      board.world.write_file("CRAPS.SCR", old_ansi);
      board.world.write_file("CRAPS.BBS", old_plain);
      // Set last, with the old files already in place, so that the failure falls inside
      // write_bulletins.
      board.world.faulty_files().fail_operation(step, error);
      EXPECT_THROW(write_bulletins(board.visit, kTop), IoError);
      const std::string ansi = board.ansi(), plain = board.plain();
      // Each file is whole, but the two are not replaced as one: a failure after the ANSI rename
      // leaves the new ANSI file beside the old plain one.
      EXPECT_TRUE(ansi == old_ansi || ansi == expected_ansi()) << ansi;
      // Only the folder's sync comes after the plain file's rename.
      EXPECT_TRUE(plain == old_plain || (step == steps && plain == expected_plain())) << plain;
      const auto entries = folder_entries(board.world);
      // The two bulletins, plus one if the lock file was made, since an early failure can come
      // before it exists. Anything more is a leftover temporary file.
      EXPECT_EQ(entries.size(), 2u + board.world.file_exists(std::string(kPlayerLockFile)))
          << ::testing::PrintToString(entries);
    }
  }
}

TEST(WriteBulletins, ABulletinThatIsAFolderIsAFailureAndTheOtherStaysAsItWas) {
  for (const std::string_view folder : {"CRAPS.SCR", "CRAPS.BBS"}) {
    SCOPED_TRACE(folder);
    Scoreboard board;
    // Writing a file inside turns the bulletin's name into a folder, which a file cannot be
    // renamed over.
    board.world.write_file(std::string(folder) + "/inside", "");
    board.world.write_file(folder == "CRAPS.SCR" ? "CRAPS.BBS" : "CRAPS.SCR", "old");
    try {
      write_bulletins(board.visit, kTop);
      ADD_FAILURE() << "the bulletins were written";
    } catch (const IoError& error) {
      EXPECT_EQ(failure_code_for(error.error_number), FailureCode::kPermissionDenied);
    }
    // This holds for either folder. With CRAPS.BBS as the folder, the ANSI file must still be old
    // although it normally goes first, so the failure has to come before the first rename.
    EXPECT_EQ(board.world.read_file(folder == "CRAPS.SCR" ? "CRAPS.BBS" : "CRAPS.SCR"), "old");
    EXPECT_EQ(folder_entries(board.world).size(), 3u);  // both, and the lock file
  }
}

TEST(ShowScores, TheLocalScreenShowsTheAnsiBulletinInItsColours) {
  Scoreboard board;
  board.world.write_file("CRAPS.SCR", expected_ansi());
  board.world.write_file("CRAPS.BBS", expected_plain());
  board.visit.player.money = 250;
  board.visit.terminal.first_colour_done = true;  // as it is by the end of a visit
  // The empty line answers the prompt to press ENTER.
  board.world.sysop_types({""});
  // Puts text on row 1, so that the empty row checked below proves the screen was cleared.
  board.visit.console.write("left over from the menu");
  board.visit.console.new_line();
  // -1 means that the call returned normally; a door that ends inside run gives its exit code, as
  // the hang-up test shows with 0.
  EXPECT_EQ(board.run([&] { show_scores(board.visit); }), -1);

  EXPECT_EQ(board.screen_row(1), "");  // the bulletin's clear took effect
  EXPECT_EQ(board.screen_row(3), blanks(10) + times(kBoxGlyph, 8) +
                                     " TOURNAMENTAL CRAPS SCOREBOARD " + times(kBoxGlyph, 12));
  EXPECT_EQ(board.screen_row(5), blanks(13) + "NAME" + blanks(40) + "SCORE");
  // The blanks are the 25 left of the name's 30, the gap of 5 and the 12 before a three-digit
  // score. The score therefore ends in column 13 + 4 + 30 + 5 + 15 = 67, which the colour table
  // checks.
  EXPECT_EQ(board.screen_row(7), blanks(13) + "#1) Sysop" + blanks(25 + 5 + 12) + "480");
  EXPECT_EQ(board.screen_row(11), blanks(13) + "#5) Computer" + blanks(22 + 5 + 14) + "0");
  EXPECT_EQ(board.screen_row(13), "YOU HAVE $ 250");
  EXPECT_EQ(board.screen_row(14), "");
  EXPECT_THAT(board.screen_row(15), HasSubstr("Press [ENTER] to continue"));
  struct Colour {
    int row, column, foreground;
  };
  // Foregrounds are palette numbers, with 8 added for bold: ESC[1;31m is red, 4 + 8 = 12, and
  // ESC[1;33m is 6 + 8 = 14. The points sit on first or last characters, such as column 20 for the
  // T of the title and column 50 for the rule after it, so a colour that changes too early or late
  // is caught.
  for (const Colour& c :
       {Colour{3, 11, 15}, Colour{3, 20, 12}, Colour{3, 50, 15}, Colour{5, 14, 10},
        Colour{5, 58, 12}, Colour{6, 12, 15}, Colour{7, 14, 12}, Colour{7, 18, 11},
        Colour{7, 67, 14}, Colour{8, 14, 15}, Colour{13, 1, 10}, Colour{13, 12, 15}}) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
    EXPECT_EQ(board.screen_cell(c.row, c.column).foreground, c.foreground);
  }
  // In local play nothing may go down the line.
  EXPECT_EQ(board.world.caller_received(), "");
  EXPECT_EQ(board.ansi(), expected_ansi());  // showing never changes the files
  EXPECT_EQ(board.plain(), expected_plain());
}

TEST(ShowScores, NothingElseInTheBulletinActsAsAControlOnTheLocalScreen) {
  Scoreboard board;
  // A cursor move, a title change, a lone CR, a backspace, a line erase, an overlong colour
  // sequence and a lone LF; only ESC[31m and the CR LF pair may act. The literal is split after
  // \x07 because the C that follows is a hex digit and would become part of the escape.
  const std::string hostile = "A" + kEsc + "[5;5HB" + kEsc + "]0;title\x07" + "C\rD\x08" + kEsc +
                              "[2K" + kEsc + "[31mE" + kEsc + "[" + std::string(40, '1') + "m" +
                              "\r\nF\nG" + kEsc;
  board.world.write_file("CRAPS.SCR", hostile);
  board.world.sysop_types({""});
  board.run([&] { show_scores(board.visit); });
  // Controls that may not act appear as glyphs: ESC as an arrow, BEL as a bullet, CR as a note,
  // backspace as a box. ESC[31m leaves no trace in the text, which puts E in column 27.
  EXPECT_EQ(board.screen_row(1),
            "A\u2190[5;5HB\u2190]0;title\u2022C\u266aD\u25d8\u2190[2KE\u2190[" +
                std::string(40, '1') + "m");
  // The file's last bytes have no line end: the money line follows on the same row.
  EXPECT_EQ(board.screen_row(2), "F\u25d9G\u2190YOU HAVE $ 0");
  EXPECT_EQ(board.screen_cell(1, 27).foreground, 4);  // E, after the one SGR that acts
  // The emulated screen alone could hide a control it ignores, so the raw output is searched too.
  const std::string& sent = board.world.console_output();
  for (const std::string_view control : {"\x1b[5;5H", "\x1b]", "\x07", "\x08", "\x1b[2K"}) {
    EXPECT_THAT(sent, Not(HasSubstr(control))) << ::testing::PrintToString(control);
  }
}

TEST(ShowScores, ASequenceAcrossTheReadersChunksStillActs) {
  Scoreboard board;
  // 65534 letters and the two bytes ESC and [ make 65536, so a reader taking 64 KiB at a time gets
  // 1;31m only in its next chunk.
  board.world.write_file("CRAPS.SCR", std::string(65534, 'x') + kEsc + "[1;31mR\r\n");
  board.world.sysop_types({""});
  board.run([&] { show_scores(board.visit); });
  EXPECT_THAT(board.world.console_output(), HasSubstr(sgr_for(12, 0) + "R"));
  // An arrow would mean that the ESC at the end of the chunk was shown as text instead of being
  // held back.
  EXPECT_THAT(board.world.console_output(), Not(HasSubstr("\u2190")));
}

TEST(ShowScores, ARemoteCallerGetsTheChosenBulletinLineByLine) {
  // Each line of a bulletin as it goes down the caller's line: text, CR, then LF CR.
  auto as_sent = [](std::string file) {
    // Every line, the last one too, must end in CR LF. Without one, find gives npos, end + 2 wraps
    // to 1 and the loop does not end.
    std::string out;
    for (std::size_t at = 0; at < file.size();) {
      const std::size_t end = file.find("\r\n", at);
      out += file.substr(at, end - at) + "\r\n\r";
      at = end + 2;
    }
    return out;
  };
  for (const bool graphics : {true, false}) {
    SCOPED_TRACE(graphics ? "graphics" : "plain");
    Scoreboard board({.remote = true, .graphics = graphics});
    board.visit.caller.line_feed_after_cr = 0;  // the bulletin's line ends stay as they are
    board.world.write_file("CRAPS.SCR", expected_ansi());
    board.world.write_file("CRAPS.BBS", expected_plain());
    board.visit.player.money = 480;
    board.world.caller_types({""});
    EXPECT_EQ(board.run([&] { show_scores(board.visit); }), -1);
    const std::string& received = board.world.caller_received();
    const std::string lines = as_sent(graphics ? expected_ansi() : expected_plain());
    EXPECT_THAT(received, StartsWith(lines));
    // A caller with graphics gets a colour reset before the money line; one without gets its text
    // at once, with no escape sequence.
    EXPECT_THAT(received.substr(lines.size()), StartsWith(graphics ? kEsc + "[0m" : "YOU"));
    EXPECT_THAT(received, HasSubstr("YOU HAVE $"));
    EXPECT_THAT(received, HasSubstr(" 480\r\r"));
    // The sysop sees the ANSI version whatever the caller chose.
    EXPECT_EQ(board.screen_row(3), blanks(10) + times(kBoxGlyph, 8) +
                                       " TOURNAMENTAL CRAPS SCOREBOARD " + times(kBoxGlyph, 12));
  }
}

TEST(ShowScores, ACallerWhoHangsUpGetsNoFurtherLines) {
  Scoreboard board({.remote = true});
  board.world.write_file("CRAPS.SCR", expected_ansi());
  // Each bulletin line goes out as one write, so three writes are three lines and the three LFs
  // counted below. No key is scripted, because the prompt is not reached.
  board.world.drop_carrier_after_writes(3);
  EXPECT_EQ(board.run([&] { show_scores(board.visit); }), 0);
  EXPECT_EQ(board.world.sent_after_hangup(), "");
  EXPECT_EQ(
      std::count(board.world.caller_received().begin(), board.world.caller_received().end(), '\n'),
      3);
  EXPECT_THAT(board.world.caller_received(), Not(HasSubstr("YOU HAVE")));
}

TEST(ShowScores, MissingBulletins) {
  {
    // The two missing files are treated differently: an absent ANSI bulletin is made empty and the
    // visit goes on, while an absent plain one is a failure.
    SCOPED_TRACE("no ANSI bulletin: created empty, only the money line");
    Scoreboard board({.remote = true, .graphics = true});
    board.world.caller_types({""});
    board.run([&] { show_scores(board.visit); });
    EXPECT_EQ(board.ansi(), "");
    EXPECT_THAT(board.world.caller_received(), StartsWith(kEsc + "[0m"));
    EXPECT_EQ(board.screen_row(1), "YOU HAVE $ 0");
  }
  {
    SCOPED_TRACE("no plain bulletin for a caller without graphics: File not found");
    Scoreboard board({.remote = true, .graphics = false});
    board.world.caller_types({""});
    try {
      show_scores(board.visit);
      ADD_FAILURE() << "the scores were shown";
    } catch (const IoError& error) {
      EXPECT_EQ(failure_code_for(error.error_number), FailureCode::kFileNotFound);
    }
    // The failed open must not leave an empty file behind.
    EXPECT_FALSE(board.world.file_exists("CRAPS.BBS"));
  }
}

}  // namespace
}  // namespace craps::testing
