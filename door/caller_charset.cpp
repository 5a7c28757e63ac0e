// Finding out the caller's character set: CR, a probe, ESC [ 6 n, and the column of the
// answer; then the probe is wiped, so the screen is as it was.
#include "door/caller_charset.h"

#include "common/clock.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"

namespace craps {

namespace {

constexpr std::string_view kAskCursor = "\x1b[6n";
// Bytes typed while the probe waits are kept up to this many; the rest stay in the line.
constexpr std::size_t kMaxKeysDuringProbe = 1024;

// Seconds with their fraction, for a wait of about a second.
double precise_now(Platform& platform) {
  const LocalTime now = platform.now();
  return deadline_clock(now) + now.fraction;
}

// Sends the probe and reads until the report or the time limit; the keys read meanwhile
// go to `keys`.
std::optional<CursorReport> ask_terminal(Visit& visit, std::string_view probe, std::string& keys) {
  Platform& platform = visit.platform;
  send_to_caller(visit, probe);
  check_carrier(visit);
  const double deadline = precise_now(platform) + kProbeAnswerTime.count() / 1000.0;
  CursorReports reports;
  for (;;) {
    while (keys.size() < kMaxKeysDuringProbe) {
      const auto byte = platform.read_line_byte();
      if (!byte) break;
      if (auto report = reports.feed(*byte, keys)) return report;
    }
    check_carrier(visit);
    const double left = deadline - precise_now(platform);
    if (left <= 0 || keys.size() >= kMaxKeysDuringProbe) break;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(left));
    platform.wait_for_input(std::min(wait, kProbeAnswerTime));
  }
  reports.flush(keys);
  return std::nullopt;
}

// A terminal that sends back what it gets (no terminal at all) returns the probe itself:
// that is no key of the caller's.
void drop_echo(std::string& keys, std::string_view probe) {
  for (const std::string_view echo : {probe, kAskCursor}) {
    const std::size_t at = keys.find(echo);
    if (at != std::string::npos) {
      keys.erase(at, echo.size());
      return;
    }
  }
}

Charset probe_charset(Visit& visit) {
  const std::string probe = "\r" + std::string(kProbeText) + std::string(kAskCursor);
  std::string keys;
  const std::optional<CursorReport> report = ask_terminal(visit, probe, keys);
  drop_echo(keys, probe);
  // A terminal that answered knows ESC [ K; over one that did not, blanks cover the probe
  // and the request, were it shown as text.
  const std::size_t shown = kProbeText.size() + kAskCursor.size();
  send_to_caller(visit, report ? "\r\x1b[K" : "\r" + std::string(shown, ' ') + "\r");
  check_carrier(visit);
  keep_keys_typed_during_probe(visit, keys);
  return charset_for_report(report);
}

}  // namespace

Charset charset_for_report(const std::optional<CursorReport>& report) {
  if (!report || !report->well_formed) return Charset::kCp437;
  const int columns = report->column - 1;
  return columns == kProbeUtf8Columns || columns == 2 * kProbeUtf8Columns ? Charset::kUtf8
                                                                          : Charset::kCp437;
}

CharsetPlan plan_caller_charset(const CallerInfo& caller) {
  if (caller.host_line.charset != CharsetChoice::kDefault) {
    return {caller.host_line.charset, "--charset"};
  }
  if (caller.drop_charset) {
    return {choice_of(*caller.drop_charset), "the drop file's encoding, BBSDEV.DRP line 12"};
  }
  if (caller.telnet_line) return {CharsetChoice::kAuto, "the default on a telnet socket"};
  return {CharsetChoice::kCp437, "the default on this line"};
}

void settle_caller_charset(Visit& visit) {
  const CallerInfo& caller = visit.caller;
  if (caller.local_mode == 1) return;
  const CharsetChoice choice = plan_caller_charset(caller).choice;
  if (const std::optional<Charset> chosen = chosen_charset(choice)) {
    visit.terminal.line.use(*chosen);
  } else if (choice == CharsetChoice::kAuto && caller_line_active(visit)) {
    visit.terminal.line.use(probe_charset(visit));
  }
}

}  // namespace craps
