// The DOOR32.SYS reader. Line 1 is the comm type, line 2 the descriptor, line 3 the speed,
// line 6 the caller's real name, line 7 the alias, line 9 the minutes left and line 10 the
// emulation; the other lines carry nothing the door uses.
#include "door/door32_drop_file.h"

#include <array>
#include <optional>

#include "common/number_text.h"
#include "common/sysop_text.h"
#include "common/text.h"
#include "door/drop_files.h"
#include "door/host_line.h"
#include "door/local_play.h"
#include "terminal/terminal.h"
#include "visit/failure.h"

namespace craps {

namespace {

Door32Comm comm_type(const CallerInfo& caller, std::string_view line) {
  const std::optional<int> type = whole_number_on_line(line);
  if (!type || *type > static_cast<int>(Door32Comm::kTelnet)) {
    fail(FailureCode::kNoMatchingCase, {}, file_line(caller.drop_file_path, 1));
  }
  return static_cast<Door32Comm>(*type);
}

// A host that writes 0 for every caller leaves the caller's live socket on line 2: taken
// as local play, the caller would be at the sysop's console and its keys.
void refuse_local_with_socket(Visit& visit, std::string_view line_2) {
  const std::optional<int> descriptor = whole_number_on_line(line_2);
  if (!descriptor || !visit.platform.holds_socket(*descriptor)) return;
  const std::string number = std::to_string(*descriptor);
  fail(FailureCode::kNoMatchingCase,
       "the DOOR32 drop file " + shown_to_sysop(visit.caller.drop_file_path) +
           ": line 1 is 0 (local), but line 2 names descriptor " + number +
           ", an open socket: give the caller's line with --socket " + number + " or --stdio");
}

}  // namespace

void read_door32_drop_file(Visit& visit) {
  CallerInfo& caller = visit.caller;
  std::array<std::string, kDoor32Lines> lines;
  std::array<std::string, 1> node;  // line 11, which not every host writes
  read_exact_drop_lines(visit, lines, node);
  note_node(caller, whole_number_on_line(node[0]), "DOOR32.SYS line 11");
  const auto line = [&](int number) -> const std::string& { return lines[number - 1]; };

  // The alias first: the scoreboard is public, and the real name is for the sysop.
  const bool alias = !without_blanks(line(7)).empty();
  caller.caller_name = alias ? line(7) : line(6);
  caller.name_source = alias ? "DOOR32.SYS line 7" : "DOOR32.SYS line 6";
  caller.minutes_left = line(9);
  caller.minutes_source = "DOOR32.SYS line 9";
  const bool graphics = parse_number(line(10)) >= 1;
  caller.ansi_graphics = graphics ? 1 : 0;
  if (graphics) {
    enable_graphics(visit.terminal);
  } else {
    disable_graphics(visit.terminal);
  }

  // A line named on the command line is already open and wins over lines 1 and 2.
  const bool host_line = caller.host_line.given();
  const Door32Comm type = host_line ? Door32Comm::kTelnet : comm_type(caller, line(1));
  if (type == Door32Comm::kConsole) {
    refuse_local_with_socket(visit, line(2));
    return console_caller(visit, "line 1 is 0 (local)");
  }
  caller.line_feed_after_cr = 1;
  caller.connect_speed = line(3);
  caller.speed_source = "DOOR32.SYS line 3";
  if (host_line) return;

  const std::optional<int> descriptor = whole_number_on_line(line(2));
  std::string about = file_line(caller.drop_file_path, 2);
  caller.line_source = "DOOR32.SYS line 2";
  if (!descriptor) fail(FailureCode::kBadFileNumber, {}, about);
  adopt_caller_line(visit, *descriptor, *descriptor,
                    type == Door32Comm::kTelnet ? LineKind::kTelnet : LineKind::kSerialDescriptor,
                    about);
}

}  // namespace craps
