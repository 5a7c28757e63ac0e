/*
 * Checks how drop files of several types become a caller: name, time left, speed, graphics and the
 * text of the serial device to open. Table tests start from a good file, change single lines or
 * bytes and hand each case to expect_reading, which reads it into a fresh Reading and compares the
 * result with an Expected. The tests on real hosts' files, unknown types and oversized lines use
 * Reading directly. Where the screen, door.ERR, exit code or line matter, Door runs the whole
 * program through run_door instead. Both build their own fake platform, so no case sees what
 * another left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "door/drop_files.h"
#include "door/start.h"
#include "support/door_files.h"
#include "support/fake_platform.h"
#include "support/screen.h"
#include "support/scripted_random.h"
#include "visit/failure.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The end of a device text: port, colon and speed go before it, as in "COM1:2400" +
// ",N,8,1,CS,DS,CD". The reader stores the same text in line_params.
constexpr std::string_view kNoParity = ",N,8,1,CS,DS,CD";
constexpr std::string_view kEvenParity = ",E,7,1,CS,DS,CD";

// --- Drop-file fixtures: a realistic file per type, with single lines changed per case.

// Only the first `count` lines of a text file.
std::string first_lines(const std::string& file, int count) {
  std::size_t at = 0;
  // After each round the position is just past a newline, so "a\nb\n" cut to one line gives "a\n".
  // When the file runs out of newlines the position becomes npos, the loop ends and substr returns
  // the whole text.
  for (int i = 0; i < count && at != std::string::npos; ++i) {
    at = file.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return file.substr(0, at);
}

// --- Reading a drop file into a fresh visit.

enum class Graphics { kOn, kOff, kUnchanged };

// The defaults describe the usual caller on COM1 at 2400, so a case names just what differs from
// them. Cases set members by designated initializers, which must follow the order of declaration:
// moving a member here can stop them from compiling.
struct Expected {
  std::string caller_name = "JOHN DOE";
  std::string minutes_left = "30";
  int local_mode = 0;
  Graphics graphics = Graphics::kOn;
  std::string port_name = "COM1";
  std::string port_speed = "2400";
  std::string connect_speed = "2400";
  std::string line_params = std::string(kNoParity);
  // COM1 goes with 1020 and 1022. The cases below show 764 and 766 for COM2, and for most types
  // also for other names; RBBS leaves both at 0 for a port it does not know.
  std::uint16_t modem_control_port = 1020;
  std::uint16_t modem_status_port = 1022;
  int line_feed_after_cr = 1;
  std::string bbs_name = "CONFIG BBS";
  std::string device = "COM1:2400,N,8,1,CS,DS,CD";  // empty: no port opened
};

// Braces left empty for expected mean the usual caller, and a port speed left out means "NO".
struct Case {
  std::string title;
  std::string type;
  std::string contents;
  Expected expected;
  // With "NO" the port is opened at the speed the file gives. A number such as "19200" is used for
  // the port whatever the file says.
  std::string port_speed = "NO";  // configuration line 8
};

// A graphics flag no reader writes, so a reader that leaves graphics alone shows it.
constexpr int kGraphicsUntouched = 7;

// The platform and the random source must stay above the visit: it is built from them, and members
// are constructed in the order of declaration.
struct Reading {
  FakePlatform world;
  ScriptedRandom random;
  Visit visit{world, random};

  Reading(std::string_view type, std::string_view contents, std::string_view port_speed = "NO") {
    CallerInfo& caller = visit.caller;
    caller.bbs_name = "CONFIG BBS";
    caller.bbs_type = std::string(type);
    caller.drop_file_path = "drops/caller.dat";
    caller.port_speed = std::string(port_speed);
    caller.ansi_graphics = kGraphicsUntouched;
    // Goes with the untouched graphics flag: a reader that sets graphics either way replaces this
    // text, so one that leaves it alone can be told from one that turns graphics off.
    visit.terminal.ansi.bold = "untouched";
    world.write_file(caller.drop_file_path, contents);
  }

  // The failure the reading ended in, if any.
  std::optional<FailureCode> read() { return drop_file_failure(visit); }
};

// Reads one case and compares each field of the caller. A reading that fails ends this function
// but not the table, so the remaining cases still run.
void expect_reading(const Case& c) {
  SCOPED_TRACE(c.type + ": " + c.title);
  Reading reading(c.type, c.contents, c.port_speed);
  ASSERT_EQ(reading.read(), std::nullopt);
  const CallerInfo& caller = reading.visit.caller;
  const Expected& e = c.expected;
  EXPECT_EQ(caller.caller_name, e.caller_name);
  EXPECT_EQ(caller.minutes_left, e.minutes_left);
  EXPECT_EQ(caller.local_mode, e.local_mode);
  EXPECT_EQ(caller.port_name, e.port_name);
  EXPECT_EQ(caller.port_speed, e.port_speed);
  EXPECT_EQ(caller.connect_speed, e.connect_speed);
  EXPECT_EQ(caller.line_params, e.line_params);
  EXPECT_EQ(caller.modem_control_port, e.modem_control_port);
  EXPECT_EQ(caller.modem_status_port, e.modem_status_port);
  EXPECT_EQ(caller.line_feed_after_cr, e.line_feed_after_cr);
  EXPECT_EQ(caller.bbs_name, e.bbs_name);
  // The flag and the escape text must agree: with graphics on, bold is the ANSI sequence, and with
  // graphics off it is empty, not merely unused.
  const std::string& bold = reading.visit.terminal.ansi.bold;
  switch (e.graphics) {
    case Graphics::kOn:
      EXPECT_EQ(caller.ansi_graphics, 1);
      EXPECT_EQ(bold, "\x1b[1m");
      break;
    case Graphics::kOff:
      EXPECT_EQ(caller.ansi_graphics, 0);
      EXPECT_EQ(bold, "");
      break;
    case Graphics::kUnchanged:
      EXPECT_EQ(caller.ansi_graphics, kGraphicsUntouched);
      EXPECT_EQ(bold, "untouched");
      break;
  }
  const auto& opened = reading.world.opened_devices();
  if (e.device.empty()) {
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(reading.world.line_open());
  } else {
    // Compares the whole list, so a second open, or one with another text, fails as well as a
    // missing one.
    EXPECT_EQ(opened, std::vector<std::string>{e.device});
  }
}

// A console caller: nothing opened, speed "Local", register numbers untouched.
Expected at_console(Expected e) {
  // Works on its own copy and keeps the name, minutes, BBS name and graphics it was given. Readers
  // that fill in more before they notice the console need those fields set again afterwards, as
  // the PCBOARD and RBBS tests do.
  e.local_mode = 1;
  e.connect_speed = "Local";
  e.port_name = "";
  // The configured value stays, because a console caller's file speed is not put in its place.
  e.port_speed = "NO";
  e.line_params = "";
  e.modem_control_port = 0;
  e.modem_status_port = 0;
  e.line_feed_after_cr = 0;
  e.device = "";
  return e;
}

TEST(DropFiles, Wildcat) {
  // Words are matched in capitals only: "local", "com1" and "color" are not taken for LOCAL, COM1
  // and COLOR. LOCAL is noticed before graphics, so MONO in the same file has no effect. Lines
  // that are absent read as empty, and an empty port name still gets the second pair of registers.
  const std::vector<Case> cases = {
      {"a caller on COM1", "WILDCAT", wildcat_file(), {}},
      {"speed codes map through the table",
       "WILDCAT",
       wildcat_file({{2, " 3"}}),
       {.port_speed = "9600", .connect_speed = "9600", .device = "COM1:9600,N,8,1,CS,DS,CD"}},
      {"code 4",
       "WILDCAT",
       wildcat_file({{2, "4"}}),
       {.port_speed = "19200", .connect_speed = "19200", .device = "COM1:19200,N,8,1,CS,DS,CD"}},
      {"code 1",
       "WILDCAT",
       wildcat_file({{2, "1"}}),
       {.port_speed = "300", .connect_speed = "300", .device = "COM1:300,N,8,1,CS,DS,CD"}},
      {"code 2",
       "WILDCAT",
       wildcat_file({{2, "2"}}),
       {.port_speed = "1200", .connect_speed = "1200", .device = "COM1:1200,N,8,1,CS,DS,CD"}},
      {"an empty speed line counts as 0", "WILDCAT", wildcat_file({{2, ""}}), {}},
      {"at the console", "WILDCAT", wildcat_file({{28, "LOCAL"}, {6, "MONO"}}),
       at_console({.graphics = Graphics::kUnchanged})},
      {"local in lower case is no console caller", "WILDCAT", wildcat_file({{28, "local"}}), {}},
      {"COM2",
       "WILDCAT",
       wildcat_file({{29, "COM2"}}),
       {.port_name = "COM2",
        .modem_control_port = 764,
        .modem_status_port = 766,
        .device = "COM2:2400,N,8,1,CS,DS,CD"}},
      {"com1 in lower case takes COM2's registers",
       "WILDCAT",
       wildcat_file({{29, "com1"}}),
       {.port_name = "com1",
        .modem_control_port = 764,
        .modem_status_port = 766,
        .device = "com1:2400,N,8,1,CS,DS,CD"}},
      {"color in lower case changes nothing",
       "WILDCAT",
       wildcat_file({{6, "color"}}),
       {.graphics = Graphics::kUnchanged}},
      {"MONO", "WILDCAT", wildcat_file({{6, "MONO"}}), {.graphics = Graphics::kOff}},
      {"seven data bits",
       "WILDCAT",
       wildcat_file({{27, "7E1"}}),
       {.line_params = std::string(kEvenParity), .device = "COM1:2400,E,7,1,CS,DS,CD"}},
      {"a fixed port speed",
       "WILDCAT",
       wildcat_file(),
       {.port_speed = "19200", .device = "COM1:19200,N,8,1,CS,DS,CD"},
       "19200"},
      {"no in lower case",
       "WILDCAT",
       wildcat_file({{2, "4"}}),
       {.port_speed = "19200", .connect_speed = "19200", .device = "COM1:19200,N,8,1,CS,DS,CD"},
       "no"},
      {"a file of one line",
       "WILDCAT",
       "JANE\r\n",
       {.caller_name = "JANE",
        .minutes_left = "",
        .graphics = Graphics::kUnchanged,
        .port_name = "",
        .modem_control_port = 764,
        .modem_status_port = 766,
        .device = ":2400,N,8,1,CS,DS,CD"}},
  };
  for (const Case& c : cases) expect_reading(c);
}

TEST(DropFiles, DoorSys) {
  // The type matches in any case, the values inside the file do not. The file cut to three lines
  // still opens its port, since port, speed and data bits come first; the name and minutes stay
  // empty and nothing fails.
  const std::vector<Case> cases = {
      {"a caller on COM1", "DOOR.SYS", door_sys_file(), {}},
      {"the type in lower case", "door.sys", door_sys_file(), {}},
      {"COM0: is the console, before graphics", "DOOR.SYS",
       door_sys_file({{1, "COM0:"}, {20, "NG"}}), at_console({.graphics = Graphics::kUnchanged})},
      {"com1: in lower case takes COM2's registers",
       "DOOR.SYS",
       door_sys_file({{1, "com1:"}}),
       {.port_name = "com1",
        .modem_control_port = 764,
        .modem_status_port = 766,
        .device = "com1:2400,N,8,1,CS,DS,CD"}},
      {"COM2:",
       "DOOR.SYS",
       door_sys_file({{1, "COM2:"}}),
       {.port_name = "COM2",
        .modem_control_port = 764,
        .modem_status_port = 766,
        .device = "COM2:2400,N,8,1,CS,DS,CD"}},
      {"NG", "DOOR.SYS", door_sys_file({{20, "NG"}}), {.graphics = Graphics::kOff}},
      {"gr in lower case changes nothing",
       "DOOR.SYS",
       door_sys_file({{20, "gr"}}),
       {.graphics = Graphics::kUnchanged}},
      {"seven data bits",
       "DOOR.SYS",
       door_sys_file({{3, "7"}}),
       {.line_params = std::string(kEvenParity), .device = "COM1:2400,E,7,1,CS,DS,CD"}},
      {"a fixed port speed",
       "DOOR.SYS",
       door_sys_file(),
       {.port_speed = "19200", .device = "COM1:19200,N,8,1,CS,DS,CD"},
       "19200"},
      {"the speed is taken unchanged",
       "DOOR.SYS",
       door_sys_file({{2, "fast"}}),
       {.port_speed = "fast", .connect_speed = "fast", .device = "COM1:fast,N,8,1,CS,DS,CD"}},
      {"a short file",
       "DOOR.SYS",
       first_lines(door_sys_file(), 3),
       {.caller_name = "", .minutes_left = "", .graphics = Graphics::kUnchanged}},
  };
  for (const Case& c : cases) expect_reading(c);
}

// This type is one record with fields at fixed places, so cases change fields of the record and
// not lines.
TEST(DropFiles, Pcboard) {
  // The minutes are turned from a number into text with a place for the sign in front: 30 gives "
  // 30" and -300 gives "-300".
  const Expected normal{.minutes_left = " 30"};
  // The name field is 25 characters wide and is not trimmed: the 8 of "JOHN DOE" and 17 blanks.
  const std::string padded_name = "JOHN DOE" + std::string(17, ' ');
  Expected console = at_console({.caller_name = padded_name, .minutes_left = " 30"});
  // Port 0 is noticed after the graphics byte has been handled, so the line feed flag and the line
  // parameters are already set, unlike for the other console callers.
  console.line_feed_after_cr = 1;
  console.line_params = std::string(kNoParity);
  const auto with = [&](auto change) {
    Expected e = normal;
    e.caller_name = padded_name;
    change(e);
    return e;
  };
  const std::vector<Case> cases = {
      {"a caller on COM1; the name keeps its blanks", "PCBOARD", pcboard_record({}),
       with([](Expected&) {})},
      {"a full 25-character name", "PCBOARD", pcboard_record({.name = "ABCDEFGHIJKLMNOPQRSTUVWXY"}),
       with([](Expected& e) { e.caller_name = "ABCDEFGHIJKLMNOPQRSTUVWXY"; })},
      {"port 0 is the console, after graphics", "PCBOARD", pcboard_record({.port = '0'}), console},
      {"port 3 takes COM2's registers", "PCBOARD", pcboard_record({.port = '3'}),
       with([&](Expected& e) {
         // The name is "COM" and the port's digit. Any digit but 1 gets the second pair of
         // registers in these cases.
         e.port_name = "COM3";
         e.modem_control_port = 764;
         e.modem_status_port = 766;
         e.device = "COM3:2400,N,8,1,CS,DS,CD";
       })},
      {"7: even parity, no graphics", "PCBOARD", pcboard_record({.graphics = '7'}),
       with([](Expected& e) {
         // This one byte decides two things: '7' turns graphics off and picks even parity, while
         // 'N' turns graphics off and leaves the line at no parity.
         e.graphics = Graphics::kOff;
         e.line_params = std::string(kEvenParity);
         e.device = "COM1:2400,E,7,1,CS,DS,CD";
       })},
      {"N: no graphics", "PCBOARD", pcboard_record({.graphics = 'N'}),
       with([](Expected& e) { e.graphics = Graphics::kOff; })},
      {"another graphics byte sets nothing", "PCBOARD", pcboard_record({.graphics = 'y'}),
       with([](Expected& e) {
         e.graphics = Graphics::kUnchanged;
         // With an unknown graphics byte no parameters are chosen either, so the device text stops
         // after the speed.
         e.line_params = "";
         e.device = "COM1:2400";
       })},
      {"no minutes", "PCBOARD", pcboard_record({.minutes = 0}),
       with([](Expected& e) { e.minutes_left = " 0"; })},
      {"negative minutes", "PCBOARD", pcboard_record({.minutes = -300}),
       with([](Expected& e) { e.minutes_left = "-300"; })},
      {"19200", "PCBOARD", pcboard_record({.speed = "19200"}), with([](Expected& e) {
         e.port_speed = e.connect_speed = "19200";
         e.device = "COM1:19200,N,8,1,CS,DS,CD";
       })},
      {"300 with blanks", "PCBOARD", pcboard_record({.speed = "  300"}), with([](Expected& e) {
         // The blanks that fill the five-character speed field are dropped here, while RBBS keeps
         // the one after its 300.
         e.port_speed = e.connect_speed = "300";
         e.device = "COM1:300,N,8,1,CS,DS,CD";
       })},
      {"1200 on a fixed port", "PCBOARD", pcboard_record({.speed = "1200"}), with([](Expected& e) {
         // A fixed speed goes to the port alone: the device is opened at 19200 while connect_speed
         // still tells the caller's own 1200.
         e.port_speed = "19200";
         e.connect_speed = "1200";
         e.device = "COM1:19200,N,8,1,CS,DS,CD";
       }),
       "19200"},
      {"bytes after the first record are ignored", "PCBOARD", pcboard_record({.size = 4000}),
       with([](Expected&) {})},
  };
  for (const Case& c : cases) expect_reading(c);
}

TEST(DropFiles, Rbbs) {
  // This type brings its own BBS name, which replaces the one from the configuration.
  const Expected normal{.bbs_name = "RBBS BBS"};
  const auto with = [&](auto change) {
    Expected e = normal;
    change(e);
    return e;
  };
  Expected console = at_console(normal);
  // The port name is stored before COM0 is recognized as the console, so it stays set, though no
  // port is opened.
  console.port_name = "COM0";
  const std::vector<Case> cases = {
      {"a caller on COM1; minutes from line 12", "RBBS", rbbs_file(), normal},
      {"twelve lines are enough", "RBBS", first_lines(rbbs_file(), 12), normal},
      {"19200 BAUD", "RBBS", rbbs_file({{5, "19200 BAUD,N,8,1"}}), with([](Expected& e) {
         e.port_speed = e.connect_speed = "19200";
         e.device = "COM1:19200,N,8,1,CS,DS,CD";
       })},
      {"300 BAUD keeps its blank", "RBBS", rbbs_file({{5, "300 BAUD,N,8,1"}}),
       with([](Expected& e) {
         // The speed is cut by width and not at the blank: "2400" fills four characters, so a
         // speed of three digits keeps the blank behind it, in the device text too.
         e.port_speed = e.connect_speed = "300 ";
         e.device = "COM1:300 ,N,8,1,CS,DS,CD";
       })},
      {"its own parity", "RBBS", rbbs_file({{5, "2400 BAUD,E,7,1"}}), with([](Expected& e) {
         e.line_params = std::string(kEvenParity);
         e.device = "COM1:2400,E,7,1,CS,DS,CD";
       })},
      {"a fixed port speed is also shown", "RBBS", rbbs_file(), with([](Expected& e) {
         // Here the fixed speed replaces connect_speed as well, where WILDCAT, DOOR.SYS and
         // PCBOARD keep the caller's own.
         e.port_speed = e.connect_speed = "19200";
         e.device = "COM1:19200,N,8,1,CS,DS,CD";
       }),
       "19200"},
      {"COM0 is the console, after graphics", "RBBS", rbbs_file({{4, "COM0"}}), console},
      {"graphics off", "RBBS", rbbs_file({{10, "0"}}),
       with([](Expected& e) { e.graphics = Graphics::kOff; })},
      {"COM2", "RBBS", rbbs_file({{4, "COM2"}}), with([](Expected& e) {
         e.port_name = "COM2";
         e.modem_control_port = 764;
         e.modem_status_port = 766;
         e.device = "COM2:2400,N,8,1,CS,DS,CD";
       })},
      {"COM3 has no registers", "RBBS", rbbs_file({{4, "COM3"}}), with([](Expected& e) {
         // COM1 and COM2 have register numbers here and other names get 0, while the device is
         // still opened by its name.
         e.port_name = "COM3";
         e.modem_control_port = 0;
         e.modem_status_port = 0;
         e.device = "COM3:2400,N,8,1,CS,DS,CD";
       })},
      {"com1 in lower case has no registers", "RBBS", rbbs_file({{4, "com1"}}),
       with([](Expected& e) {
         e.port_name = "com1";
         e.modem_control_port = 0;
         e.modem_status_port = 0;
         e.device = "com1:2400,N,8,1,CS,DS,CD";
       })},
      {"a short speed line is taken whole", "RBBS", rbbs_file({{5, "2400"}}), with([](Expected& e) {
         // A full line ends in the six characters ",N,8,1". This one has just four, so all of it
         // serves as the parameters and as the speed too, and 2400 stands twice in the device
         // text.
         e.line_params = "2400,CS,DS,CD";
         e.device = "COM1:24002400,CS,DS,CD";
       })},
  };
  for (const Case& c : cases) expect_reading(c);
}

// --- The drop files a real host writes, byte for byte.

std::string fixture(std::string_view name) {
  // Binary mode keeps carriage returns and odd bytes as the host wrote them. A missing file fails
  // the check below but does not stop the test: an empty text is returned.
  std::ifstream file(std::string(CRAPS_FIXTURES) + "/" + std::string(name), std::ios::binary);
  EXPECT_TRUE(file) << name;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Every drop file two hosts write for one telnet caller, read as the README's chains and door
// entries read them, with the caller's line on the command line: who the caller is, with and
// without --aliases, the time left as the file gives it, the node, and whether the file alone
// would make the caller local. WWIV's caller is DICER, real name Jane Q Doe, with 8
// minutes; Magicka's is dicer, real name Jane Doe, with 239.
TEST(DropFiles, AsTheHostsWriteThemForATelnetCaller) {
  struct HostCase {
    std::string_view host, file, type;
    std::string name, alias;  // without and with --aliases
    std::string minutes;
    std::string speed;  // what the status bar shows
    // Empty for the files that yield no node number: CALLINFO.BBS and DORINFO1.DEF.
    std::optional<int> node;
    // What local_mode becomes when the same file is read with no line from the command line. That
    // is true for WWIV's DOOR32.SYS alone.
    bool local_without_line;
  };
  const HostCase cases[] = {
      {"wwiv", "door.sys", "DOOR.SYS", "Jane Q Doe", "DICER", "8", "38400", 1, false},
      {"wwiv", "callinfo.bbs", "WILDCAT", "Jane Q Doe", "Jane Q Doe", "8", "9600", {}, false},
      {"wwiv", "dorinfo1.def", "RBBS", "DICER ", "DICER ", "8", "3840", {}, false},
      // Seconds where minutes belong: the README keeps these two out of the chains.
      {"wwiv", "pcboard.sys", "PCBOARD", "DICER", "DICER", " 593", "38400", 1, false},
      {"wwiv", "door32.sys", "DOOR32", "DICER", "DICER", "480", "38400", 1, true},
      // Real names on DOOR.SYS line 10 and in DORINFO1.DEF: the README asks for --aliases.
      {"magicka", "door.sys", "DOOR.SYS", "Jane Doe", "dicer", "239", "38400", 1, false},
      {"magicka", "dorinfo1.def", "RBBS", "Jane Doe", "Jane Doe", "239", "3840", {}, false},
      {"magicka", "door32.sys", "DOOR32", "dicer", "dicer", "239", "38400", 1, false},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(std::string(c.host) + "/" + std::string(c.file));
    const std::string bytes = fixture(std::string(c.host) + "/" + std::string(c.file));
    for (const bool aliases : {false, true}) {
      Reading reading(c.type, bytes);
      CallerInfo& caller = reading.visit.caller;
      // The aliases flag and the host's line must be in place before read(), which decides by them
      // whose name to take and whether to open a port.
      caller.aliases = aliases;
      caller.host_line = {.kind = HostLine::Kind::kSocket, .socket = 6};
      ASSERT_EQ(reading.read(), std::nullopt);
      // The flag changes the outcome for the two DOOR.SYS files; the other rows expect the same
      // name both times.
      EXPECT_EQ(caller.caller_name, aliases ? c.alias : c.name);
      EXPECT_EQ(caller.minutes_left, c.minutes);
      EXPECT_EQ(caller.node, c.node);
      // The line given on the command line outranks the file, even for the one file that would
      // make the caller local by itself.
      EXPECT_EQ(caller.local_mode, 0);
      EXPECT_EQ(caller.ansi_graphics, 1);
      EXPECT_EQ(c.type == "RBBS" ? caller.port_speed : caller.connect_speed, c.speed);
      // Reading neither opens a port nor takes over the socket, so the number 6 need not belong to
      // a real one.
      EXPECT_TRUE(reading.world.opened_devices().empty());
      EXPECT_TRUE(reading.world.adopted_lines().empty());
    }
    // The same bytes again without a host line. The outcome of read() is left unchecked, as
    // local_mode is the point here.
    Reading alone(c.type, bytes);
    alone.read();
    EXPECT_EQ(alone.visit.caller.local_mode, c.local_without_line ? 1 : 0);
  }
}

// No reader runs, so the port name and caller fields stay empty and port_speed keeps its "NO".
// Joined with the colon they make ":NO", and the reading itself still reports no failure.
TEST(DropFiles, ATypeOfNoReaderOpensAPortWithoutAName) {
  Reading reading("QBBS", wildcat_file());
  EXPECT_EQ(reading.read(), std::nullopt);
  EXPECT_EQ(reading.world.opened_devices(), std::vector<std::string>{":NO"});
  EXPECT_EQ(reading.visit.caller.connect_speed, "");
  EXPECT_EQ(reading.visit.caller.caller_name, "");
}

TEST(DropFiles, LongLinesAndJunkStayBounded) {
  const std::string huge(3 << 20, 'N');
  // The length 6 must be given, because the text begins with a zero byte, which would otherwise
  // end it at once.
  Reading door("DOOR.SYS", door_sys_file({{10, huge}, {20, std::string("\0\xff\x1b[2J", 6)}}));
  EXPECT_EQ(door.read(), std::nullopt);
  // The name of 3 MB is cut to the limit, not refused.
  EXPECT_EQ(door.visit.caller.caller_name, huge.substr(0, kMaxDropLineLength));
  EXPECT_EQ(door.visit.caller.ansi_graphics, kGraphicsUntouched);

  // A line end inside a line of megabytes does not slip a line in.
  Reading rbbs("RBBS", rbbs_file({{3, huge}}));
  EXPECT_EQ(rbbs.read(), std::nullopt);
  EXPECT_EQ(rbbs.visit.caller.minutes_left, "30");
  EXPECT_EQ(rbbs.visit.caller.port_name, "COM1");
}

// --- Failures reach the one handler: message, log line, closing lines, no port.

struct Door {
  // Runs the whole door from its configuration, where Reading stops after the drop file.
  FakePlatform world;
  ScriptedRandom random;

  Door(std::string_view type, std::optional<std::string> drop, std::string_view speed = "NO") {
    world.write_file("DOOR.CFG", door_config("DROP.DAT", type, speed, "THE BBS"));
    // Passing nullopt leaves the configuration pointing at a file that does not exist, which
    // differs from an empty one: error 53 against 62 for PCBOARD and RBBS.
    if (drop) world.write_file("DROP.DAT", *drop);
  }
  int run() { return run_door(world, random, "DOOR.CFG"); }
  std::string row(int n) {
    // Replays the whole console output on a new screen at each call, so rows can be asked for in
    // any order. Rows count from 1.
    Screen screen(world.console_rows());
    screen.feed(world.console_output());
    return screen.row(n);
  }
};

TEST(DropFiles, FailuresAreShownLoggedAndClosedLocally) {
  struct Failure {
    std::string title;
    std::string type;
    std::optional<std::string> drop;
    // Zero lets the port open; another value is the error the platform gives when the door tries.
    int refuse_errno;
    std::string code;  // as the log line writes it
    // Empty for codes that print no message of their own, which moves the closing lines up by one
    // row.
    std::string message;
  };
  const std::vector<Failure> failures = {
      {"missing drop file", "DOOR.SYS", std::nullopt, 0, " 53 ", "File not found"},
      {"WILDCAT speed code off the table", "WILDCAT", wildcat_file({{2, "5"}}), 0, " 39 ", ""},
      {"WILDCAT speed code 0.5", "WILDCAT", wildcat_file({{2, "0.5"}}), 0, " 39 ", ""},
      {"PCBOARD at 9600", "PCBOARD", pcboard_record({.speed = "9600"}), 0, " 39 ", ""},
      {"PCBOARD cut short", "PCBOARD", pcboard_record({.size = 127}), 0, " 62 ", ""},
      {"empty PCBOARD", "PCBOARD", "", 0, " 62 ", ""},
      {"RBBS of eleven lines", "RBBS", first_lines(rbbs_file(), 11), 0, " 62 ", ""},
      {"empty RBBS", "RBBS", "", 0, " 62 ", ""},
      {"a device text the platform rejects", "DOOR.SYS", door_sys_file(), EINVAL, " 64 ",
       "Bad file name specified"},
      {"a port that is busy", "DOOR.SYS", door_sys_file(), EBUSY, " 68 ", ""},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.title);
    Door door(f.type, f.drop);
    if (f.refuse_errno != 0) door.world.refuse_open(f.refuse_errno);
    EXPECT_EQ(door.run(), 1);  // a failure: the host sees it
    EXPECT_EQ(door.world.read_file("door.ERR"),
              "Stoopside Craps ERROR" + f.code + "at line 0 on 12-21-1990 at 14:03:22\r\n");
    // The number of rows the message takes. With one, rows 2 and 3 are blank and the closing lines
    // are on 4 and 5; without one, they are on 3 and 4.
    const int first = f.message.empty() ? 0 : 1;
    if (first == 1) {
      EXPECT_EQ(door.row(1), f.message);
    }
    EXPECT_EQ(door.row(first + 1), "");
    EXPECT_EQ(door.row(first + 2), "");
    EXPECT_EQ(door.row(first + 3), "Closing Stoopside Craps");
    EXPECT_EQ(door.row(first + 4), "Now Returning to BBS");
    EXPECT_EQ(door.world.caller_received(), "");
    EXPECT_FALSE(door.world.line_open());
    // A refused open is still listed, so the last two cases count one. The others must fail before
    // a port is tried.
    EXPECT_EQ(door.world.opened_devices().size(), f.refuse_errno != 0 ? 1u : 0u);
  }
}

// --- The line that was opened is the line that is watched, whatever its registers.

TEST(DropFiles, EveryRemoteCallerIsWatchedThroughTheOpenedLine) {
  // None of these ports gets COM1's registers: RBBS leaves COM3 at 0, and the other two get COM2's
  // pair. A watch by register number would look in the wrong place.
  const std::vector<std::pair<std::string, std::string>> callers = {
      {"RBBS", rbbs_file({{4, "COM3"}})},
      {"DOOR.SYS", door_sys_file({{1, "com1:"}})},
      {"PCBOARD", pcboard_record({.port = '4'})},
  };
  for (const auto& [type, drop] : callers) {
    SCOPED_TRACE(type);
    Door door(type, drop);
    // The carrier goes while the door is still writing, with no answers queued, so the drop has to
    // be noticed on the line itself.
    door.world.drop_carrier_after_writes(2);
    // Losing the caller is a normal end and returns 0, unlike the failures above, which return 1.
    EXPECT_EQ(door.run(), 0);
    EXPECT_THAT(door.row(5), HasSubstr("Carrier Dropped - Returning to "));
    // Closed exactly once, with nothing sent after the carrier was gone.
    EXPECT_EQ(door.world.line_closes(), 1);
    EXPECT_EQ(door.world.sent_after_hangup(), "");
  }
}

TEST(DropFiles, AConsoleCallerFromTheDropFileGetsNoChat) {
  Door door("DOOR.SYS", door_sys_file({{1, "COM0:"}}));
  door.world.sysop_presses(kKeyF7, std::chrono::milliseconds(1));  // once the keys exist
  door.world.sysop_types({"Y"});
  // Ends the visit, since no caller's answers are queued, and puts the "Returning you to" text on
  // the screen for the check below.
  door.world.sysop_presses(kKeyF10);
  EXPECT_EQ(door.run(), 0);
  Screen screen(25);
  screen.feed(door.world.console_output());
  // F7 and the typed "Y" must leave no trace of the sysop's prompt, as the caller sits at the same
  // console.
  EXPECT_THAT(screen.dump(), Not(HasSubstr("Sysop, press")));
  EXPECT_THAT(screen.dump(), HasSubstr("Returning you to THE BBS"));
  // Row 24 is the status bar. It shows the name from the drop file even though the caller counts
  // as local.
  EXPECT_THAT(screen.row(24), StartsWith(" JOHN DOE"));
  EXPECT_THAT(screen.row(24), HasSubstr("(Local)"));
  EXPECT_TRUE(door.world.opened_devices().empty());
}

}  // namespace
}  // namespace craps::testing
