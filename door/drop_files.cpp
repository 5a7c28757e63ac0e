// The four drop files a BBS can leave for the door, the speed at which the caller's port
// is opened, the port's UART register numbers, and the opening of the caller's line.
#include "door/drop_files.h"

#include <array>
#include <string>

#include "common/number_text.h"
#include "common/text.h"
#include "door/bbsdev_drop_file.h"
#include "door/door32_drop_file.h"
#include "door/local_play.h"
#include "terminal/terminal.h"
#include "visit/failure.h"

namespace craps {

namespace {

constexpr std::string_view kNoParity = ",N,8,1,CS,DS,CD";
constexpr std::string_view kEvenParity = ",E,7,1,CS,DS,CD";
constexpr std::string_view kHandshakeOptions = ",CS,DS,CD";

void set_graphics(Visit& visit, bool on) {
  visit.caller.ansi_graphics = on ? 1 : 0;
  if (on) {
    enable_graphics(visit.terminal);
  } else {
    disable_graphics(visit.terminal);
  }
}

// What every reader does once it has found a remote caller.
void finish_remote(Visit& visit, std::string_view speed_text, std::string_view source) {
  visit.caller.connect_speed = std::string(speed_text);
  visit.caller.speed_source = std::string(source);
  open_caller_port(visit);
}

// Seven data bits with even parity when the line's first character reads as 7.
std::string_view params_for_data_bits(std::string_view line) {
  return parse_number(line.substr(0, 1)) == 7 ? kEvenParity : kNoParity;
}

// Lines 1 to 36 of a text drop file; lines the file does not have stay empty.
class DropLines {
 public:
  explicit DropLines(Visit& visit) {
    File file(visit.platform.files(), visit.caller.drop_file_path, FileMode::kReadLinked);
    LineReader reader(file, kMaxDropLineLength);
    for (std::string& entry : entries_) {
      auto line = reader.next();
      if (!line) break;
      entry = std::move(*line);
    }
  }
  const std::string& line(int number) const { return entries_[number - 1]; }

 private:
  std::array<std::string, kMaxDropLines> entries_;
};

struct SpeedEntry {
  float value;
  std::string_view text;
};

constexpr std::array<SpeedEntry, 5> kWildcatSpeeds = {
    {{0, "2400"}, {1, "300"}, {2, "1200"}, {3, "9600"}, {4, "19200"}}};
constexpr std::array<SpeedEntry, 4> kPcboardSpeeds = {
    {{1200, "1200"}, {2400, "2400"}, {19200, "19200"}, {300, "300"}}};

// A speed the table lacks ends the visit, since a port cannot be opened at it; a caller on
// a line the host handed over has no port to open, so the text is only shown and stays.
template <std::size_t N>
std::string speed_text_for(const std::array<SpeedEntry, N>& table, float value,
                           const CallerInfo& caller, std::string_view as_written,
                           std::string where) {
  for (const SpeedEntry& entry : table) {
    if (entry.value == value) return std::string(entry.text);
  }
  if (caller.host_line.given()) return std::string(as_written);
  fail(FailureCode::kNoMatchingCase, {}, std::move(where));
}

// Some hosts pad a record's text with NUL bytes instead of blanks; the text ends at the
// first, so that the caller's name is the one other drop files give.
std::string_view until_nul(std::string_view field) {
  return field.substr(0, field.find('\0'));
}

// The fields of a PCBOARD drop file's first record that the door reads.
struct PcboardRecord {
  explicit PcboardRecord(std::string_view bytes)
      : graphics(bytes[11]),
        speed(bytes.substr(13, 5)),
        name(until_nul(bytes.substr(84, 25))),
        minutes(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[109]) |
                                          static_cast<std::uint8_t>(bytes[110]) << 8)),
        node(static_cast<std::uint8_t>(bytes[111])),
        port_digit(bytes[125]) {}

  char graphics;
  std::string_view speed;
  std::string_view name;
  std::int16_t minutes;
  int node;
  char port_digit;
};

}  // namespace

std::optional<int> whole_number_on_line(std::string_view line) {
  return small_whole_number(without_blanks(line));
}

void note_node(CallerInfo& caller, std::optional<int> node, std::string_view source) {
  caller.node = node;
  caller.node_source = node ? std::string(source) : std::string();
}

void read_exact_drop_lines(Visit& visit, std::span<std::string> lines,
                           std::span<std::string> optional) {
  File file(visit.platform.files(), visit.caller.drop_file_path, FileMode::kReadLinked);
  LineReader reader(file, kMaxDropLineLength);
  int number = 0;
  for (std::string& line : lines) {
    auto next = reader.next();
    ++number;
    if (!next) fail(FailureCode::kInputPastEnd, {}, file_line(visit.caller.drop_file_path, number));
    line = std::move(*next);
  }
  for (std::string& line : optional) {
    auto next = reader.next();
    if (!next) return;
    line = std::move(*next);
  }
}

void read_drop_file(Visit& visit) {
  const std::string type = upper_case(visit.caller.bbs_type);
  if (type == "WILDCAT") return read_wildcat_drop_file(visit);
  if (type == "DOOR.SYS") return read_door_sys_drop_file(visit);
  if (type == "PCBOARD") return read_pcboard_drop_file(visit);
  if (type == "RBBS") return read_rbbs_drop_file(visit);
  if (type == "DOOR32") return read_door32_drop_file(visit);
  if (type == "BBSDEV") return read_bbsdev_drop_file(visit);
  // No reader: the port is opened with an empty name, which the platform refuses. A
  // caller on a host's line has no port to open, and fails the same way. Either is about
  // the configuration's type line.
  std::string about = file_line(visit.caller.config_path, 5);
  if (visit.caller.host_line.given()) fail(FailureCode::kBadFileName, {}, std::move(about));
  visit.caller.port_name.clear();
  visit.caller.line_params.clear();
  try {
    finish_remote(visit, "", "");
  } catch (IoError& error) {
    error.path = std::move(about);
    throw;
  }
}

void read_wildcat_drop_file(Visit& visit) {
  CallerInfo& caller = visit.caller;
  const DropLines drop(visit);
  caller.caller_name = drop.line(1);
  caller.name_source = "WILDCAT line 1";
  caller.minutes_left = drop.line(5);
  caller.minutes_source = "WILDCAT line 5";
  note_node(caller, whole_number_on_line(drop.line(35)), "WILDCAT line 35");
  if (drop.line(28) == "LOCAL" && !caller.host_line.given()) {
    return console_caller(visit, "line 28 is LOCAL");
  }
  caller.port_name = drop.line(29);
  caller.line_source = "WILDCAT line 29";
  set_uart_ports(caller, caller.port_name == "COM1" ? UartPort::kCom1 : UartPort::kCom2);
  const std::string speed = speed_text_for(kWildcatSpeeds, parse_number(drop.line(2)), caller,
                                           drop.line(2), file_line(caller.drop_file_path, 2));
  apply_port_speed_rule(caller, speed);
  if (drop.line(6) == "COLOR") set_graphics(visit, true);
  if (drop.line(6) == "MONO") set_graphics(visit, false);
  caller.line_feed_after_cr = 1;
  caller.line_params = params_for_data_bits(drop.line(27));
  finish_remote(visit, speed, "WILDCAT line 2");
}

void read_door_sys_drop_file(Visit& visit) {
  CallerInfo& caller = visit.caller;
  const DropLines drop(visit);
  caller.caller_name = drop.line(10);
  caller.name_source = "DOOR.SYS line 10";
  // Hosts write the caller's handle on line 36; a sysop who asks for aliases keeps real
  // names off the public scoreboard, and the caller is one player with DOOR32.SYS too.
  if (caller.aliases && !without_blanks(drop.line(36)).empty()) {
    caller.caller_name = drop.line(36);
    caller.name_source = "DOOR.SYS line 36 (--aliases)";
  }
  caller.minutes_left = drop.line(19);
  caller.minutes_source = "DOOR.SYS line 19";
  note_node(caller, whole_number_on_line(drop.line(4)), "DOOR.SYS line 4");
  if (drop.line(1) == "COM0:" && !caller.host_line.given()) {
    return console_caller(visit, "line 1 is COM0:");
  }
  caller.port_name = drop.line(1).substr(0, 4);
  caller.line_source = "DOOR.SYS line 1";
  set_uart_ports(caller, caller.port_name == "COM1" ? UartPort::kCom1 : UartPort::kCom2);
  const std::string& speed = drop.line(2);
  apply_port_speed_rule(caller, speed);
  if (drop.line(20) == "GR") set_graphics(visit, true);
  if (drop.line(20) == "NG") set_graphics(visit, false);
  caller.line_feed_after_cr = 1;
  caller.line_params = params_for_data_bits(drop.line(3));
  finish_remote(visit, speed, "DOOR.SYS line 2");
}

void read_pcboard_drop_file(Visit& visit) {
  CallerInfo& caller = visit.caller;
  const std::string bytes =
      File(visit.platform.files(), caller.drop_file_path, FileMode::kReadLinked)
          .read_span(0, kPcboardRecordSize);
  // A file cut short holds no whole record: reading it runs past its end.
  if (bytes.size() < kPcboardRecordSize) {
    fail(FailureCode::kInputPastEnd, {}, caller.drop_file_path);
  }
  const PcboardRecord record(bytes);

  caller.caller_name = std::string(record.name);
  caller.name_source = "PCBOARD bytes 84 to 108";
  switch (record.graphics) {
    case '7':
      caller.line_params = kEvenParity;
      set_graphics(visit, false);
      break;
    case 'N':
      caller.line_params = kNoParity;
      set_graphics(visit, false);
      break;
    case 'Y':
      caller.line_params = kNoParity;
      set_graphics(visit, true);
      break;
    default:
      break;
  }
  caller.line_feed_after_cr = 1;
  caller.minutes_left = format_number(record.minutes);
  caller.minutes_source = "PCBOARD bytes 109 and 110";
  // One byte, the number itself (not its digit); a blank or 0 where the host has no nodes.
  if (record.node != 0 && record.node != ' ') note_node(caller, record.node, "PCBOARD byte 111");
  if (record.port_digit == '0' && !caller.host_line.given()) {
    return console_caller(visit, "the port at byte 126 is 0");
  }
  set_uart_ports(caller, record.port_digit == '1' ? UartPort::kCom1 : UartPort::kCom2);
  caller.port_name = "COM" + std::string(1, record.port_digit);
  caller.line_source = "PCBOARD byte 125";
  const std::string speed =
      speed_text_for(kPcboardSpeeds, parse_number(record.speed), caller,
                     without_blanks(record.speed), caller.drop_file_path + " bytes 13 to 17");
  apply_port_speed_rule(caller, speed);
  finish_remote(visit, speed, "PCBOARD bytes 13 to 17");
}

void read_rbbs_drop_file(Visit& visit) {
  CallerInfo& caller = visit.caller;
  std::array<std::string, 12> lines;
  read_exact_drop_lines(visit, lines);
  const auto line = [&](int number) -> const std::string& { return lines[number - 1]; };
  caller.bbs_name = line(1);
  caller.bbs_name_source = "RBBS line 1";
  caller.port_name = line(4);
  caller.line_source = "RBBS line 4";
  const std::string& speed_line = line(5);
  // Every BBS that writes this file puts the security level on line 11 and the minutes
  // left on line 12; taking line 11 would make the caller's level the time limit.
  caller.minutes_left = line(12);
  caller.minutes_source = "RBBS line 12";

  caller.caller_name = line(7) + " " + line(8);
  caller.name_source = "RBBS lines 7 and 8";
  set_graphics(visit, line(10) == "1");
  if (!caller.port_name.empty() && caller.port_name.back() == '0' && !caller.host_line.given()) {
    return console_caller(visit, "line 4 is " + caller.port_name);
  }
  caller.line_feed_after_cr = 1;
  std::string speed = speed_line.substr(0, 4);
  if (speed == "1920") speed = "19200";
  // A fixed port speed is also what the status bar shows for this file.
  std::string_view speed_source = "RBBS line 5";
  if (upper_case(caller.port_speed) != "NO") {
    speed = caller.port_speed;
    speed_source = "the configuration's line 8";
  } else {
    caller.port_speed = speed;
  }
  const std::size_t tail = speed_line.size() < 6 ? 0 : speed_line.size() - 6;
  caller.line_params = speed_line.substr(tail) + std::string(kHandshakeOptions);
  const UartPort port = caller.port_name == "COM1"   ? UartPort::kCom1
                        : caller.port_name == "COM2" ? UartPort::kCom2
                                                     : UartPort::kNone;
  set_uart_ports(caller, port);
  finish_remote(visit, speed, speed_source);
}

void apply_port_speed_rule(CallerInfo& caller, std::string_view speed_text) {
  if (upper_case(caller.port_speed) == "NO") caller.port_speed = std::string(speed_text);
}

void set_uart_ports(CallerInfo& caller, UartPort port) {
  switch (port) {
    case UartPort::kCom1:
      caller.modem_control_port = kCom1ModemControl;
      caller.modem_status_port = kCom1ModemStatus;
      break;
    case UartPort::kCom2:
      caller.modem_control_port = kCom2ModemControl;
      caller.modem_status_port = kCom2ModemStatus;
      break;
    case UartPort::kNone:
      caller.modem_control_port = 0;
      caller.modem_status_port = 0;
      break;
  }
}

void open_caller_port(Visit& visit) {
  const CallerInfo& caller = visit.caller;
  if (caller.host_line.given()) return;  // that line is open since start-up
  try {
    visit.platform.open_serial(caller.port_name + ":" + caller.port_speed + caller.line_params);
  } catch (IoError& error) {
    error.path = caller.port_name;  // the port, as the drop file names it
    throw;
  }
  visit.caller.line_kind = "serial";
}

}  // namespace craps
