// The caller's line when the host names it on the command line: standard input and output,
// or a connected socket speaking telnet. It takes the place of any port a drop file names.
#pragma once

#include <string_view>

namespace craps {

struct Visit;
enum class LineKind;

// The caller's character set as --charset names it; by default it is the one a BBSDEV.DRP
// file names, else found out on a telnet connection the door owns, else code page 437.
enum class CharsetChoice { kDefault, kCp437, kUtf8, kAscii, kAuto };

struct HostLine {
  enum class Kind { kNone, kStdio, kSocket };
  Kind kind = Kind::kNone;
  int socket = -1;  // the descriptor, for kSocket
  CharsetChoice charset = CharsetChoice::kDefault;
  bool given() const { return kind != Kind::kNone; }
};

// Takes over the line the command line names, if any. A descriptor that is not open or not
// of its kind fails with "BAD FILE NAME OR NUMBER".
void open_host_line(Visit& visit);

// Takes over an open descriptor as the caller's line, with the same failure.
void adopt_caller_line(Visit& visit, int input, int output, LineKind kind);

}  // namespace craps
