// The BBSDEV.DRP reader: the file split into lines, each line checked against its rule,
// the first fault named by its line. Nothing is taken from a file with a fault in it.
#include "door/bbsdev_format.h"

#include <vector>

#include "common/clock.h"
#include "common/text.h"

namespace craps {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A fault found while checking one line.
struct Wrong {
  // Carries no line number: the checks see only a text, and parse_bbsdev adds the number when it
  // turns this into a BbsdevFault.
  std::string reason;
};

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF, no cut sequence.
bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The lead byte alone gives the length. 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1
    // could only begin overlong forms, and 0xF5 upwards would pass U+10FFFF, so these get 0 and
    // are refused.
    const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    if (length == 0 || at + length > text.size()) return false;
    // The shift leaves just the lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. E1
    // BA A0 starts as 1, becomes 0x7A with the second byte and 0x1EA0 with the third.
    char32_t code_point = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    // The least code point that needs each length, indexed by length. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong; ED A0 80 gives the surrogate 0xD800 and F4 90 80 80 gives
    // 0x110000, which the other two tests catch.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < kSmallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    at += length;
  }
  return true;
}

bool has_control(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, the bytes of a multi-byte character are negative and would count as
    // below 32 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return true;
  }
  return false;
}

// The file's lines without their ends; a fault for a bare CR or an overlong line.
std::variant<std::vector<std::string_view>, BbsdevFault> split_lines(std::string_view bytes) {
  // The views point into the caller's bytes, which must outlive them; check_line copies the texts
  // it keeps.
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // A CR is dropped only in front of an LF. A file that stops right after a CR keeps it, and the
    // next check reports it as bare.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const int number = static_cast<int>(lines.size()) + 1;
    if (line.find('\r') != std::string_view::npos) return BbsdevFault{number, "has a bare CR"};
    if (line.size() > kMaxBbsdevLineLength) {
      return BbsdevFault{number,
                         "is longer than " + std::to_string(kMaxBbsdevLineLength) + " bytes"};
    }
    lines.push_back(line);
  }
  return lines;
}

std::variant<int, Wrong> number_from(std::string_view text, int low, int high,
                                     std::string_view what) {
  const std::optional<int> value = small_whole_number(text);
  if (!value || *value < low || *value > high) {
    return Wrong{std::string(what) + " is not a number from " + std::to_string(low) + " to " +
                 std::to_string(high)};
  }
  return *value;
}

std::variant<bool, Wrong> yes_or_no(std::string_view text, std::string_view what) {
  if (text == "Y") return true;
  if (text == "N") return false;
  return Wrong{std::string(what) + " is neither Y nor N"};
}

// YYYY-MM-DDTHH:MM:SSZ as seconds since 1970 UTC.
std::variant<std::int64_t, Wrong> utc_time(std::string_view text) {
  const Wrong wrong{"the logoff time is not a UTC time written YYYY-MM-DDTHH:MM:SSZ"};
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return wrong;
  // In kShape a 'd' stands for one digit and every other character for itself.
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return wrong;
  }
  const auto field = [&](std::size_t at, std::size_t length) {
    // Dereferenced without a test, so this may run only after the loop above has made sure that
    // the places it reads hold digits.
    return *small_whole_number(text.substr(at, length));
  };
  const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
  const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
  const std::optional<std::int64_t> days = day_number(year, month, day);
  // A leap second written as :60 is refused too.
  if (!days || hour > 23 || minute > 59 || second > 59) return wrong;
  LocalTime moment;
  moment.day_number = *days;
  moment.hour = hour;
  moment.minute = minute;
  moment.second = second;
  return seconds_since_1970(moment);
}

// Takes a checked value into `into`, or keeps the fault.
template <typename T, typename U>
bool take(std::variant<T, Wrong> checked, U& into, std::optional<Wrong>& fault) {
  if (auto* wrong = std::get_if<Wrong>(&checked)) {
    fault = std::move(*wrong);
    return false;
  }
  into = std::get<T>(std::move(checked));
  return true;
}

// The rule of line `number` applied to its text, filling its part of `drop`.
std::optional<Wrong> check_line(int number, std::string_view text, BbsdevDrop& drop) {
  std::optional<Wrong> fault;
  const auto required = [&](std::string_view what) -> std::optional<Wrong> {
    if (without_blanks(text).empty()) return Wrong{std::string(what) + " is empty"};
    return std::nullopt;
  };
  switch (number) {
    case 1: {
      // "1.7" gives major 1 and minor 7. Without a dot, "1" still gives a major but no minor, and
      // is refused.
      const std::size_t dot = text.find('.');
      const std::optional<int> major = small_whole_number(text.substr(0, dot));
      const std::optional<int> minor =
          dot == std::string_view::npos ? std::nullopt : small_whole_number(text.substr(dot + 1));
      if (!major || !minor) return Wrong{"the format version is not written MAJOR.MINOR"};
      if (*major != 1) return Wrong{"the format version is not 1.x, the only one the door reads"};
      drop.minor_version = *minor;
      return std::nullopt;
    }
    case 2: {
      constexpr std::pair<std::string_view, BbsdevComm> kKinds[] = {
          {"local", BbsdevComm::kLocal},
          {"stdio", BbsdevComm::kStdio},
          {"socket", BbsdevComm::kSocket},
          {"serial", BbsdevComm::kSerial}};
      for (const auto& [name, kind] : kKinds) {
        if (text == name) {
          drop.comm = kind;
          return std::nullopt;
        }
      }
      // Told apart from unknown words, so that the sysop learns the type was recognized but cannot
      // be used.
      for (const std::string_view name : {"winserial", "uart", "fossil"}) {
        if (text == name) {
          return Wrong{"a " + std::string(name) + " line is not one this door can use"};
        }
      }
      return Wrong{"the communications type is none of local, stdio, socket and serial"};
    }
    case 3:
      if (drop.comm == BbsdevComm::kLocal || drop.comm == BbsdevComm::kStdio) {
        if (!text.empty()) return Wrong{"a parameter where the communications type takes none"};
        return std::nullopt;
      }
      if (text.empty()) return Wrong{"no descriptor, which the communications type needs"};
      take(number_from(text, 0, 999'999'999, "the descriptor"), drop.descriptor, fault);
      return fault;
    case 4:
      if (auto empty = required("the alias")) return empty;
      drop.alias = std::string(text);
      return std::nullopt;
    case 5:
      // Only a key with no bytes is refused; one made of blanks passes, unlike an alias, because
      // the key is opaque.
      if (text.empty()) return Wrong{"the user key is empty"};
      drop.user_key = std::string(text);
      return std::nullopt;
    case 6:
      take(number_from(text, 1, 65535, "the screen width"), drop.width, fault);
      return fault;
    case 7:
      take(number_from(text, 1, 65535, "the screen height"), drop.height, fault);
      return fault;
    case 8:
      take(yes_or_no(text, "ANSI"), drop.ansi, fault);
      return fault;
    case 9: {
      // The answer must be Y or N but is then dropped, as BbsdevDrop has no field for it.
      bool rip = false;
      take(yes_or_no(text, "RIP"), rip, fault);
      return fault;
    }
    case 11:
      if (text.empty()) {
        drop.logoff.reset();
        return std::nullopt;
      }
      take(utc_time(text), drop.logoff, fault);
      return fault;
    case 12:
      if (auto empty = required("the encoding")) return empty;
      drop.encoding = std::string(text);
      return std::nullopt;
    case 15:
      if (auto empty = required("the board's name")) return empty;
      drop.board_name = std::string(text);
      return std::nullopt;
    case 17:
      // The level is checked but not stored, and only lower-case "sysop" matches.
      if (text == "sysop" || small_whole_number(text)) return std::nullopt;
      return Wrong{"the access level is neither a number nor the word sysop"};
    case 18:
      take(number_from(text, 0, 999'999'999, "the node"), drop.node, fault);
      return fault;
    case 19:
      take(yes_or_no(text, "the local display"), drop.local_display, fault);
      return fault;
    default:  // 10 the CTerm version, 13 the language, 14 the host, 16 the sysop: any text
      return std::nullopt;
  }
}

}  // namespace

std::variant<BbsdevDrop, BbsdevFault> parse_bbsdev(std::string_view bytes) {
  // The mark is valid UTF-8, so it would otherwise pass the encoding check and be blamed on the
  // version's spelling.
  if (bytes.starts_with(kByteOrderMark)) return BbsdevFault{1, "begins with a byte-order mark"};
  if (bytes.size() > kMaxBbsdevBytes) {
    return BbsdevFault{0, "the file is larger than " + std::to_string(kMaxBbsdevBytes) + " bytes"};
  }
  auto split = split_lines(bytes);
  if (auto* fault = std::get_if<BbsdevFault>(&split)) return std::move(*fault);
  const auto& lines = std::get<std::vector<std::string_view>>(split);
  BbsdevDrop drop;
  // Lines a later minor version appends are taken as text and otherwise not read.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    if (!valid_utf8(lines[i])) return BbsdevFault{number, "is not valid UTF-8"};
    // Appended lines skip the control character check and check_line, but must still be valid
    // UTF-8 and within the length limit.
    if (number > kBbsdevLines) continue;
    if (has_control(lines[i])) return BbsdevFault{number, "holds a control character"};
    if (auto wrong = check_line(number, lines[i], drop)) {
      return BbsdevFault{number, std::move(wrong->reason)};
    }
  }
  if (lines.size() < static_cast<std::size_t>(kBbsdevLines)) {
    return BbsdevFault{static_cast<int>(lines.size()) + 1,
                       "is missing: the file has " + std::to_string(lines.size()) + " of the " +
                           std::to_string(kBbsdevLines) + " lines"};
  }
  // Nobody would be at either end: no console to play at, and no line.
  if (drop.comm == BbsdevComm::kLocal && !drop.local_display) {
    return BbsdevFault{19, "a local caller needs the local display"};
  }
  return drop;
}

std::string bbsdev_fault_text(const BbsdevFault& fault) {
  if (fault.line == 0) return "BBSDEV.DRP: " + fault.reason;
  return "BBSDEV.DRP line " + std::to_string(fault.line) + ": " + fault.reason;
}

Charset charset_for_encoding(std::string_view encoding) {
  const std::string name = upper_case(encoding);
  if (name == "IBM437" || name == "CP437" || name == "437") return Charset::kCp437;
  // The hyphen counts: "utf8" falls through to plain ASCII.
  if (name == "UTF-8") return Charset::kUtf8;
  return Charset::kAscii;
}

std::string utc_text(std::int64_t seconds) {
  const LocalTime time = time_at(seconds);
  return iso_date_text(time) + "T" + time_text(time) + "Z";
}

std::optional<std::int64_t> minutes_until(std::int64_t logoff, std::int64_t now) {
  // A logoff equal to `now` has come already. From 119 seconds ahead the result is 1, from 59 it
  // is 0, which callers must keep apart from none.
  if (logoff <= now) return std::nullopt;
  return (logoff - now) / 60;
}

}  // namespace craps
