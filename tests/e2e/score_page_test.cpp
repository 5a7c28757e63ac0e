// The scoreboard page as a browser shows it: the real door writes it at a league import
// from a player file and another BBS's board full of hostile names, Debian's tidy reads it
// for errors, and headless Chromium renders it, once as the document it builds and once
// as a picture.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "league/stored_message.h"
#include "support/player_files.h"
#include "support/pty_runner.h"

namespace craps::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr milliseconds kRun{60000};  // a browser's first start on a busy machine is slow

struct Ran {
  bool ok = false;
  std::string out;  // standard output; standard error goes to its own file
};

// A program run to its end in `folder`, its output kept in files there.
Ran run_to_end(const std::string& program, std::vector<std::string> arguments,
               const TempFolder& folder, std::vector<std::string> environment) {
  const std::string out = folder.file("run.out"), err = folder.file("run.err");
  unlink(out.c_str());
  ChildProcess child({.program = program,
                      .arguments = std::move(arguments),
                      .folder = folder.path(),
                      .environment = std::move(environment)},
                     [out = out.c_str(), err = err.c_str()] {
                       setsid();
                       const int in = open("/dev/null", O_RDONLY);
                       const int to = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                       const int errors = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
                       if (in < 0 || to < 0 || errors < 0) _exit(125);
                       dup2(in, 0), dup2(to, 1), dup2(errors, 2);
                     });
  const std::optional<ExitStatus> status = child.wait_exit(kRun);
  if (!status) child.kill_and_reap();
  Ran ran{status && status->exited && status->code == 0, read_whole_file(out).value_or("")};
  if (!ran.ok) ADD_FAILURE() << program << " failed:\n" << read_whole_file(err).value_or("");
  return ran;
}

std::vector<std::string> chromium(const TempFolder& folder, std::vector<std::string> more) {
  std::vector<std::string> arguments = {"--headless", "--disable-gpu", "--no-first-run",
                                        // root, as CI runs, has no sandbox to run in
                                        "--no-sandbox",
                                        "--user-data-dir=" + folder.file("profile")};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The text of every cell of the class, as the browser's document serialises it.
std::vector<std::string> cells(const std::string& dom, std::string_view cell_class) {
  std::vector<std::string> texts;
  const std::regex cell("<td class=\"" + std::string(cell_class) + "\">([^<]*)</td>");
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), cell); it != std::sregex_iterator();
       ++it) {
    texts.push_back((*it)[1]);
  }
  return texts;
}

TEST(ScorePage, ABrowserShowsEveryNameAsTextAndTidyFindsNoFault) {
  TempFolder bbs;
  std::filesystem::create_directories(bbs.file("www"));
  std::filesystem::create_directories(bbs.file("msgs"));
  bbs.write("CRAPSUSR.DAT", stored_record("<svg onload=document.title=1>", "12-21-2026", " 900") +
                                stored_record("<script>alert(1)</script>", "12-21-2026", " 800") +
                                stored_record("Tom & \"Jerry\"", "12-21-2026", " 700") +
                                stored_record("Esc\x1b[31mRed", "12-21-2026", " 600") +
                                stored_record("M\x81ller \xDB\xB1", "12-21-2026", " 500"));
  bbs.write("LEAGUE.CFG",
            "league = WEBLG\nepoch = 1\naddress = 21:1/101\nbbs = Leaf One\narea = LEAGUE\n"
            "messages = msgs\nnodes = 21:1/100 21:1/101\nansi_bulletin = LEAGUE.SCR\n"
            "plain_bulletin = LEAGUE.BBS\n");
  bbs.write(
      "msgs/2.msg",
      encode_message(
          {.from = "Stoopside Craps",
           .to = "All",
           .subject = "League WEBLG board 3",
           .date_time = "21 Dec 26  07:05:09",
           .orig_node = 100,
           .orig_net = 1},
          {"\x01MSGID: 21:1/100 0badcafe",
           "CRAPSLEAGUE/1 league=WEBLG epoch=1 node=21:1/100 seq=3 date=2026-12-21",
           "1 950 </td></tr></table><b>Boss</b>", "--- x", " * Origin: Hub <i>&amp; (21:1/100)"}));
  const std::vector<std::string> environment = {"LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                                "HOME=" + bbs.path()};
  run_to_end(CRAPS_BINARY, {"--html", "www/scores.html", "--league-import"}, bbs, environment);
  ASSERT_TRUE(bbs.read("www/scores.html") && bbs.read("www/scores.inc.html"));

  // tidy's status is 0 only with neither an error nor a warning.
  const Ran tidy =
      run_to_end("/usr/bin/tidy", {"-q", "-e", bbs.file("www/scores.html")}, bbs, environment);
  EXPECT_TRUE(tidy.ok);

  const std::string page_url = "file://" + bbs.file("www/scores.html");
  const std::string dom =
      run_to_end("/usr/bin/chromium", chromium(bbs, {"--dump-dom", page_url}), bbs, environment)
          .out;
  EXPECT_THAT(dom, HasSubstr("<title>Craps scoreboard of Leaf One</title>"));  // no script ran
  EXPECT_THAT(
      cells(dom, "craps-name"),
      ElementsAre("&lt;svg onload=document.title=1&gt;", "&lt;script&gt;alert(1)&lt;/script&gt;",
                  "Tom &amp; \"Jerry\"", "Esc [31mRed", "M\u00FCller \u2588\u2592",
                  // the league's five: the hub's player first
                  "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;b&gt;Boss&lt;/b&gt;",
                  "&lt;svg onload=document.title=1&gt;", "&lt;script&gt;alert(1)&lt;/script&gt;",
                  "Tom &amp; \"Jerry\"", "Esc [31mRed"));
  EXPECT_THAT(cells(dom, "craps-bbs"), ::testing::Contains("Hub &lt;i&gt;&amp;amp;"));
  EXPECT_THAT(cells(dom, "craps-money"), ::testing::Contains("950"));
  EXPECT_THAT(dom, AllOf(Not(HasSubstr("<script")), Not(HasSubstr("<svg")), Not(HasSubstr("<b>")),
                         Not(HasSubstr("<i>"))));

  run_to_end("/usr/bin/chromium",
             chromium(bbs, {"--screenshot=" + bbs.file("page.png"), "--window-size=800,900",
                            "--hide-scrollbars", page_url}),
             bbs, environment);
  const std::string picture = bbs.read("page.png").value_or("");
  ASSERT_GT(picture.size(), 24u);
  EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(picture.substr(16, 8), std::string("\0\0\x03\x20\0\0\x03\x84", 8));  // 800 x 900
}

}  // namespace
}  // namespace craps::testing
