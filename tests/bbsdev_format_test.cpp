// BBSDEV.DRP read as a table of files: the host's own example, then one row per rule broken.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "door/bbsdev_format.h"
#include "support/door_files.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;

// 2026-12-25T12:30:00Z.
constexpr std::int64_t kHalfPastNoon = 1798201800;

// A fault is recorded as a failure with its text and an empty drop comes back, so the test goes on
// to its own comparisons; std::get on a result that holds a fault would throw instead.
BbsdevDrop parsed(std::string_view bytes) {
  auto result = parse_bbsdev(bytes);
  if (auto* fault = std::get_if<BbsdevFault>(&result)) {
    ADD_FAILURE() << bbsdev_fault_text(*fault);
    return {};
  }
  return std::get<BbsdevDrop>(result);
}

TEST(BbsdevDropFile, TheHostsExampleGivesEveryValueTheDoorUses) {
  const BbsdevDrop drop = parsed(bbsdev_file());
  EXPECT_EQ(drop.minor_version, 0);
  EXPECT_EQ(drop.comm, BbsdevComm::kSocket);
  EXPECT_EQ(drop.descriptor, 5);
  EXPECT_EQ(drop.alias, "Gus Sardine");
  EXPECT_EQ(drop.user_key, kBbsdevKey);
  EXPECT_EQ(drop.width, 80);
  EXPECT_EQ(drop.height, 25);
  EXPECT_TRUE(drop.ansi);
  EXPECT_EQ(drop.logoff, kHalfPastNoon);
  EXPECT_EQ(drop.encoding, "IBM437");
  EXPECT_EQ(drop.board_name, "Stoop BBS");
  EXPECT_EQ(drop.node, 1);
  EXPECT_TRUE(drop.local_display);
}

// A descriptor of -1 means the line type has none, which leaves 0 free as a real one: the serial
// row gives 0 and must get 0 back, not be taken as missing.
TEST(BbsdevDropFile, LineEndsVersionsAndEachCommunicationsType) {
  std::string lf_only = bbsdev_file();
  // Takes the CR out of each CR LF, so the lines end in LF alone.
  std::erase(lf_only, '\r');
  std::string unended = bbsdev_file();
  // The last two bytes are the CR LF of the last line; without them the line must still count as
  // present.
  unended.resize(unended.size() - 2);
  struct Case {
    std::string title, bytes;
    BbsdevComm comm;
    int descriptor;
  };
  for (const auto& [title, bytes, comm, descriptor] : {
           Case{"LF alone", lf_only, BbsdevComm::kSocket, 5},
           Case{"no end on the last line", unended, BbsdevComm::kSocket, 5},
           Case{"1.7 with a line appended", bbsdev_file({{1, "1.7"}, {20, "appended"}}),
                BbsdevComm::kSocket, 5},
           Case{"local", bbsdev_file({{2, "local"}, {3, ""}}), BbsdevComm::kLocal, -1},
           Case{"stdio", bbsdev_file({{2, "stdio"}, {3, ""}}), BbsdevComm::kStdio, -1},
           Case{"serial on descriptor 0", bbsdev_file({{2, "serial"}, {3, "0"}}),
                BbsdevComm::kSerial, 0},
       }) {
    SCOPED_TRACE(title);
    const BbsdevDrop drop = parsed(bytes);
    EXPECT_EQ(drop.comm, comm);
    EXPECT_EQ(drop.descriptor, descriptor);
    EXPECT_EQ(drop.board_name, "Stoop BBS");
  }
}

// The rows start from the good file and spoil it, mostly in one line; the fault must name the line
// where the rule fails, counted from 1.
TEST(BbsdevDropFile, EachBrokenRuleIsRefusedWithItsLineAndWhy) {
  std::string short_file = bbsdev_file();
  short_file.resize(short_file.rfind("1\r\n"));  // ends after line 17
  struct Case {
    std::string bytes;
    int line;
    std::string_view why;
  };
  for (const auto& [bytes, line, why] : {
           Case{short_file, 18, "missing"},
           Case{"", 1, "missing"},
           Case{"\xEF\xBB\xBF" + bbsdev_file(), 1, "byte-order mark"},
           Case{bbsdev_file({{4, "Gus \xC3("}}), 4, "not valid UTF-8"},
           Case{bbsdev_file({{13, "en\xC0\xAF"}}), 13, "not valid UTF-8"},
           Case{bbsdev_file({{20, "\xED\xA0\x80"}}), 20, "not valid UTF-8"},
           Case{bbsdev_file({{6, "80\r132"}}), 6, "bare CR"},
           Case{bbsdev_file({{4, "Gus\x1b[2J"}}), 4, "control character"},
           Case{bbsdev_file({{1, "2.0"}}), 1, "not 1.x"},
           Case{bbsdev_file({{1, "1"}}), 1, "MAJOR.MINOR"},
           Case{bbsdev_file({{2, "telnet"}}), 2, "none of local"},
           Case{bbsdev_file({{2, "Socket"}}), 2, "none of local"},
           Case{bbsdev_file({{2, "winserial"}}), 2, "a winserial line"},
           Case{bbsdev_file({{2, "uart"}}), 2, "a uart line"},
           Case{bbsdev_file({{2, "fossil"}}), 2, "a fossil line"},
           Case{bbsdev_file({{2, "stdio"}}), 3, "a parameter where"},
           Case{bbsdev_file({{3, ""}}), 3, "no descriptor"},
           Case{bbsdev_file({{3, "-1"}}), 3, "the descriptor is not a number"},
           Case{bbsdev_file({{4, " "}}), 4, "the alias is empty"},
           Case{bbsdev_file({{5, ""}}), 5, "the user key is empty"},
           Case{bbsdev_file({{6, "0"}}), 6, "from 1 to 65535"},
           Case{bbsdev_file({{7, "65536"}}), 7, "from 1 to 65535"},
           Case{bbsdev_file({{7, " 25"}}), 7, "screen height"},
           Case{bbsdev_file({{8, "y"}}), 8, "neither Y nor N"},
           Case{bbsdev_file({{9, ""}}), 9, "neither Y nor N"},
           Case{bbsdev_file({{11, "2026-12-25 12:30:00"}}), 11, "YYYY-MM-DDTHH:MM:SSZ"},
           Case{bbsdev_file({{11, "2026-02-29T12:30:00Z"}}), 11, "logoff time"},
           Case{bbsdev_file({{11, "2026-12-25T24:00:00Z"}}), 11, "logoff time"},
           Case{bbsdev_file({{12, ""}}), 12, "the encoding is empty"},
           Case{bbsdev_file({{15, ""}}), 15, "the board's name is empty"},
           Case{bbsdev_file({{17, "cosysop"}}), 17, "access level"},
           Case{bbsdev_file({{18, "-1"}}), 18, "the node"},
           Case{bbsdev_file({{19, "yes"}}), 19, "local display"},
           Case{bbsdev_file({{2, "local"}, {3, ""}, {19, "N"}}), 19, "needs the local display"},
       }) {
    SCOPED_TRACE(bytes);
    const auto result = parse_bbsdev(bytes);
    // Stops this test here, because std::get below throws when the file was accepted.
    ASSERT_TRUE(std::holds_alternative<BbsdevFault>(result));
    const BbsdevFault& fault = std::get<BbsdevFault>(result);
    EXPECT_EQ(fault.line, line);
    EXPECT_THAT(bbsdev_fault_text(fault), HasSubstr("line " + std::to_string(line) + ": "));
    EXPECT_THAT(fault.reason, HasSubstr(why));
  }
}

TEST(BbsdevDropFile, AFaultNeverQuotesTheLineItFoundItIn) {
  for (const LineChanges& changes :
       {LineChanges{{5, std::string(kBbsdevKey) + "\x7f"}}, LineChanges{{5, "key\xC3"}}}) {
    const auto result = parse_bbsdev(bbsdev_file(changes));
    ASSERT_TRUE(std::holds_alternative<BbsdevFault>(result));
    EXPECT_EQ(std::get<BbsdevFault>(result).line, 5);
    EXPECT_THAT(bbsdev_fault_text(std::get<BbsdevFault>(result)), ::testing::Not(HasSubstr("key")));
  }
}

// Encoding names match in either case but must be spelled as known: UTF8 without its hyphen falls
// to ASCII, like any name not recognised here.
TEST(BbsdevDropFile, TheEncodingChoosesTheCharsetAndTheLogoffTheMinutes) {
  for (const auto& [encoding, charset] : {std::pair{"IBM437", Charset::kCp437},
                                          {"cp437", Charset::kCp437},
                                          {"437", Charset::kCp437},
                                          {"UTF-8", Charset::kUtf8},
                                          {"utf-8", Charset::kUtf8},
                                          {"US-ASCII", Charset::kAscii},
                                          {"ISO-8859-1", Charset::kAscii},
                                          {"UTF8", Charset::kAscii}}) {
    SCOPED_TRACE(encoding);
    EXPECT_EQ(charset_for_encoding(encoding), charset);
  }
  EXPECT_EQ(utc_text(kHalfPastNoon), "2026-12-25T12:30:00Z");
  // A leap day's last second checks the calendar in both directions: the text gives 1835481599,
  // and that number gives the same text back below.
  EXPECT_EQ(std::get<BbsdevDrop>(parse_bbsdev(bbsdev_file({}, "2028-02-29T23:59:59Z"))).logoff,
            1835481599);
  EXPECT_EQ(utc_text(1835481599), "2028-02-29T23:59:59Z");
  // Minutes are rounded down: 1800 seconds are 30, 1799 are 29, and 59 are 0. At the logoff itself
  // and after it there is no value at all, so a caller with 0 minutes can be told from one whose
  // time has passed.
  EXPECT_EQ(minutes_until(kHalfPastNoon, kHalfPastNoon - 1800), 30);
  EXPECT_EQ(minutes_until(kHalfPastNoon, kHalfPastNoon - 1799), 29);
  EXPECT_EQ(minutes_until(kHalfPastNoon, kHalfPastNoon - 59), 0);
  EXPECT_EQ(minutes_until(kHalfPastNoon, kHalfPastNoon), std::nullopt);
  EXPECT_EQ(minutes_until(kHalfPastNoon, kHalfPastNoon + 600), std::nullopt);
}

}  // namespace
}  // namespace craps::testing
