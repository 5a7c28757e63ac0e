// The failure handler: the message, door.ERR and the closing lines.
#include "door/failure_handler.h"

#include "terminal/terminal.h"

namespace craps {

namespace {

// Runs one step of the handler; a failure inside it skips that step, so the handler
// still reaches the end of the program.
template <typename Step>
void guarded(Step&& step) {
  try {
    step();
  } catch (const IoError&) {
  } catch (const DoorFailure&) {
  }
}

}  // namespace

std::string_view failure_message(FailureCode code, std::string_view detail) {
  return detail.empty() ? failure_text(code).screen : detail;
}

void handle_failure(Visit& visit, const DoorFailure& failure) {
  const std::string_view message = failure_message(failure.code, failure.detail);
  if (!message.empty()) guarded([&] { send_line(visit, message); });
  append_error_log(visit, failure);
}

void append_error_log(Visit& visit, const DoorFailure& failure) {
  visit.failure = failure.code;
  guarded([&] { visit.console.new_line(); });
  guarded([&] { send_line(visit); });
  log_failure(visit, failure);
  close_door(visit);
}

}  // namespace craps
