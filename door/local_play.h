// Play at the console: the caller is the sysop at the door's own terminal.
#pragma once

#include <string>
#include <string_view>

#include "visit/visit.h"

namespace craps {

// The minutes a local player has, time enough for any visit; a BBSDEV.DRP caller with no
// logoff time gets them too.
inline constexpr int kLocalMinutes = 999;

// A caller at the console plays on the sysop's terminal. Without one to play on (standard
// input and output are no terminal, another copy of the door has it, or --headless) the
// visit could only wait for keys that never come and hold the host's node, so it fails at
// once (device unavailable), its detail saying what made the caller local (`marked_by`)
// and what to give instead. Returns when there is a console.
void require_console(Visit& visit, std::string_view marked_by);

// How a drop file marked the caller local, for require_console: the file, its type and
// `value`, such as "line 1 is COM0:".
std::string local_caller_mark(const CallerInfo& caller, std::string_view value);

// The drop file says the caller sits at the console: no port is opened, and without a
// console the visit fails as require_console says. A caller on a line the command line
// named is never at the console, whatever the file says (hosts write console marks when
// they have no port to name), so the readers go on for such a caller. `value` is what in
// the file said so.
void console_caller(Visit& visit, std::string_view value);

}  // namespace craps
