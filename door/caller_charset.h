// The caller's character set, settled once the caller's line is open and before the first
// screen: as --charset names it, or by default found out on a telnet connection the door
// owns, by asking the terminal where a probe left its cursor.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "common/charset.h"
#include "visit/visit.h"

namespace craps {

// A terminal that has not answered by then is taken for one that cannot: an old one.
inline constexpr std::chrono::milliseconds kProbeAnswerTime{1000};

// Two U+1EA0 (a narrow letter in every UTF-8 terminal) as UTF-8: two columns for a
// terminal that decodes UTF-8, six for one that shows each byte as a glyph. Every byte is
// 160 or more, so no 8-bit terminal takes one for a control.
inline constexpr std::string_view kProbeText = "\xE1\xBA\xA0\xE1\xBA\xA0";
inline constexpr int kProbeUtf8Columns = 2;

// What the terminal's cursor report tells: UTF-8 when the probe took the columns a UTF-8
// terminal gives it (or twice that, on one that draws such letters wide).
Charset charset_for_report(const std::optional<CursorReport>& report);

// The charset the caller gets and why, from the option, the drop file and the line: never
// kDefault. The visit and --check decide by this one rule.
struct CharsetPlan {
  CharsetChoice choice;
  std::string_view why;
};
CharsetPlan plan_caller_charset(const CallerInfo& caller);

// Sets the caller's line to its character set; asks the terminal if it must. Bytes the
// caller types meanwhile wait for the first prompt; a hang-up ends the door.
void settle_caller_charset(Visit& visit);

}  // namespace craps
