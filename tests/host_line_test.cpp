// The caller's line as today's hosts hand it over: DOOR32.SYS and its descriptor, and the
// line named on the command line, which wins over whatever the drop file says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "door/drop_files.h"
#include "door/start.h"
#include "support/door_files.h"
#include "support/fake_platform.h"
#include "support/scripted_random.h"
#include "visit/failure.h"

namespace craps::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Adopted = FakePlatform::AdoptedLine;
const HostLine kStdio{HostLine::Kind::kStdio};
// Descriptor 4 differs from the 5 in door32(), so the number of an adopted line shows which of the
// two won, the command line's or the drop file's. A default HostLine names no line and leaves the
// choice to the drop file.
const HostLine kSocket4{HostLine::Kind::kSocket, 4};

// A telnet caller on socket 5 at 38400, alias JANE, 45 minutes, ANSI.
std::string door32(const LineChanges& changes = {}) {
  // The changes are keyed by line, counted from 1: {2, "7"} puts 7 in place of the descriptor 5 on
  // the second line, {7, ""} empties the alias and {10, "0"} turns the graphics off.
  return crlf_lines(
      {"2", "5", "38400", "Host BBS 1.0", "17", "Jane Q Public", "JANE", "20", "45", "1", "1"},
      changes);
}

// Copies of everything the tests compare. They are taken before read() returns, because its fake
// platform and its visit are gone afterwards.
struct Read {
  CallerInfo caller;
  std::optional<FailureCode> failure;
  std::vector<Adopted> adopted;
  std::vector<std::string> opened;
  std::string sent;
};

// Reads a drop file of the given type, as start-up does after the configuration.
Read read(std::string_view type, const std::string& drop, HostLine host = {},
          int refuse_errno = 0) {
  // The visit is built on this platform and random source, so both are declared before it and
  // outlive it.
  FakePlatform world;
  ScriptedRandom random;
  Visit visit(world, random);
  visit.caller.bbs_type = std::string(type);
  visit.caller.drop_file_path = "DROP.SYS";
  visit.caller.port_speed = "NO";
  visit.caller.host_line = host;
  world.write_file("DROP.SYS", drop);
  // Zero leaves adoption alone. Any other value is the errno the fake gives when a line is to be
  // taken over, and it has to be set before the reader runs.
  if (refuse_errno != 0) world.refuse_adoption(refuse_errno);
  Read out;
  out.failure = drop_file_failure(visit);
  // Taken only after the reader has run, since the results come back in the same visit.caller that
  // carried the type, the path and the host line in.
  out.caller = visit.caller;
  out.adopted = world.adopted_lines();
  out.opened = world.opened_devices();
  out.sent = world.caller_received();
  return out;
}

TEST(Door32, TheReaderTakesTheCallerAndTheLine) {
  struct Case {
    std::string_view shape;
    std::string drop;
    std::string_view name, minutes;
    int graphics, local;
    std::string_view speed;
    // Two descriptors and the kind of line. A socket or serial descriptor stands in both places,
    // as in {5, 5}; the standard streams would be 0 and 1.
    std::vector<Adopted> adopted;
  };
  // Each row changes a good file and states all that follows from it. Type 0 is the console:
  // nothing is adopted and the speed reads "Local". An alias that is empty or blank falls back to
  // the real name on line six. An emulation of 2 counts as graphics, one that is no number does
  // not. In the last row rfind meets the final "1" line, so ten lines are left, and ten are
  // enough.
  const Case cases[] = {
      {"telnet", door32(), "JANE", "45", 1, 0, "38400", {{5, 5, LineKind::kTelnet}}},
      {"serial, no graphics, no alias",
       door32({{1, "1"}, {2, "7"}, {3, "19200"}, {7, ""}, {10, "0"}}),
       "Jane Q Public",
       "45",
       0,
       0,
       "19200",
       {{7, 7, LineKind::kSerialDescriptor}}},
      {"console", door32({{1, "0"}, {2, "0"}}), "JANE", "45", 1, 1, "Local", {}},
      {"blanks around numbers, a blank alias, emulation 2",
       door32({{1, " 2 "}, {2, " 12"}, {7, "   "}, {10, "2"}}),
       "Jane Q Public",
       "45",
       1,
       0,
       "38400",
       {{12, 12, LineKind::kTelnet}}},
      {"emulation that is no number",
       door32({{10, "ANSI"}}),
       "JANE",
       "45",
       0,
       0,
       "38400",
       {{5, 5, LineKind::kTelnet}}},
      {"eleventh line missing",
       door32().substr(0, door32().rfind("1\r\n")),
       "JANE",
       "45",
       1,
       0,
       "38400",
       {{5, 5, LineKind::kTelnet}}},
  };
  for (const Case& c : cases) {
    // The type is matched without regard to case, so both spellings must give the same result.
    for (std::string_view type : {"DOOR32", "door32"}) {
      SCOPED_TRACE(std::string(c.shape) + " / " + std::string(type));
      const Read got = read(type, c.drop);
      ASSERT_FALSE(got.failure) << static_cast<int>(*got.failure);
      EXPECT_EQ(got.caller.caller_name, c.name);
      EXPECT_EQ(got.caller.minutes_left, c.minutes);
      EXPECT_EQ(got.caller.ansi_graphics, c.graphics);
      EXPECT_EQ(got.caller.local_mode, c.local);
      // The two flags are opposites here: a console caller has local 1 and line feed 0, a caller
      // on a line has local 0 and line feed 1.
      EXPECT_EQ(got.caller.line_feed_after_cr, 1 - c.local);
      EXPECT_EQ(got.caller.connect_speed, c.speed);
      EXPECT_EQ(got.adopted, c.adopted);
      // A descriptor arrives already open, so no device may be opened by name in any row.
      EXPECT_TRUE(got.opened.empty());
    }
  }
}

TEST(Door32, BadFilesAndDescriptorsFailWithoutAWrite) {
  struct Case {
    std::string_view shape;
    std::string drop;
    int refuse_errno;
    FailureCode code;
  };
  // The search stops at the two "1" lines that follow each other, the tenth and eleventh, which
  // leaves nine. The reader's own test accepts ten, so this is the longest file that is still too
  // short.
  const std::string cut_at_nine = door32().substr(0, door32().find("1\r\n1\r\n"));
  // Rows with errno 0 must fail on the text alone: too few lines, a type other than 0, 1 or 2, or
  // a descriptor that is no usable number, 12345678901 being beyond a 32-bit int. The last three
  // rows read well and fail only because the platform refuses the descriptor; all three errnos end
  // in the same code.
  const Case cases[] = {
      {"nine lines", cut_at_nine, 0, FailureCode::kInputPastEnd},
      {"empty", "", 0, FailureCode::kInputPastEnd},
      {"type 3", door32({{1, "3"}}), 0, FailureCode::kNoMatchingCase},
      {"type -1", door32({{1, "-1"}}), 0, FailureCode::kNoMatchingCase},
      {"type TELNET", door32({{1, "TELNET"}}), 0, FailureCode::kNoMatchingCase},
      {"type empty", door32({{1, ""}}), 0, FailureCode::kNoMatchingCase},
      {"descriptor x", door32({{2, "x"}}), 0, FailureCode::kBadFileNumber},
      {"descriptor empty", door32({{2, ""}}), 0, FailureCode::kBadFileNumber},
      {"descriptor -5", door32({{2, "-5"}}), 0, FailureCode::kBadFileNumber},
      {"descriptor too big", door32({{2, "12345678901"}}), 0, FailureCode::kBadFileNumber},
      {"descriptor not open", door32(), EBADF, FailureCode::kBadFileNumber},
      {"descriptor no socket", door32(), ENOTSOCK, FailureCode::kBadFileNumber},
      {"descriptor no terminal", door32({{1, "1"}}), ENOTTY, FailureCode::kBadFileNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const Read got = read("DOOR32", c.drop, {}, c.refuse_errno);
    // Asserted before the next line dereferences the optional, which would be undefined when it is
    // empty.
    ASSERT_TRUE(got.failure);
    EXPECT_EQ(*got.failure, c.code);
    EXPECT_EQ(got.sent, "");
    EXPECT_TRUE(got.opened.empty());
  }
}

TEST(HostLine, ConsoleMarksMeanNoPortToOpenAndTheLineWins) {
  struct Case {
    std::string_view type;
    std::string drop;
    std::string_view name;
    int graphics;
  };
  // The first five files mark the caller as local, each in its format's way. The last one has a
  // type and a descriptor that are no numbers, which would fail if the drop file chose the line;
  // with a host line given they are not held against it. The name and the graphics still come from
  // the file, and the PCBOARD name keeps its padding.
  const Case cases[] = {
      {"DOOR.SYS", crlf_lines({"COM0:", "0", "8", "", "", "", "", "", "",   "DOOR USER",
                               "",      "",  "",  "", "", "", "", "", "30", "GR"}),
       "DOOR USER", 1},
      {"PCBOARD", pcboard_record({.name = "PC USER", .port = '0', .filler = ' '}),
       "PC USER                  ", 1},
      {"RBBS",
       crlf_lines(
           {"RBBS BBS", "", "", "COM0", "2400 BAUD,N,8,1", "", "R", "USER", "", "0", "20", "30"}),
       "R USER", 0},
      {"WILDCAT",
       filler_lines(29, {{1, "WILD USER"}, {2, "0"}, {5, "30"}, {6, "COLOR"}, {28, "LOCAL"}}),
       "WILD USER", 1},
      {"DOOR32", door32({{1, "0"}, {2, "0"}}), "JANE", 1},
      {"DOOR32", door32({{1, "not a type"}, {2, "-"}}), "JANE", 1},
  };
  for (const Case& c : cases) {
    for (const HostLine& host : {kStdio, kSocket4}) {
      SCOPED_TRACE(std::string(c.type) +
                   (host.kind == HostLine::Kind::kStdio ? " stdio" : " socket"));
      const Read got = read(c.type, c.drop, host);
      ASSERT_FALSE(got.failure) << static_cast<int>(*got.failure);
      // The caller is remote whatever the file's console mark says. Without a host line the same
      // DOOR32 type 0 gives local 1, line feed 0 and the speed "Local".
      EXPECT_EQ(got.caller.local_mode, 0);
      EXPECT_EQ(got.caller.line_feed_after_cr, 1);
      EXPECT_EQ(got.caller.caller_name, c.name);
      EXPECT_EQ(got.caller.ansi_graphics, c.graphics);
      EXPECT_NE(got.caller.connect_speed, "Local");
      // The line was taken over at start-up; the reader opens and adopts nothing.
      EXPECT_TRUE(got.opened.empty());
      EXPECT_TRUE(got.adopted.empty());
    }
  }
}

TEST(HostLine, ATypeOfNoReaderStillFailsAsIfOnAPortWithoutAName) {
  for (const HostLine& host : {kStdio, kSocket4}) {
    // The text is a good DOOR32 file, but the type picks the reader and QBBS has none. An empty
    // optional never equals a code, so a read that succeeded would fail this check too.
    EXPECT_EQ(read("QBBS", door32(), host).failure, FailureCode::kBadFileName);
  }
}

TEST(HostLine, ASpeedTheTablesLackIsShownNotRefused) {
  // A record of 128 blanks with only a few places filled. The speed takes the five bytes from
  // offset 13, and the blank that pads "9600 " is gone from the expected "9600".
  std::string pcboard(128, ' ');
  pcboard.replace(11, 1, "Y");
  pcboard.replace(13, 5, "9600 ");
  pcboard[109] = 30;
  pcboard[125] = '1';
  const std::string wildcat = filler_lines(29, {{2, "7"}, {29, "COM1"}});  // no speed code 7
  struct Case {
    std::string_view type;
    std::string drop;
    std::string_view speed;
  };
  for (const Case& c : {Case{"PCBOARD", pcboard, "9600"}, Case{"WILDCAT", wildcat, "7"}}) {
    SCOPED_TRACE(c.type);
    // The same file is read twice. On a host line the speed is only shown, so an unknown one
    // passes through as text; below, without a host line, it makes the read fail.
    const Read on_host = read(c.type, c.drop, kStdio);
    ASSERT_FALSE(on_host.failure);
    EXPECT_EQ(on_host.caller.connect_speed, c.speed);
    // On a serial port the speed still has to be one the table knows.
    EXPECT_EQ(read(c.type, c.drop).failure, FailureCode::kNoMatchingCase);
  }
}

// A run of the whole door on the fake platform. A test writes its files and sets the caller's
// typing first, then calls run() once and looks at what the platform recorded.
struct Door {
  explicit Door(FakeOptions options = {}) : world(options) {}
  FakePlatform world;
  ScriptedRandom random;
  int run(HostLine host) { return run_door(world, random, "DOOR.CFG", {.host_line = host}); }
  // The player file, under whichever spelling of its name the door created it.
  std::string players() {
    for (const auto& entry : std::filesystem::directory_iterator(world.root())) {
      std::string name = entry.path().filename().string();
      if (name == "CRAPSUSR.DAT" || name == "crapsusr.dat") return world.read_file(name);
    }
    // No player file gives the same empty string as an empty one, so a test that expects ""
    // accepts either.
    return {};
  }
};

TEST(HostLine, AWholeVisitOnEachKindOfLine) {
  struct Case {
    std::string_view shape;
    std::string_view type;
    std::string drop;
    HostLine host;
    std::vector<Adopted> adopted;
  };
  // The third row would adopt nothing by its drop file, which says type 0, so the adopted 4 can
  // only come from the command line. The fourth names COM1, yet the streams 0 and 1 are taken and
  // no device is opened.
  const Case cases[] = {
      {"DOOR32 telnet", "DOOR32", door32(), {}, {{5, 5, LineKind::kTelnet}}},
      {"DOOR32 serial", "DOOR32", door32({{1, "1"}}), {}, {{5, 5, LineKind::kSerialDescriptor}}},
      {"--socket with DOOR32 type 0",
       "DOOR32",
       door32({{1, "0"}}),
       kSocket4,
       {{4, 4, LineKind::kTelnet}}},
      {"--stdio with DOOR.SYS COM1",
       "DOOR.SYS",
       crlf_lines({"COM1:", "2400", "8", "", "", "", "", "", "",   "JANE",
                   "",      "",     "",  "", "", "", "", "", "45", "GR"}),
       kStdio,
       {{0, 1, LineKind::kStream}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    // With --stdio the streams are the caller's line, so the fake gets no console beside them.
    Door door(FakeOptions{.console = c.host.kind != HostLine::Kind::kStdio});
    door.world.write_file("DOOR.CFG", door_config("DROP.SYS", c.type));
    door.world.write_file("DROP.SYS", c.drop);
    door.world.caller_types({"Y", "", "Q", ""});
    EXPECT_EQ(door.run(c.host), 0);
    // The exit status alone could hide a visit that ended early, so the typed script must be used
    // up as well.
    EXPECT_TRUE(door.world.script_done());
    EXPECT_EQ(door.world.adopted_lines(), c.adopted);
    EXPECT_TRUE(door.world.opened_devices().empty());
    const std::string& sent = door.world.caller_received();
    EXPECT_THAT(sent, HasSubstr("Do you wish to use ANSI graphics? (Y/N): "));
    EXPECT_THAT(sent, HasSubstr("Now Returning to BBS\r\n"));
    EXPECT_THAT(door.players(), HasSubstr("JANE "));
    EXPECT_FALSE(door.world.file_exists("door.ERR"));
  }
}

TEST(HostLine, ALineThatCannotBeTakenFailsBeforeAnythingIsRead) {
  for (const int refused : {EBADF, ENOTSOCK}) {
    Door door;
    door.world.write_file("DOOR.CFG", door_config("DROP.SYS", "DOOR32"));
    door.world.write_file("DROP.SYS", door32());
    door.world.refuse_adoption(refused);
    EXPECT_EQ(door.run(kSocket4), 1);
    // The platform records the attempt even though it refuses it, so this shows that descriptor 4
    // was tried once and nothing else after it.
    EXPECT_THAT(door.world.adopted_lines(), ElementsAre(Adopted{4, 4, LineKind::kTelnet}));
    EXPECT_THAT(door.world.read_file("door.ERR"), HasSubstr("ERROR 52 "));
    EXPECT_THAT(door.world.console_output(), HasSubstr("BAD FILE NAME OR NUMBER"));
    // Without a line there is nobody to write to: the failure goes to the console and door.ERR,
    // and no player file is made.
    EXPECT_EQ(door.world.caller_received(), "");
    EXPECT_EQ(door.players(), "");
  }
}

TEST(HostLine, AFailureAfterTheLineIsTakenReachesTheCallerHeadless) {
  Door door(FakeOptions{.console = false});
  EXPECT_EQ(door.run(kStdio), 1);  // no DOOR.CFG
  // The missing configuration is reported to the caller, so the line must have been taken before
  // DOOR.CFG was looked for. The whole text is compared, which also shows that nothing was sent
  // ahead of the message.
  EXPECT_EQ(door.world.caller_received(),
            "File not found\r\n\r\nClosing Stoopside Craps\r\nNow Returning to BBS\r\n");
  EXPECT_THAT(door.world.read_file("door.ERR"), HasSubstr("ERROR 53 "));
  EXPECT_EQ(door.world.console_output(), "");
}

}  // namespace
}  // namespace craps::testing
