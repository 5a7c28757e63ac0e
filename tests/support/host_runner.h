// A door started the way a BBS host starts one: descriptors the host opened at numbers of
// its choosing, no controlling terminal, standard input on /dev/null and standard output
// and error captured, so that a test sees whether anything reached a console. The caller's
// end of the line is a WireEnd.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/pty_runner.h"

namespace craps::testing {

struct HostedRun : ProgramRun {
  // {number in the door, the test's descriptor}; the test's stays open on its side.
  std::vector<std::pair<int, int>> descriptors;
};

class HostedDoor {
 public:
  explicit HostedDoor(const HostedRun& run);

  pid_t pid() const { return door_.pid(); }
  bool running() { return door_.running(); }
  void signal(int number) { door_.signal(number); }
  // Waits for the end; nullopt when it still runs at the timeout.
  std::optional<ExitStatus> wait_exit(milliseconds timeout) {
    return door_.wait_exit(timeout, &console_);
  }
  // Everything the door wrote to its standard output and error so far.
  const std::string& console();

 private:
  HostedDoor(const HostedRun& run, std::pair<int, int> console_pipe);
  WireEnd console_;
  ChildProcess door_;
};

// A connected pair of stream sockets, both ends close-on-exec.
std::pair<int, int> socket_pair();

}  // namespace craps::testing
