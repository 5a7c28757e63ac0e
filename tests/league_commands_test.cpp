// The league's commands as the sysop runs them: a wrong league file, a wrong key line, the
// import's report of signed and forged boards, and --league-check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/league_folder.h"
#include "support/player_files.h"

namespace craps::testing {
namespace {

using namespace league_fixture;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// One line of a good file is replaced by awkward but lawful spelling, and the other keys are
// checked as well, so a parser that lost its place at the odd lines would show it.
TEST(LeagueFile, ReadsEveryKeyAroundCommentsAndBlankLines) {
  std::string text = league_file();
  // The 14 characters of "bbs = Leaf One" give way to a value with blanks and a CR around it, an
  // empty line and a commented-out key. The blanks must go, the # inside "Joe's #1 BBS" must stay,
  // and "# nodes" must not count as a key, or the real 'nodes' line after it would be a second
  // one.
  text.replace(text.find("bbs = Leaf One"), 14, "  bbs =  Joe's #1 BBS  \r\n\n# nodes = 1:1/1");
  const LeagueConfig config = config_of(text);
  EXPECT_EQ(config.league, "TESTLG");
  EXPECT_EQ(config.epoch, "2026-12");
  EXPECT_EQ(config.address.text(), "21:1/101");
  EXPECT_EQ(config.bbs, "Joe's #1 BBS");
  EXPECT_EQ(config.area, "CRAPSLEAGUE");
  EXPECT_EQ(config.messages, "msgs");
  // This has to stop the test on a wrong count, since nodes[2] is read next.
  ASSERT_EQ(config.nodes.size(), 3u);
  EXPECT_EQ(config.nodes[2].text(), "21:1/102");
  EXPECT_EQ(config.ansi_bulletin, "LEAGUE.SCR");
  EXPECT_EQ(config.plain_bulletin, "LEAGUE.BBS");
}

TEST(LeagueFile, AWrongLineIsNamed) {
  struct Case {
    std::string_view replace, with, error;
  };
  for (const auto& [replace, with, error] : {
           // With the whole line taken out there is no line to point at, so this error names the
           // file instead of a number.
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
    // Only the first match is replaced, which is why some cases carry the newline: "21:1/102\n"
    // matches just where that address ends its line. Text that is not found makes replace() throw,
    // so a case that no longer fits the fixture fails rather than testing an unspoiled file.
    text.replace(text.find(replace), replace.size(), with);
    const auto parsed = parse_league_file(text);
    // std::get below throws on the other alternative, so a file that parsed after all has to end
    // the test here.
    ASSERT_TRUE(std::holds_alternative<LeagueFileError>(parsed));
    EXPECT_THAT(std::get<LeagueFileError>(parsed).text, HasSubstr(error));
  }
}

TEST(LeagueCommands, AWrongOrMissingLeagueFileExitsTwoAndWritesNothing) {
  // Two ways to be wrong: a file with its first 20 characters cut off, and no file at all, for
  // which the empty string stands.
  for (const std::string& text : {league_file().substr(20), std::string()}) {
    for (const std::string_view command : {"--league-export", "--league-import"}) {
      LeagueFolder bbs;
      if (text.empty())
        std::filesystem::remove(bbs.folder.file("LEAGUE.CFG"));
      else
        bbs.folder.write("LEAGUE.CFG", text);
      // Listed after the league file is written or removed, so that only what the command itself
      // does can make a difference.
      const std::vector<std::string> before = bbs.folder.entries();
      EXPECT_EQ(bbs.run(command), 2);
      EXPECT_THAT(bbs.err.str(), HasSubstr("LEAGUE.CFG"));
      // Nothing but the log's line of the command.
      std::vector<std::string> after = bbs.folder.entries();
      std::erase(after, "CRAPS.LOG");
      EXPECT_EQ(after, before);
      // The message area is looked into as well: an export that went on in spite of the error
      // would have left its message there.
      EXPECT_TRUE(std::filesystem::is_empty(bbs.folder.file("msgs")));
    }
  }
}

TEST(LeagueKeys, AWrongKeyLineIsNamed) {
  Keyed hub("21:1/100");
  const std::string good = hub.line;  // "key 21:1/100 = ..."
  // A public key is 44 characters of base64, 43 and one "=", and stands after "= " on the line.
  // Taking it apart lets the cases put it behind another address or shorten it.
  const std::string key = good.substr(good.find("= ") + 2, 44);
  struct Case {
    std::string lines, error;
  };
  for (const auto& [lines, error] : {
           // 40 of the 44 characters are still good base64 letters, so it is the length that gives
           // this key away. The case of 43 "!" and a "=" is the opposite: the right length with
           // letters base64 does not have.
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
    // One folder serves the four commands in turn. Status 2 stands for a wrong league file, apart
    // from the 1 of a command that failed at its work.
    for (const std::string_view command :
         {"--league-export", "--league-import", "--league-check", "--league-keygen"}) {
      EXPECT_EQ(bbs.run(command), 2);
      EXPECT_THAT(bbs.err.str(), HasSubstr(error));
    }
    // Keygen was among the commands, so a missing LEAGUE.KEY shows that it too read the league
    // file before making a key.
    EXPECT_FALSE(bbs.folder.read("LEAGUE.KEY"));
  }
  const LeagueConfig config = config_of(league_file() + good + "stale_days = 7\n");
  EXPECT_EQ(config.stale_days, 7);
  ASSERT_NE(config.key_of(*parse_ftn_address("21:1/100")), nullptr);
  // A member without a key line gives a null pointer, so a caller has to test the result before
  // using it.
  EXPECT_EQ(config.key_of(*parse_ftn_address("21:1/102")), nullptr);
}

// The hub signs a real board; the leaf gets it beside an altered copy. The import has to take the
// first, name the second, and still end with status 0, since a forged message is no failure of the
// command.
TEST(LeagueSigning, ImportSaysWhatItDroppedAndWhoIsUnsigned) {
  Keyed hub("21:1/100");
  hub.bbs.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", " 900"));
  ASSERT_EQ(hub.bbs.run("--league-export"), 0) << hub.bbs.err.str();
  const std::string genuine = *hub.bbs.folder.read("msgs/2.msg");
  LeagueFolder leaf;
  // Only the hub's key line is added, so 21:1/102 stays a member without one and must be reported
  // as unsigned.
  leaf.folder.write("LEAGUE.CFG", league_file() + hub.line);
  leaf.message("2.msg", genuine);
  // The copy claims seq 2 and more money under the old signature. Were the signature not checked,
  // board 2 would beat the genuine board 1 as the newer one and Fortune would stand on the
  // bulletin with 99999.
  leaf.message("3.msg",
               changed(changed(genuine, " seq=1 ", " seq=2 "), "1 900 Alice", "1 99999 Fortune"));
  ASSERT_EQ(leaf.run("--league-import"), 0) << leaf.err.str();
  EXPECT_THAT(
      leaf.out.str(),
      AllOf(HasSubstr("21:1/100 Leaf One: board 1 of 2026-12-22 in 2.msg, 1 player, signed"),
            HasSubstr("21:1/102: no board yet, unsigned (no key line in LEAGUE.CFG)"),
            HasSubstr("1 forged"),
            HasSubstr("Forged: 3.msg under 21:1/100: its signature is not 21:1/100's")));
  EXPECT_THAT(*leaf.folder.read("LEAGUE.BBS"),
              AllOf(HasSubstr("Alice"), Not(HasSubstr("Fortune"))));
}

// Two copies of one board seq under a keyed member: the one with the signed name wins
// over one without, which counts as forged; two that both verify and differ are both passed
// over, the member's board before them kept, and --league-check says so.
TEST(LeagueSigning, TwoCopiesOfOneSeqThatDiffer) {
  Keyed hub("21:1/100");
  // The hub needs the league file from its own side, with its own address. "Leaf One" is 8
  // characters long and becomes the name that the signed boards will carry.
  std::string config = league_file("21:1/100");
  config.replace(config.find("Leaf One"), 8, "The Hub");
  hub.bbs.folder.write("LEAGUE.CFG", config + hub.line);
  // Each call replaces the player file and exports it, which takes the next message number in the
  // folder and the next seq from LEAGUE.SEQ. The order of the calls below therefore fixes which
  // board is in which message.
  const auto export_with = [&](std::string_view money) {
    hub.bbs.folder.write("CRAPSUSR.DAT", stored_record("Alice", "12-21-2026", money));
    EXPECT_EQ(hub.bbs.run("--league-export"), 0) << hub.bbs.err.str();
  };
  export_with(" 100");                          // board 1, 2.msg
  export_with(" 900");                          // board 2, 3.msg
  hub.bbs.folder.write("LEAGUE.SEQ", "1\r\n");  // as a restored backup would leave it
  export_with(" 5000");                         // board 2 again, 4.msg
  const std::string first = *hub.bbs.folder.read("msgs/2.msg");
  const std::string second = *hub.bbs.folder.read("msgs/3.msg");
  const std::string again = *hub.bbs.folder.read("msgs/4.msg");
  // The literal is in two parts because a hex escape runs on over every hex digit after it: the C
  // and A of CRAPSSIG2 would become part of \x01 if they followed it directly.
  const std::string named_sig =
      second.substr(second.find("\x01"
                                "CRAPSSIG2: "));
  // The line of the signature that covers the name goes, its CR included, then the line with the
  // name, and the origin line gets another one. What is left still verifies as a signed board,
  // only its BBS name no longer does, so the third case shows it by its address.
  const std::string stripped =
      changed(changed(changed(second, named_sig.substr(0, named_sig.find('\r') + 1), ""),
                      "\x01"
                      "CRAPSBBS: The Hub\r",
                      ""),
              " * Origin: The Hub", " * Origin: A IS A SCAM");
  // `messages` become 2.msg, 3.msg and so on in the order given. `imported` and `checked` are
  // pieces of what the import and the check must say, and `shown_as` is the name beside Alice's
  // money.
  struct Case {
    std::string_view label;
    std::vector<std::string> messages;
    std::vector<std::string_view> imported, checked;
    std::string_view bulletin;  // Alice's money on the bulletin
    std::string_view shown_as = "The Hub";
  };
  // The first two cases differ only in order and must both end at 900, so the choice does not hang
  // on which copy is read first. In the last, boards of 900 and 5000 both verify as seq 2; neither
  // can be preferred, and board 1 with its 100 stands.
  const Case cases[] = {
      {"the signed copy first",
       {first, second, stripped},
       {"21:1/100 The Hub: board 2 of 2026-12-22 in 3.msg, 1 player, signed\n",
        "Forged: 4.msg under 21:1/100: a copy of board 2 without the signed BBS name another "
        "copy has\n"},
       {"skipped 4.msg, board 2 of 2026-12-22 under 21:1/100: forged: a copy of board 2",
        "1 forged or broken board"},
       "900"},
      {"the signed copy last",
       {first, stripped, second},
       {"21:1/100 The Hub: board 2 of 2026-12-22 in 4.msg, 1 player, signed\n",
        "Forged: 3.msg under 21:1/100: a copy of board 2 without the signed BBS name"},
       {"skipped 3.msg, board 2", "1 forged or broken board"},
       "900"},
      {"only the copy without the signed name",
       {first, stripped},
       {"21:1/100: board 2 of 2026-12-22 in 3.msg, 1 player, signed but not its BBS name (an "
        "older door's board): shown by its address\n"},
       {"  21:1/100: board 2 of 2026-12-22 in 3.msg, today\n"},
       "900",
       "21:1/100"},
      {"both signed and different",
       {first, second, again},
       {"21:1/100 The Hub: board 1 of 2026-12-22 in 2.msg, 1 player, signed\n",
        "Conflicting: board 2 of 2026-12-22 under 21:1/100 in 3.msg and 4.msg: both signed, "
        "and they differ; neither taken\n"},
       {"  Conflicting: board 2 of 2026-12-22 under 21:1/100 in 3.msg and 4.msg",
        "1 forged or broken board"},
       "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LeagueFolder leaf;
    leaf.folder.write("LEAGUE.CFG", league_file() + hub.line);
    for (std::size_t i = 0; i < c.messages.size(); ++i) {
      leaf.message(std::to_string(i + 2) + ".msg", c.messages[i]);
    }
    ASSERT_EQ(leaf.run("--league-import"), 0) << leaf.err.str();
    for (const std::string_view said : c.imported) EXPECT_THAT(leaf.out.str(), HasSubstr(said));
    const std::string bulletin = *leaf.folder.read("LEAGUE.BBS");
    // The money, two blanks and the BBS name are searched as one piece, so that they must stand on
    // the same row. The blank in front keeps "100" from matching the end of a longer number.
    EXPECT_THAT(bulletin,
                AllOf(HasSubstr(" " + std::string(c.bulletin) + "  " + std::string(c.shown_as)),
                      Not(HasSubstr("SCAM"))));
    // The check fails in any case: this BBS and 21:1/102 have sent nothing.
    EXPECT_EQ(leaf.run("--league-check"), 1);
    for (const std::string_view said : c.checked) {
      // Output and errors are joined because the expected pieces need only be said by the check,
      // on whichever of the two streams.
      EXPECT_THAT(leaf.out.str() + leaf.err.str(), HasSubstr(said));
    }
  }
}

// A board of `node` with its seq and date, as the member sent it.
std::string dated_board(std::string_view node, int seq, std::string_view date) {
  // The fixture's header carries the date 2026-12-21; its 10 characters are swapped for the wanted
  // date before the text is built around the header.
  std::string header = header_of(node, seq);
  header.replace(header.find("2026-12-21"), 10, date);
  return encode_message(tossed_header(), board_text(node, header, {"1 100 Player"}));
}

// Each case fills a fresh message area, runs the check and compares status and report. Status 0
// goes with "All well."; a silent member or a forged or broken board gives 1, while older boards,
// other leagues and unreadable files are merely counted.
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
  // Whole at this point; its case below cuts it off in front of the player's name. With seq 6 it
  // is newer than the hub's board 4, which must remain the last one heard.
  const std::string cut = dated_board("21:1/100", 6, "2026-12-22");
  // One board from each of the three members, 1, 0 and 3 days old. Cases built on these start
  // without a fault, so a status of 1 comes from what they add.
  const Message all_heard[] = {{"2.msg", dated_board("21:1/100", 4, "2026-12-21")},
                               {"3.msg", dated_board("21:1/101", 2, "2026-12-22")},
                               {"4.msg", dated_board("21:1/102", 9, "2026-12-19")}};
  // Copies the good boards and puts the extra ones behind them, leaving all_heard as it was for
  // the next case.
  const auto with = [&](std::vector<Message> more) {
    std::vector<Message> messages(std::begin(all_heard), std::end(all_heard));
    messages.insert(messages.end(), more.begin(), more.end());
    return messages;
  };
  // The limit is tested from both sides: on 2026-12-22 a board of 2026-12-19 is 3 days old and
  // well, one of 2026-12-18 is 4 days old and silent. With "stale_days = 5" the same 4 days are
  // well again.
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
    // Taken once the league file and messages are in place, so the comparison after the run sees
    // only what the check did.
    const std::vector<std::string> before = bbs.folder.entries();
    EXPECT_EQ(bbs.run("--league-check"), c.status) << bbs.out.str();
    for (std::string_view said : c.said) EXPECT_THAT(bbs.out.str(), HasSubstr(said));
    EXPECT_EQ(bbs.folder.entries(), before);  // nothing written, not even a lock
  }
}

}  // namespace
}  // namespace craps::testing
