// A caller at the console, and the terminal that play needs.
#include "door/local_play.h"

#include <string>

#include "common/sysop_text.h"
#include "common/text.h"
#include "visit/failure.h"

namespace craps {

void require_console(Visit& visit, std::string_view marked_by) {
  if (visit.platform.has_console()) return;
  // LOCAL names no configuration, so no line could be given instead.
  const std::string instead = marked_by.starts_with("LOCAL")
                                  ? "start it in a terminal of its own"
                                  : "give the caller's line with --socket N or --stdio";
  // Control does not come back from here; when start_door made the call, its DoorFailure handler
  // shows this detail in place of the code's own message.
  fail(FailureCode::kDeviceUnavailable,
       std::string(marked_by) +
           ", but the door has no terminal to play on (standard input and output are no "
           "terminal, another copy of the door has it, or --headless): " +
           instead);
}

// The text must not begin with LOCAL, since require_console picks its advice by that prefix; the
// leading "the " keeps a drop file's caller on the --socket or --stdio advice.
std::string local_caller_mark(const CallerInfo& caller, std::string_view value) {
  return "the " + upper_case(caller.bbs_type) + " drop file " +
         shown_to_sysop(caller.drop_file_path) + ": " + shown_to_sysop(value) +
         ", a caller at the console";
}

void console_caller(Visit& visit, std::string_view value) {
  CallerInfo& caller = visit.caller;
  // These fields are set before the console test because that may fail, and log_end still reads
  // local_mode and line_kind afterwards.
  caller.local_mode = 1;
  caller.connect_speed = "Local";
  caller.speed_source = "a caller at the console";
  caller.line_kind = "local";
  require_console(visit, local_caller_mark(caller, value));
}

}  // namespace craps
