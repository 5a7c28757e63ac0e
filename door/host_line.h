// Taking over the caller's line when the host names it on the command line (the line
// itself, HostLine, is part of the caller's details in visit/caller_info.h).
#pragma once

#include <string>

#include "visit/caller_info.h"

namespace craps {

struct Visit;
enum class LineKind;

// Takes over the line the command line names, if any. A descriptor that is not open or not
// of its kind fails with "BAD FILE NAME OR NUMBER".
void open_host_line(Visit& visit);

// Takes over an open descriptor as the caller's line, with the same failure, which is
// `about` what named the descriptor.
void adopt_caller_line(Visit& visit, int input, int output, LineKind kind, std::string about);

}  // namespace craps
