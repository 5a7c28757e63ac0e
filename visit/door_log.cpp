// Writing CRAPS.LOG.
#include "visit/door_log.h"

#include "common/clock.h"
#include "common/sysop_text.h"
#include "common/text.h"

namespace craps {

namespace {

std::string stamp(const LocalTime& now) {
  return iso_date_text(now) + " " + time_text(now);
}

}  // namespace

void DoorLog::write(std::string_view where, std::string_view event) {
  if (target_.kind == LogTarget::Kind::kNone) return;
  // Nothing from outside may end a line early or act on a terminal that shows the log.
  const std::string line = stamp(platform_.now()) + " [" + controls_as_blanks(std::string(where)) +
                           "] " + controls_as_blanks(std::string(event)) + "\n";
  if (target_.kind == LogTarget::Kind::kStandardError) {
    platform_.write_standard_error(line);
    return;
  }
  try {
    // Opening and appending share one try, so a file that cannot be opened and a write that fails
    // both end in the same handler.
    File log(platform_.files(), target_.path, FileMode::kAppend);
    log.append(line);
  } catch (const IoError& error) {
    // The flag silences only repeats of the message. Later events still try the file, so logging
    // resumes by itself once the cause is gone, and one log object complains at most once however
    // many lines are lost.
    if (complained_) return;
    complained_ = true;
    platform_.say_at_exit("craps: the log " + shown_to_sysop(target_.path) +
                          " could not be written: " + io_error_text(error.error_number));
  }
}

std::string log_name(std::string_view name) {
  // Blanking comes before trimming, so a line end at the tail of a name goes too.
  std::string shown = controls_as_blanks(std::string(name));
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

}  // namespace craps
