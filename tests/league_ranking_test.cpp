// The newest board of each member ranked into the league's five places, and the league
// bulletins an import writes from them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/number_text.h"
#include "support/league_folder.h"
#include "support/player_files.h"

namespace craps::testing {
namespace {

using namespace league_fixture;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// A board offered to the newest boards, as one message gave it.
struct Offer {
  std::string_view node;
  std::uint64_t seq;
  std::vector<std::pair<std::string, float>> players;
};

// Builds a board directly, with no message text or signature, so the ranking is tested apart from
// the reading of messages.
MessageBoard board_of(const Offer& offer) {
  MessageBoard board;
  board.reading.board.header.node = *parse_ftn_address(offer.node);
  board.reading.board.header.seq = offer.seq;
  for (const auto& [name, amount] : offer.players) {
    // A player holds the amount both as text and as a number; both are made from the same value so
    // that they agree.
    board.reading.board.players.push_back({name, format_number(amount), amount});
  }
  // The name is derived from the address, so a place such as "C@BBS 21:1/100" tells which member's
  // board it came from.
  board.bbs = "BBS " + std::string(offer.node);
  return board;
}

TEST(LeagueRanking, KeepsEachNodesNewestBoardAndRanksAPlayerAsANameOnABbs) {
  // Offers are made in the order listed, then `top` must match all five places and the three
  // counts must match what was passed over. Counts that a case leaves out are expected to be 0.
  struct Case {
    std::string_view label;
    std::vector<std::pair<std::string, float>> own;  // this BBS is 21:1/101
    std::vector<Offer> offers;
    std::vector<std::string> top;  // name@bbs, the five places
    std::size_t older = 0, same_seq = 0, repeated = 0;
  };
  // Places nobody has earned go to the Computer, whose BBS is blank, so nothing follows the "@".
  const std::string computer = "Computer@";
  // The seq case offers 5 before 3 for one node and 1 before 2 for the other. One older board
  // comes too late and one is replaced, and both count, which gives older = 2. In the case of
  // equals 21:1/102 is offered first but ranks behind 21:1/100, so the order of offering does not
  // decide.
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
    // This BBS's own board goes to the ranking by itself and not through the newest boards, so its
    // seq of 0 is never compared with another.
    MessageBoard own = board_of({"21:1/101", 0, c.own});
    own.bbs = "Leaf One";
    NewestBoards newest;
    for (const Offer& offer : c.offers) newest.offer(board_of(offer));
    // The node list is passed for its order, which settles equal amounts between members.
    const LeagueTop top = rank_league(own, newest, config_of(league_file()).nodes);
    std::vector<std::string> places;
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
  // Larry is to be ranked with his 700 from the player file; Bill has nothing and must not be
  // counted among the players.
  bbs.folder.write("CRAPSUSR.DAT", stored_record("Local Larry", "12-21-2026", " 700") +
                                       stored_record("Broke Bill", "12-21-2026", "0"));
  bbs.message("1.msg", "highwater");
  // Seq 3 is overtaken by the board in 3.msg, so the 5000 must not count although it is the most
  // money the hub shows here under a whole, older board.
  bbs.message("2.msg", board_message("21:1/100", 3, {"1 5000 Stale"}));
  bbs.message("3.msg",
              board_message("21:1/100", 4, {"1 900 " + std::string(hub_name), "2 10 Hannah"}));
  bbs.message("4.msg", board_message("21:1/100", 4, {"1 9000 Same Seq"}));
  // The amount of 5000000000 is dropped by itself. The rest of the board stands, and Lucy is still
  // ranked.
  bbs.message("5.msg", board_message("21:1/102", 1, {"1 800 Leaf Lucy", "2 5000000000 Cheat"}));
  bbs.message("6.msg", "\x7f\x45LF junk");
  // Seq 9 would beat the member's board 1. Cut off before the player's name, it must be skipped as
  // broken and leave board 1 as the newest.
  const std::string cut = board_message("21:1/102", 9, {"1 99999 Cut"});
  bbs.message("7.msg", cut.substr(0, cut.find("Cut")));
  bbs.message("8.msg", board_message("21:1/999", 1, {"1 99999 Stranger"}));
  bbs.message("9.msg", encode_message(tossed_header(),
                                      board_text("21:1/100", header_of("21:1/100", 5, "OTHER"),
                                                 {"1 99999 Elsewhere"})));
  // A copy of this BBS's own export: its players must not be ranked, since the local ones come
  // from the player file, but its date does show under LAST HEARD.
  bbs.message("10.msg", board_message("21:1/101", 7, {"1 99999 Myself"}));
  bbs.message("notes.txt", "not a message");
}

// Three boards are ranked: the local players, 3.msg from 21:1/100 and 5.msg from 21:1/102. The
// four players are Harry, Lucy, Larry and Hannah. The other boards must each turn up under one of
// the reasons for skipping, while 1.msg and notes.txt are not counted at all.
TEST(LeagueImport, RanksEveryNodesNewestBoardIntoBothBulletinsAndCountsTheRest) {
  LeagueFolder bbs;
  toss_mixed_boards(bbs, "Hub\x1b[31mHarry");
  ASSERT_EQ(bbs.run("--league-import"), 0) << bbs.err.str();
  EXPECT_THAT(bbs.out.str(),
              AllOf(HasSubstr("3 boards, 4 players ranked"),
                    HasSubstr("21:1/100 The Hub: board 4 of 2026-12-21 in 3.msg, 2 players"),
                    HasSubstr("21:1/102 The Hub: board 1 of 2026-12-21 in 5.msg, 1 player, 1 "
                              "absurd amount dropped"),
                    HasSubstr("Skipped: 1 of this BBS, 1 older, 1 repeating a board's seq, 1 of "
                              "another league or epoch, 1 from outside the league, 1 cut short or "
                              "broken, 0 forged, 1 unreadable")));
  const std::string plain = *bbs.folder.read("LEAGUE.BBS");
  // Builds a row exactly as the plain bulletin prints it, with the money right-aligned in 15
  // columns. `money` may have at most 15 characters, because the subtraction is unsigned. A row is
  // 5 + 30 + 1 + 15 + 2 + 25 = 78 columns wide.
  const auto row = [](int place, std::string_view name, std::string_view money,
                      std::string_view bbs) {
    return " #" + std::to_string(place) + ") " + blank_padded(name, 30) + " " +
           std::string(15 - money.size(), ' ') + std::string(money) + "  " + blank_padded(bbs, 25) +
           "\r\n";
  };
  // The five rows are joined into one string, so they must follow each other directly and in this
  // order. The ESC in Harry's name has become a blank.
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
  // A second folder gets the same messages with the blank already in the name. If the two ANSI
  // bulletins are equal to the byte, nothing of the name's escape sequence came through.
  toss_mixed_boards(tame, "Hub [31mHarry");
  ASSERT_EQ(tame.run("--league-import"), 0) << tame.err.str();
  EXPECT_EQ(ansi, *tame.folder.read("LEAGUE.SCR"));
  for (const std::string& bulletin : {plain, ansi}) {
    // The five lines beyond the usual length are the LAST HEARD heading, the three members and the
    // blank line after them.
    EXPECT_EQ(std::count(bulletin.begin(), bulletin.end(), '\n'), kBulletinLines + 5);
  }
  // Only the plain bulletin is measured, since the colour sequences of the other take up bytes but
  // no columns. getline() leaves the CR on the line, so it is included in the 80.
  std::istringstream lines(plain);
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

// CP437 letters (0x80 to 0x9F among them) in a name go out on the board, come in on every
// member's, and stand on both league bulletins as on the local ones; the sysop's report
// shows the BBS's name in UTF-8.
TEST(LeagueImport, Cp437LettersReachEveryMembersBulletins) {
  LeagueFolder hub("21:1/100");
  std::string config = league_file("21:1/100");
  // In CP437 0x82 is é and 0x9A is Ü. The blank after \x82 and the end of the literal after \x9a
  // also keep the hex escapes from running on.
  config.replace(config.find("Leaf One"), 8, "Caf\x82 M\x9a");  // Café MÜ
  hub.folder.write("LEAGUE.CFG", config);
  hub.folder.write("CRAPSUSR.DAT", stored_record("M\x9aLLER", "12-21-2026", " 900") +
                                       stored_record("JOS\x90", "12-21-2026", " 800"));
  ASSERT_EQ(hub.run("--league-export"), 0) << hub.err.str();
  const std::string message = *hub.folder.read("msgs/2.msg");
  // The CR is part of the search, so the names must end where they should and carry the same bytes
  // as in the player file.
  EXPECT_THAT(message, AllOf(HasSubstr("1 900 M\x9aLLER\r"), HasSubstr("2 800 JOS\x90\r")));

  LeagueFolder leaf;
  leaf.message("2.msg", message);
  ASSERT_EQ(leaf.run("--league-import"), 0) << leaf.err.str();
  // Only the report to the sysop is converted: 0x82 becomes C3 A9 and 0x9A becomes C3 9C.
  EXPECT_THAT(leaf.out.str(), HasSubstr("21:1/100 Caf\xc3\xa9 M\xc3\x9c: board 1"));
  // Both bulletins keep the CP437 bytes, for the players' names and the BBS's name alike; a
  // conversion to UTF-8 here would make two characters of each such letter on a CP437 screen.
  for (const char* bulletin : {"LEAGUE.BBS", "LEAGUE.SCR"}) {
    SCOPED_TRACE(bulletin);
    EXPECT_THAT(*leaf.folder.read(bulletin),
                AllOf(HasSubstr("M\x9aLLER"), HasSubstr("JOS\x90"), HasSubstr("Caf\x82 M\x9a")));
  }
}

}  // namespace
}  // namespace craps::testing
