#include "door/bbsdev_drop_file.h"

#include <string>

#include "common/charset.h"
#include "door/bbsdev_format.h"
#include "door/drop_files.h"
#include "door/host_line.h"
#include "door/local_play.h"
#include "terminal/terminal.h"
#include "visit/failure.h"

namespace craps {

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The file whole, up to one byte past the most a BBSDEV.DRP may hold, so that a larger
// one is seen as such without reading all of it.
std::string read_bounded(Files& files, std::string_view path) {
  return File(files, path, FileMode::kReadLinked).read_span(0, kMaxBbsdevBytes + 1);
}

// The command line and local cases return early, so the speed source and line feed set after the
// switch hold only for a stdio, socket or serial line that the drop file gave.
void take_line(Visit& visit, const BbsdevDrop& drop) {
  CallerInfo& caller = visit.caller;
  // A line named on the command line is already open and wins, as over DOOR32.SYS.
  if (caller.host_line.given()) {
    caller.connect_speed = caller.host_line.kind == HostLine::Kind::kStdio ? "Stdio" : "Telnet";
    caller.speed_source = "the command line";
    caller.line_feed_after_cr = 1;
    return;
  }
  switch (drop.comm) {
    case BbsdevComm::kLocal:
      console_caller(visit, "line 2 is local");
      // Heights below 25 are not told apart: a file that says 10 also gets 24 rows.
      if (drop.height < 25) visit.console.fit_rows(24);
      return;
    case BbsdevComm::kStdio:
      // The caller is on the terminal the door took as its console: let it go first.
      visit.platform.release_console();
      caller.line_source = "BBSDEV.DRP line 2";
      adopt_caller_line(visit, kStandardInput, kStandardOutput, LineKind::kStream,
                        file_line(caller.drop_file_path, 2));
      caller.connect_speed = "Stdio";
      break;
    case BbsdevComm::kSocket:
      caller.line_source = "BBSDEV.DRP line 3";
      adopt_caller_line(visit, drop.descriptor, drop.descriptor, LineKind::kTelnet,
                        file_line(caller.drop_file_path, 3));
      caller.connect_speed = "Telnet";
      break;
    case BbsdevComm::kSerial:
      caller.line_source = "BBSDEV.DRP line 3";
      adopt_caller_line(visit, drop.descriptor, drop.descriptor, LineKind::kSerialDescriptor,
                        file_line(caller.drop_file_path, 3));
      caller.connect_speed = "Serial";
      break;
  }
  caller.speed_source = "BBSDEV.DRP line 2";
  caller.line_feed_after_cr = 1;
}

}  // namespace

void read_bbsdev_drop_file(Visit& visit) {
  CallerInfo& caller = visit.caller;
  const std::optional<std::string> announced = visit.platform.environment(kBbsdevPathVariable);
  if (announced && !announced->empty()) {
    caller.drop_file_path = *announced;
    caller.drop_path_from_environment = true;
  }
  const auto parsed = parse_bbsdev(read_bounded(visit.platform.files(), caller.drop_file_path));
  if (const auto* fault = std::get_if<BbsdevFault>(&parsed)) {
    fail(FailureCode::kNoMatchingCase, bbsdev_fault_text(*fault));
  }
  const BbsdevDrop& drop = std::get<BbsdevDrop>(parsed);
  std::int64_t minutes = kLocalMinutes;
  if (drop.logoff) {
    // A logoff 59 seconds away still gives 0 minutes and passes; only one at or before the present
    // second gives nothing and fails here.
    const auto left = minutes_until(*drop.logoff, visit.platform.utc_seconds());
    if (!left) fail(FailureCode::kNoMatchingCase, "BBSDEV.DRP line 11: the logoff time has passed");
    minutes = *left;
  }

  caller.caller_name = cp437_from_utf8(drop.alias);
  caller.name_source = "BBSDEV.DRP line 4";
  caller.user_key = drop.user_key;
  caller.minutes_left = std::to_string(minutes);
  caller.minutes_source = "BBSDEV.DRP line 11";
  caller.logoff = drop.logoff;
  caller.bbs_name = cp437_from_utf8(drop.board_name);
  caller.bbs_name_source = "BBSDEV.DRP line 15";
  caller.drop_charset = charset_for_encoding(drop.encoding);
  caller.screen_rows = drop.height;
  note_node(caller, drop.node, "BBSDEV.DRP line 18");
  caller.ansi_graphics = drop.ansi ? 1 : 0;
  if (drop.ansi) {
    enable_graphics(visit.terminal);
  } else {
    disable_graphics(visit.terminal);
  }
  if (!drop.local_display) visit.platform.release_console();
  take_line(visit, drop);
}

}  // namespace craps
