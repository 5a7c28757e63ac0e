#include "sysop/check.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/random.h"
#include "common/sysop_text.h"
#include "common/text.h"
#include "door/bbsdev_format.h"
#include "door/caller_charset.h"
#include "door/drop_files.h"
#include "door/failure_handler.h"
#include "door/local_play.h"
#include "door/start.h"
#include "game/player_file.h"
#include "game/player_keys.h"
#include "game/score_page.h"
#include "visit/failure.h"
#include "visit/player_record.h"

namespace craps {

namespace {

// The real files for reading only: any open that could create or change a file, and any
// write, removal or rename, fails as on a read-only disk, so no path of the visit's code
// can leave a mark.
class LookingFiles final : public Files {
 public:
  explicit LookingFiles(Files& real) : real_(real) {}
  int open(std::string_view path, FileMode mode) override {
    if (!only_reads(mode)) throw IoError{EROFS};
    return real_.open(path, mode);
  }
  std::size_t read_at(int handle, std::uint64_t offset, std::span<char> into) override {
    return real_.read_at(handle, offset, into);
  }
  void write_at(int, std::uint64_t, std::string_view) override { throw IoError{EROFS}; }
  void append(int, std::string_view) override { throw IoError{EROFS}; }
  std::uint64_t size(int handle) override { return real_.size(handle); }
  void sync(int) override {}
  void truncate(int, std::uint64_t) override { throw IoError{EROFS}; }
  void close(int handle) noexcept override { real_.close(handle); }
  void lock(int, std::chrono::milliseconds) override { throw IoError{EROFS}; }
  bool exists(std::string_view path) override { return real_.exists(path); }
  void remove(std::string_view) override { throw IoError{EROFS}; }
  void rename(std::string_view, std::string_view) override { throw IoError{EROFS}; }
  int write_access(std::string_view path) override { return real_.write_access(path); }
  std::string unguessable_name() override { return real_.unguessable_name(); }

 private:
  // Borrowed, not owned: the real files must outlive this object.
  Files& real_;
};

// The real platform as the visit's start-up sees it, but looking only: the line a reader
// would take over is probed and noted, the console is there when a visit would take it
// (by the console's own test, without taking it), the caller gets nothing.
class LookingPlatform final : public Platform {
 public:
  LookingPlatform(Platform& real, bool console_wanted)
      : real_(real), files_(real.files()), console_(console_wanted && real.probe_console()) {}

  // Where the line is stands in device_text or in descriptor; report_line takes an empty
  // device_text to mean the second.
  struct Line {
    std::string device_text;  // a serial port the door would open
    int descriptor = -1;      // or a descriptor it would take over
    LineKind kind = LineKind::kStream;
    int error = 0;  // why it could not be taken now, or 0
  };
  // Empty until start-up tries to take a line; a later attempt replaces an earlier one.
  std::optional<Line> line;
  bool console_released = false;

  bool has_console() override { return console_ && !console_released; }
  int console_rows() override { return 25; }
  bool console_utf8() override { return true; }
  void write_console(std::string_view) override {}
  std::optional<Key> read_key() override { return std::nullopt; }
  void run_shell() override {}
  void release_console() override { console_released = true; }
  void open_serial(std::string_view device_text) override {
    line = Line{};
    line->device_text = device_text;
    line->error = real_.probe_serial(device_text);
    if (line->error != 0) throw IoError{line->error};
  }
  void adopt_line(int input_fd, int output_fd, LineKind kind) override {
    line = Line{};
    line->descriptor = input_fd;
    line->kind = kind;
    line->error = real_.probe_line(input_fd, output_fd, kind, has_console());
    if (line->error != 0) throw IoError{line->error};
  }
  bool holds_socket(int fd) override { return real_.holds_socket(fd); }
  bool line_open() override { return false; }
  void write_line(std::string_view) override {}
  std::optional<std::uint8_t> read_line_byte() override { return std::nullopt; }
  bool carrier_detected() override { return true; }
  void close_line() override {}
  bool hangup_signalled() override { return false; }
  void wait_for_input(std::chrono::milliseconds) override {}
  void pause(std::chrono::microseconds) override {}
  LocalTime now() override { return real_.now(); }
  std::int64_t utc_seconds() override { return real_.utc_seconds(); }
  std::optional<std::string> environment(std::string_view name) override {
    return real_.environment(name);
  }
  Files& files() override { return files_; }

 private:
  Platform& real_;
  LookingFiles files_;
  bool console_;
};

// Two of the names end in a blank because report_line appends the number, as in "the telnet socket
// on descriptor 3". Standard input and output gets no number.
std::string_view line_kind_name(LineKind kind) {
  switch (kind) {
    case LineKind::kStream:
      return "standard input and output";
    case LineKind::kTelnet:
      return "the telnet socket on descriptor ";
    case LineKind::kSerialDescriptor:
      return "the serial line on descriptor ";
  }
  return {};
}

// Gathers facts in the order they are told. Either fails or starts ends the report; each returns a
// copy of the result, so a fact added afterwards would not be in what the caller got.
class Report {
 public:
  void fact(std::string_view text) { result_.report += std::string(text) + "\n"; }
  // The failure the visit would end in: its code and reason.
  CheckResult fails(FailureCode code, std::string_view reason) {
    result_.failure = "a visit would fail: ERROR " + std::to_string(static_cast<int>(code)) + ", " +
                      std::string(reason);
    return result_;
  }
  CheckResult starts() {
    fact("a visit would start");
    return result_;
  }

 private:
  CheckResult result_;
};

void report_configuration(Report& report, const CallerInfo& caller) {
  report.fact("line 1, the BBS's name: " + quote_for_sysop(caller.bbs_name, OutsideBytes::kCp437));
  report.fact("lines 2 and 3: not used");
  report.fact("line 4, the drop file: " + quote_for_sysop(caller.drop_file_path));
  report.fact("line 5, the drop-file type: " +
              quote_for_sysop(caller.bbs_type, OutsideBytes::kCp437));
  report.fact("line 6, the plain bulletin: " + quote_for_sysop(caller.plain_bulletin_path));
  report.fact("line 7, the ANSI bulletin: " + quote_for_sysop(caller.ansi_bulletin_path));
  report.fact(
      "line 8, the port speed: " + quote_for_sysop(caller.port_speed, OutsideBytes::kCp437) +
      (upper_case(caller.port_speed) == "NO" ? " (the caller's connect speed)"
                                             : " (the port is kept at it)"));
}

void report_drop_file(Report& report, const CallerInfo& caller) {
  if (caller.drop_path_from_environment) {
    report.fact("drop file: " + quote_for_sysop(caller.drop_file_path) + " (from " +
                std::string(kBbsdevPathVariable) + ")");
  } else {
    report.fact("drop file: " + quote_for_sysop(caller.drop_file_path) + " (from line 4)");
  }
}

// Where a fact came from, after it: " (DOOR.SYS line 19)"; nothing when it is not known.
std::string from(std::string_view source) {
  return source.empty() ? "" : " (" + std::string(source) + ")";
}

void report_line(Report& report, const LookingPlatform& platform, const CallerInfo& caller) {
  if (caller.local_mode == 1) {
    report.fact("caller's line: the console; the caller sits at the sysop's terminal");
    return;
  }
  if (!platform.line) {
    report.fact("caller's line: none");
    return;
  }
  const LookingPlatform::Line& line = *platform.line;
  std::string text = "caller's line: ";
  if (!line.device_text.empty()) {
    text += "serial port " + quote_for_sysop(caller.port_name, OutsideBytes::kCp437) +
            from(caller.line_source) + " at " +
            quote_for_sysop(caller.port_speed, OutsideBytes::kCp437) + " bits per second (" +
            quote_for_sysop(line.device_text, OutsideBytes::kCp437) + ")";
  } else {
    text += line_kind_name(line.kind);
    if (line.kind != LineKind::kStream) text += std::to_string(line.descriptor);
    if (!caller.host_line.given()) text += from(caller.line_source);
  }
  if (caller.host_line.given()) text += ", named on the command line";
  report.fact(text);
  report.fact(line.error == 0
                  ? "caller's line: usable now"
                  : "caller's line: not usable now: " + std::string(std::strerror(line.error)));
}

void report_caller(Report& report, const CallerInfo& caller, std::string_view configured_bbs) {
  if (caller.bbs_name != configured_bbs) {
    report.fact("the BBS's name shown: " + quote_for_sysop(caller.bbs_name, OutsideBytes::kCp437) +
                from(caller.bbs_name_source));
  }
  report.fact("caller: " + quote_for_sysop(caller.caller_name, OutsideBytes::kCp437) +
              from(caller.name_source));
  if (!caller.user_key.empty()) report.fact("user key: present (BBSDEV.DRP line 5), not shown");
  std::string source = caller.minutes_source;
  if (caller.logoff) {
    source += ": to the logoff at " + utc_text(*caller.logoff);
  } else if (upper_case(caller.bbs_type) == "BBSDEV") {
    source += ": no logoff time";
  }
  report.fact("minutes left: " + quote_for_sysop(caller.minutes_left, OutsideBytes::kCp437) +
              from(source));
  report.fact(
      "connection shown as: " + quote_for_sysop(caller.connect_speed, OutsideBytes::kCp437) +
      from(caller.speed_source));
}

void report_charset(Report& report, const CallerInfo& caller) {
  if (caller.local_mode == 1) {
    report.fact("charset: the console's own (a caller at the console)");
    return;
  }
  const CharsetPlan plan = plan_caller_charset(caller);
  std::string text = "charset: " + std::string(charset_choice_word(plan.choice)) + " (" +
                     std::string(plan.why) + ")";
  if (plan.choice == CharsetChoice::kAuto) {
    text += ", asked of the terminal before the first screen: cp437 if it does not answer";
  }
  report.fact(text);
}

void report_rows_and_node(Report& report, const CallerInfo& caller) {
  if (caller.screen_rows > 0) {
    std::string text = "rows: " + std::to_string(caller.screen_rows) + " (BBSDEV.DRP line 7)";
    if (caller.local_mode == 1) {
      text += caller.screen_rows < 25 ? ", the 24-row layout" : ", the sysop's terminal's layout";
    }
    report.fact(text);
  } else {
    report.fact("rows: not told by this drop file");
  }
  report.fact(caller.node ? "node: " + std::to_string(*caller.node) + from(caller.node_source)
                          : "node: not told by this drop file");
}

// Whether each file the visit writes can be written as the visit writes it: the player file
// and its lock opened in place, so that a link, a second name or a FIFO there fails as the
// visit's open would; the bulletins and the page (with --html) replaced in their folder.
// Gives the first one that cannot.
std::optional<std::pair<std::string, int>> report_files(Report& report, Files& files,
                                                        const CallerInfo& caller) {
  struct Written {
    std::string_view what;
    std::string path;
    bool in_place;
  };
  std::optional<std::pair<std::string, int>> first;
  std::vector<Written> written = {
      {"player file", std::string(kPlayerFileForWriting), true},
      {"its lock", std::string(kPlayerLockFile), true},
      {"plain bulletin", caller.plain_bulletin_path, false},
      {"ANSI bulletin", caller.ansi_bulletin_path, false},
  };
  if (!caller.score_page_path.empty()) {
    written.push_back({"scoreboard page", caller.score_page_path, false});
    written.push_back({"its fragment", fragment_path(caller.score_page_path), false});
  }
  for (const auto& [what, path, in_place] : written) {
    int error = 0;
    if (in_place && files.exists(path)) {
      try {
        File(files, path, FileMode::kRead);
      } catch (const IoError& refused) {
        error = refused.error_number;
      }
    }
    if (error == 0) error = files.write_access(path);
    report.fact(std::string(what) + " " + quote_for_sysop(path) + ": " +
                (error == 0 ? std::string("can be written")
                            : "cannot be written: " + std::string(std::strerror(error))));
    if (error != 0 && !first) first = {path, error};
  }
  return first;
}

// The record the visit would play, read without the lock (whose file it might create).
void report_record(Report& report, Files& files, const CallerInfo& caller) {
  const std::string alias = blank_padded(caller.caller_name, kPlayerNameLength);
  std::string name = alias;
  std::optional<std::string> renamed_from;
  if (!caller.user_key.empty()) {
    KeyedRecord keyed = plan_user_key(files, caller.user_key, alias);
    name = std::move(keyed.name);
    renamed_from = std::move(keyed.renamed_from);
    if (renamed_from)
      report.fact("user key: last played as " +
                  quote_for_sysop(without_blanks(*renamed_from), OutsideBytes::kCp437));
    if (name != alias) {
      report.fact("user key: the alias is another's record; this caller's record is " +
                  quote_for_sysop(without_blanks(name), OutsideBytes::kCp437));
    }
  }
  std::optional<PlayerRecord> found;
  if (files.exists(kPlayerFileForReading)) {
    File players(files, kPlayerFileForReading, FileMode::kRead);
    PlayerRecord record;
    if (find_player(players, renamed_from.value_or(name), record)) found = record;
  }
  if (found && renamed_from) {
    report.fact("record: " + quote_for_sysop(without_blanks(*renamed_from), OutsideBytes::kCp437) +
                ", renamed to " + quote_for_sysop(without_blanks(name), OutsideBytes::kCp437) +
                " before the visit");
  }
  if (!found) {
    report.fact("record: none yet; the caller starts with $" + format_number(kStartingMoney));
    return;
  }
  report.fact("record: money " +
              quote_for_sysop(without_blanks(field_text(found->money_text)), OutsideBytes::kCp437) +
              ", last played " +
              quote_for_sysop(without_blanks(field_text(found->play_date)), OutsideBytes::kCp437));
}

void report_console(Report& report, LookingPlatform& platform) {
  report.fact(platform.has_console()
                  ? "console: this terminal, the sysop's (standard input and output)"
                  : "console: none, the door runs headless");
}

// How far start-up's readings got, for the facts and the failure they give.
struct Reading {
  bool configured = false;     // the configuration file was read
  std::string configured_bbs;  // the BBS's name as the configuration gives it
};

// The facts the readings gave before one of them failed.
void report_read_so_far(Report& report, const LookingPlatform& platform, const CallerInfo& caller,
                        const Reading& reading) {
  if (reading.configured) report_drop_file(report, caller);
  if (!caller.caller_name.empty()) report_caller(report, caller, reading.configured_bbs);
  if (platform.line) report_line(report, platform, caller);
}

// Why a failure start-up raised would end the visit, after what it is about.
std::string failure_reason(const DoorFailure& failure, bool configured) {
  const std::string about = failure.about.empty() ? "" : shown_to_sysop(failure.about) + ": ";
  std::string reason(failure_message(failure.code, failure.detail));
  if (!reason.empty()) return about + reason;
  if (!configured && failure.code == FailureCode::kInputPastEnd) {
    return about + "the configuration file has fewer than its 8 lines";
  }
  const FailureText& text = failure_text(failure.code);
  return about + std::string(text.check.empty() ? text.reason : text.check);
}

// What a file or device error during the readings fell on.
std::string_view what_failed(const LookingPlatform& platform, bool configured) {
  if (platform.line && platform.line->error != 0) return "the caller's line";
  return configured ? "the drop file" : "the configuration file";
}

// Start-up's own readings: the host's line, the configuration file, the drop file. Gives
// the failure the visit would end in, if one of them fails.
std::optional<CheckResult> read_as_start_up(Report& report, Visit& visit,
                                            const LookingPlatform& platform, std::string_view path,
                                            Reading& reading) {
  CallerInfo& caller = visit.caller;
  try {
    open_host_line(visit);
    read_config_file(visit, path);
    reading.configured = true;
    reading.configured_bbs = caller.bbs_name;
    report_configuration(report, caller);
    read_drop_file(visit);
    return std::nullopt;
  } catch (const DoorFailure& failure) {
    report_read_so_far(report, platform, caller, reading);
    return report.fails(failure.code, failure_reason(failure, reading.configured));
  } catch (const IoError& error) {
    report_read_so_far(report, platform, caller, reading);
    std::string what(what_failed(platform, reading.configured));
    if (!error.path.empty()) what += " " + quote_for_sysop(error.path);
    return report.fails(failure_code_for(error.error_number),
                        what + ": " + std::strerror(error.error_number));
  }
}

// What the readings found, then whether the visit could write its files and read its record.
CheckResult report_found(Report& report, LookingPlatform& platform, const CallerInfo& caller,
                         const Reading& reading) {
  report_drop_file(report, caller);
  report_caller(report, caller, reading.configured_bbs);
  report_line(report, platform, caller);
  report_charset(report, caller);
  report_rows_and_node(report, caller);
  report_console(report, platform);
  Files& files = platform.files();
  const auto unwritable = report_files(report, files, caller);
  try {
    report_record(report, files, caller);
  } catch (const IoError& error) {
    // The lookup reads the key file as well as the player file: name the one that failed.
    const bool player_file =
        error.path.empty() || upper_case(error.path) == upper_case(kPlayerFileForWriting);
    return report.fails(
        failure_code_for(error.error_number),
        (player_file ? std::string("the player file") : quote_for_sysop(error.path)) + ": " +
            io_error_text(error.error_number));
  }
  if (unwritable) {
    return report.fails(
        failure_code_for(unwritable->second),
        quote_for_sysop(unwritable->first) + ": " + std::strerror(unwritable->second));
  }
  return report.starts();
}

}  // namespace

CheckResult check_setup(const CheckRequest& request, Platform& real) {
  Report report;
  // As the door's entry decides for a visit: no console for a caller on standard input
  // and output, nor with --headless.
  LookingPlatform platform(real,
                           !request.headless && request.host_line.kind != HostLine::Kind::kStdio);
  SeededRandom random;
  Visit visit(platform, random);
  visit.caller.host_line = request.host_line;
  visit.caller.aliases = request.aliases;
  visit.caller.score_page_path = std::string(request.score_page_path);
  const std::string_view path = without_leading_blanks(request.config);
  if (names_local_play(path)) {
    report.fact("LOCAL: play at the console as Sysop with " + std::to_string(kLocalMinutes) +
                " minutes; no configuration or drop file is read");
    report_console(report, platform);
    try {
      start_local_play(visit);
    } catch (const DoorFailure& failure) {
      return report.fails(failure.code, failure_reason(failure, false));
    }
    return report.starts();
  }
  report.fact("configuration: " + quote_for_sysop(path));
  Reading reading;
  if (auto failed = read_as_start_up(report, visit, platform, path, reading)) return *failed;
  return report_found(report, platform, visit.caller, reading);
}

}  // namespace craps
