// The files tests hand the door: texts of CR LF lines with single lines changed, a
// drop file of each type, the configuration file, and the outcome of reading a drop file. Free of
// any test framework, so that fuzz targets build on it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/drop_files.h"
#include "visit/failure.h"
#include "visit/visit.h"

namespace craps::testing {

// Lines by number, from 1, replacing or adding to a file's lines.
using LineChanges = std::map<int, std::string>;

// The lines after the changes, each ended by CR LF; a change past the end adds blank
// lines up to it.
inline std::string crlf_lines(std::vector<std::string> lines, const LineChanges& changes = {}) {
  for (const auto& [number, text] : changes) {
    if (static_cast<int>(lines.size()) < number) lines.resize(number);
    lines[number - 1] = text;
  }
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// `count` lines of `filler` but for the ones `set` gives, then the changes, each ended by
// CR LF.
inline std::string filled_lines(int count, std::string_view filler, const LineChanges& set,
                                const LineChanges& changes = {}) {
  std::vector<std::string> lines(static_cast<std::size_t>(count), std::string(filler));
  for (const auto& [number, text] : set) lines[number - 1] = text;
  return crlf_lines(std::move(lines), changes);
}

// `count` lines of X but for the changed ones.
inline std::string filler_lines(int count, const LineChanges& changes) {
  return filled_lines(count, "X", changes);
}

// Drop files of each type for a caller JOHN DOE on COM1 at 2400 bits per second, 8N1,
// in colour, with 30 minutes left.

inline std::string wildcat_file(const LineChanges& changes = {}) {
  return filled_lines(
      29, "X",
      {{1, "JOHN DOE"}, {2, "0"}, {5, "30"}, {6, "COLOR"}, {27, "8"}, {28, "REMOTE"}, {29, "COM1"}},
      changes);
}

// The lines the door does not read are `filler`.
inline std::string door_sys_file(const LineChanges& changes = {}, std::string_view filler = "Y") {
  return filled_lines(
      52, filler, {{1, "COM1:"}, {2, "2400"}, {3, "8"}, {10, "JOHN DOE"}, {19, "30"}, {20, "GR"}},
      changes);
}

// Line 11 is the caller's security level, line 12 the minutes left.
inline std::string rbbs_file(const LineChanges& changes = {}) {
  return crlf_lines({"RBBS BBS", "JOHN", "0", "COM1", "2400 BAUD,N,8,1", "0", "JOHN", "DOE", "2",
                     "1", "10", "30", "X"},
                    changes);
}

// A PCBOARD record's fields; the bytes between them are `filler`.
struct Pcboard {
  char graphics = 'Y';
  std::string speed = "2400 ";
  std::string name = "JOHN DOE";
  std::int16_t minutes = 30;
  char port = '1';
  std::size_t size = 128;
  char filler = '\x7f';
};

inline std::string pcboard_record(const Pcboard& fields) {
  std::string bytes(std::max<std::size_t>(fields.size, 128), fields.filler);
  bytes[11] = fields.graphics;
  bytes.replace(13, 5, (fields.speed + "     ").substr(0, 5));
  bytes.replace(84, 25, (fields.name + std::string(25, ' ')).substr(0, 25));
  const auto minutes = static_cast<std::uint16_t>(fields.minutes);
  bytes[109] = static_cast<char>(minutes & 0xff);
  bytes[110] = static_cast<char>(minutes >> 8);
  bytes[125] = fields.port;
  bytes.resize(fields.size);
  return bytes;
}

// BBSDEV.DRP as a host writes it for a telnet caller on socket 5, logged off at `logoff`.
inline constexpr std::string_view kBbsdevKey = "6f1c2a3e-8b4d-4c71-9e0a-5d2f7b8c9a01";
inline std::string bbsdev_file(const LineChanges& changes = {},
                               std::string_view logoff = "2026-12-25T12:30:00Z") {
  return crlf_lines({"1.0", "socket", "5", "Gus Sardine", std::string(kBbsdevKey), "80", "25", "Y",
                     "N", "1.332", std::string(logoff), "IBM437", "en-US", "ENiGMA 0.3.0",
                     "Stoop BBS", "Sysop Sam", "90", "1", "Y"},
                    changes);
}

// The configuration file: the BBS's name, two lines the door skips, the drop file's path
// and type, the two bulletins and the port speed.
inline std::string door_config(std::string_view drop_file, std::string_view type,
                               std::string_view port_speed = "NO",
                               std::string_view bbs = "TEST BBS") {
  return crlf_lines({std::string(bbs), "", "", std::string(drop_file), std::string(type),
                     "CRAPS.BBS", "CRAPS.SCR", std::string(port_speed)});
}

// Reads the visit's drop file as start-up does; gives the failure it ended in, if any.
inline std::optional<FailureCode> drop_file_failure(Visit& visit) {
  try {
    read_drop_file(visit);
  } catch (const DoorFailure& failure) {
    return failure.code;
  } catch (const IoError& error) {
    return failure_code_for(error.error_number);
  }
  return std::nullopt;
}

}  // namespace craps::testing
