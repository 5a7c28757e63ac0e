// Taking over the caller's line that the host opened for the door.
#include "door/host_line.h"

#include "visit/failure.h"
#include "visit/visit.h"

namespace craps {

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

}  // namespace

void open_host_line(Visit& visit) {
  const HostLine& line = visit.caller.host_line;
  switch (line.kind) {
    case HostLine::Kind::kNone:
      return;
    case HostLine::Kind::kStdio:
      adopt_caller_line(visit, kStandardInput, kStandardOutput, LineKind::kStream, "--stdio");
      break;
    case HostLine::Kind::kSocket:
      adopt_caller_line(visit, line.socket, line.socket, LineKind::kTelnet,
                        "--socket " + std::to_string(line.socket));
      break;
  }
  // The host's caller is a remote caller from the start, so even a failure before the
  // drop file is read reaches the caller with whole line ends.
  visit.caller.line_feed_after_cr = 1;
}

void adopt_caller_line(Visit& visit, int input, int output, LineKind kind, std::string about) {
  try {
    visit.platform.adopt_line(input, output, kind);
    visit.caller.telnet_line = kind == LineKind::kTelnet;
    switch (kind) {
      case LineKind::kStream:
        visit.caller.line_kind = "stdio";
        break;
      case LineKind::kTelnet:
        visit.caller.line_kind = "telnet";
        break;
      case LineKind::kSerialDescriptor:
        visit.caller.line_kind = "serial descriptor";
        break;
    }
  } catch (const IoError&) {
    // Not open, not a socket, not a terminal, or the sysop's own: the door writes nothing
    // to it and says so.
    fail(FailureCode::kBadFileNumber, {}, std::move(about));
  }
}

}  // namespace craps
