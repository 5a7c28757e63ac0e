// The scoreboard page for the BBS's web site: written wherever the bulletins are, every name
// as text whatever bytes it holds, the league's part as the last import left it.
#include "game/score_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "common/text.h"
#include "game/scoreboard.h"
#include "league/league.h"
#include "support/folder_platform.h"
#include "support/game_world.h"
#include "support/player_files.h"
#include "support/pty_runner.h"

namespace craps::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Month and day have two digits but hour and minute one, so the expected "07:05" also checks the
// zero padding.
constexpr LocalTime kNow{.year = 2026, .month = 12, .day = 22, .hour = 7, .minute = 5};

// Names no page may take as markup, a script, a reference or a control.
const std::string kHostile[] = {"<script>alert(1)</script>", "A&amp; \"Q\" 'S' <b>",
                                "Esc\x1b[31mRed\x07", "M\x81ller \xFF\xDB"};

// Walks the text one character at a time: the lead byte's top bits give the length, and the bytes
// after it must be continuation bytes. 0xC3 shifted right by 5 is 6, so two bytes; a bare 0x81
// matches no pattern and gets length 0.
bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80       ? 1
                               : lead >> 5 == 6  ? 2
                               : lead >> 4 == 14 ? 3
                               : lead >> 3 == 30 ? 4
                                                 : 0;
    // Length 0 has to be refused before the step at the loop's end, which would otherwise never
    // move on. The second half catches a character cut off by the end of the text.
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      // A continuation byte has the top two bits 10, which is 0x80 under the mask 0xC0.
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

// A folder whose player file holds the hostile names, and a platform on it with a fixed clock. A
// test makes the www folder itself before it calls publish.
struct PageFolder {
  PageFolder() {
    std::string records;
    int money = 900;
    for (const std::string& name : kHostile) {
      records += stored_record(name, "12-21-2026", " " + std::to_string(money));
      // The names get 900, 800, 700 and 600, so they rank in the order of kHostile.
      money -= 100;
    }
    folder.write("CRAPSUSR.DAT", records);
  }
  void publish() {
    publish_scoreboard(platform.files(), "CRAPS.SCR", "CRAPS.BBS",
                       {"www/scores.html", "Joe's <BBS>", page_time(kNow)});
  }
  // Must stay declared before platform, whose initializer uses the folder's path; members are
  // built in this order and destroyed in reverse.
  TempFolder folder;
  FolderPlatform platform{folder.path(), kNow};
};

TEST(ScorePage, TheFragmentIsNamedBesideThePage) {
  struct Case {
    std::string_view page, fragment;
  };
  // The mark goes before the last extension of the last path part. A dot in a folder's name does
  // not count, as in "my.site/scores", nor does a leading dot, as in ".scores"; both get it at the
  // end.
  for (const auto& [page, fragment] :
       {Case{"scores.html", "scores.inc.html"},
        Case{"/var/www/bbs/scores.html", "/var/www/bbs/scores.inc.html"},
        Case{"a/b.c.htm", "a/b.c.inc.htm"}, Case{"scores", "scores.inc"},
        Case{"my.site/scores", "my.site/scores.inc"}, Case{".scores", ".scores.inc"}}) {
    EXPECT_EQ(fragment_path(page), fragment);
  }
}

TEST(ScorePage, ABulletinsRewriteWritesThePageAndItsFragmentWithEveryNameAsText) {
  PageFolder bbs;
  std::filesystem::create_directory(bbs.folder.file("www"));
  bbs.publish();
  const std::string page = *bbs.folder.read("www/scores.html");
  const std::string fragment = *bbs.folder.read("www/scores.inc.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
  EXPECT_THAT(page, AllOf(HasSubstr("<meta charset=\"utf-8\">"), HasSubstr(fragment),
                          HasSubstr("<h1 class=\"craps-title\">Joe&#39;s &lt;BBS&gt;</h1>")));
  // The escape byte shows as a blank and the final bell leaves nothing. Bytes above 0x7F are read
  // as code page 437: 0x81 is ü, 0xFF a no-break space, 0xDB a full block. Four players leave the
  // fifth place to Computer, and without an import there is no league part.
  EXPECT_THAT(
      fragment,
      AllOf(HasSubstr("<td class=\"craps-place\">1</td><td class=\"craps-name\">"
                      "&lt;script&gt;alert(1)&lt;/script&gt;</td>"
                      "<td class=\"craps-money\">900</td>"),
            HasSubstr(">A&amp;amp; &quot;Q&quot; &#39;S&#39; &lt;b&gt;</td>"),
            HasSubstr(">Esc [31mRed</td>"), HasSubstr(">M\u00FCller \u00A0\u2588</td>"),
            HasSubstr("<td class=\"craps-name\">Computer</td><td class=\"craps-money\">0</td>"),
            HasSubstr("Written <time datetime=\"2026-12-22T07:05\">2026-12-22 07:05</time>"),
            Not(HasSubstr("craps-league"))));
  // Only the page's own markup: none of the names' brackets, and no script or outside load.
  for (const std::string& html : {page, fragment}) {
    EXPECT_TRUE(valid_utf8(html));
    EXPECT_THAT(html,
                AllOf(Not(HasSubstr("<script")), Not(HasSubstr("<b>")), Not(HasSubstr("src=")),
                      Not(HasSubstr("href")), Not(HasSubstr("\x1b"))));
  }
  // A single bracket let through from a name would upset this balance, even where none of the
  // searches above finds it.
  EXPECT_EQ(std::count(page.begin(), page.end(), '<'), std::count(page.begin(), page.end(), '>'));
}

TEST(ScorePage, AReplacedPageKeepsItsPermissionsAndAWrongPathChangesNeither) {
  PageFolder bbs;
  std::filesystem::create_directory(bbs.folder.file("www"));
  bbs.folder.write("www/scores.html", "old page");
  bbs.folder.write("www/scores.inc.html", "old fragment");
  using std::filesystem::perms;
  // A mode unlike the usual default for new files, so the check after publishing shows that the
  // old page's mode was carried over.
  std::filesystem::permissions(bbs.folder.file("www/scores.html"),
                               perms::owner_read | perms::owner_write | perms::group_read);
  bbs.publish();
  EXPECT_EQ(std::filesystem::status(bbs.folder.file("www/scores.html")).permissions(),
            perms::owner_read | perms::owner_write | perms::group_read);
  // Shows that the page really was rewritten, since an untouched one would have kept its
  // permissions too.
  EXPECT_THAT(*bbs.folder.read("www/scores.html"), HasSubstr("alert(1)"));

  // A fragment that cannot be replaced (a folder in its place) leaves the page as it was.
  std::filesystem::remove(bbs.folder.file("www/scores.inc.html"));
  std::filesystem::create_directory(bbs.folder.file("www/scores.inc.html"));
  // Puts known bytes back, so that the failed publish can be seen to leave them alone.
  bbs.folder.write("www/scores.html", "old page");
  EXPECT_THROW(bbs.publish(), IoError);
  EXPECT_EQ(*bbs.folder.read("www/scores.html"), "old page");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(bbs.folder.file("www"))) {
    left.push_back(entry.path().filename());
  }
  // No temporary file may stay behind after the failure; the second name is the folder made above.
  EXPECT_THAT(left, ::testing::UnorderedElementsAre("scores.html", "scores.inc.html"));
}

TEST(ScorePage, TheLeaguesPartIsWhatTheLastImportRanked) {
  PageFolder bbs;
  std::filesystem::create_directory(bbs.folder.file("msgs"));
  // The message folder is empty, so the import ranks only this board's own players and lists the
  // other node, 21:1/100, as not heard from.
  bbs.folder.write("LEAGUE.CFG",
                   "league = TESTLG\nepoch = 2026-12\naddress = 21:1/101\nbbs = Leaf <One>\n"
                   "area = CRAPSLEAGUE\nmessages = msgs\nnodes = 21:1/100 21:1/101\n"
                   "ansi_bulletin = LEAGUE.SCR\nplain_bulletin = LEAGUE.BBS\n");
  EXPECT_THAT(league_import(bbs.platform, "scores.html"),
              HasSubstr("Wrote scores.html and scores.inc.html"));
  const std::string page = *bbs.folder.read("scores.html");
  EXPECT_THAT(page, AllOf(HasSubstr("<h1 class=\"craps-title\">Leaf &lt;One&gt;</h1>"),
                          HasSubstr("<caption>League TESTLG, epoch 2026-12</caption>"),
                          HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;</td>"
                                    "<td class=\"craps-money\">900</td>"
                                    "<td class=\"craps-bbs\">Leaf &lt;One&gt;</td>"),
                          HasSubstr("<td class=\"craps-address\">21:1/100</td>"
                                    "<td class=\"craps-bbs\"></td>"
                                    "<td class=\"craps-unheard\">nothing heard</td>")));

  // A visit's end after it keeps the league's part, and the local one is afresh.
  bbs.folder.write("CRAPSUSR.DAT", stored_record("Newcomer", "12-22-2026", " 5000"));
  publish_scoreboard(bbs.platform.files(), "CRAPS.SCR", "CRAPS.BBS",
                     {"scores.html", "DOS", page_time(kNow)});
  const std::string after = *bbs.folder.read("scores.html");
  EXPECT_THAT(after, AllOf(HasSubstr("<caption>League TESTLG, epoch 2026-12</caption>"),
                           HasSubstr("alert(1)"), HasSubstr(">Newcomer</td>")));
}

// The names of a page's places, or of a plain bulletin's, in their order.
std::vector<std::string> page_names(const std::string& html) {
  std::vector<std::string> names;
  const std::string open = "<td class=\"craps-name\">";
  // Each find starts behind the previous name's opening tag, so the loop moves forward and ends
  // when no cell is left.
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
    at += open.size();
    // The name ends at the next '<', which works because brackets inside names are escaped. The
    // names are returned still escaped.
    names.push_back(html.substr(at, html.find('<', at) - at));
  }
  return names;
}
std::vector<std::string> bulletin_names(const std::string& plain) {
  std::vector<std::string> names;
  std::istringstream lines(plain);
  for (std::string line; std::getline(lines, line);) {
    // A place's line has '#' at offset 13. The length is checked first because substr throws when
    // its start lies beyond the end, and it also ensures that the whole name field is there.
    if (line.size() > 48 && line.substr(13, 1) == "#") {
      // The name field is 30 characters from offset 17, padded with blanks that are taken off
      // here.
      names.emplace_back(without_blanks(line.substr(17, 30)));
    }
  }
  return names;
}

TEST(ScorePage, EveryVisitsEndLeavesThePageInStepWithTheBulletins) {
  GameWorld game;
  // With 700 and 90 on file, the caller's final 350 lands between them, so the visit has to change
  // the order and not just add a line at the end.
  game.write_players(
      {player_record("Ann", kToday, " 700"), player_record("Bo & Co", kToday, " 90")});
  game.caller_answers({"Y", "", "P", "100", "", "Q", ""});
  game.bet_dice({4, 3});
  ASSERT_EQ(game.play_remote({}, {.score_page_path = "scores.html"}), 0);
  const std::string page = game.world.read_file("scores.html");
  const std::string fragment = game.world.read_file("scores.inc.html");
  EXPECT_THAT(page, HasSubstr(fragment));
  const std::vector<std::string> names = bulletin_names(game.world.read_file("CRAPS.BBS"));
  // Three players fill three of the five places, and Computer takes the other two.
  EXPECT_THAT(names, ::testing::ElementsAre("Ann", "JOHN DOE", "Bo & Co", "Computer", "Computer"));
  std::vector<std::string> escaped = names;
  // Only the third name holds a character that HTML escapes, so the rest of the two lists must
  // match letter for letter.
  escaped[2] = "Bo &amp; Co";
  EXPECT_EQ(page_names(fragment), escaped);
  EXPECT_THAT(fragment, HasSubstr("<td class=\"craps-money\">350</td>"));
}

TEST(ScorePage, TheLeagueTableReadsBackAndRefusesWhatItDidNotWrite) {
  // Tabs part the fields and line ends part the rows of the stored text. The tab and carriage
  // return inside these values must therefore come back as blanks, or they would add a field or a
  // row.
  const LeagueTable table{"LG",
                          "1",
                          "Here\tand\rthere",
                          {{"Ann\t<x>", "10", "Hub"}},
                          {{"1:2/3", "Hub", "2026-12-21"}, {"1:2/4", "", ""}}};
  const auto read = parse_league_table(league_table_text(table));
  // Fatal, because read is dereferenced below; the size checks are fatal for the same reason
  // before the indexing.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bbs, "Here and there");
  ASSERT_EQ(read->top.size(), 1u);
  EXPECT_EQ(read->top[0].name, "Ann <x>");
  ASSERT_EQ(read->members.size(), 2u);
  // A member not heard from has empty fields, which must survive the round trip without the row
  // being refused as too short.
  EXPECT_EQ(read->members[1].last_heard, "");
  // Refused in turn: no text at all, a first line with another number, a place with too few
  // fields, and rows without the right first line.
  for (std::string_view text :
       {"", "CRAPSTOP/2\r\n", "CRAPSTOP/1\r\nplace\tonly two\r\n", "no mark\r\nleague\tLG\r\n"}) {
    EXPECT_FALSE(parse_league_table(text)) << text;
  }
}

}  // namespace
}  // namespace craps::testing
