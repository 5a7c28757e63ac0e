// A door started the way a BBS host starts one: descriptors the host opened at numbers of
// its choosing, no controlling terminal, standard input on /dev/null and standard output
// and error captured, so that a test sees whether anything reached a console. Also the
// caller's end of a line as bytes on the wire. Every wait is bounded and sleeps in poll().
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/pty_runner.h"

namespace craps::testing {

struct HostedRun {
  std::string program;
  std::vector<std::string> arguments;  // after the program's name
  std::string folder = ".";
  // {number in the door, the test's descriptor}; the test's stays open on its side.
  std::vector<std::pair<int, int>> descriptors;
  std::vector<std::string> environment = default_environment();
};

class HostedDoor {
 public:
  explicit HostedDoor(const HostedRun& run);
  ~HostedDoor();  // a door still running is killed and reaped
  HostedDoor(const HostedDoor&) = delete;
  HostedDoor& operator=(const HostedDoor&) = delete;

  bool running();
  void signal(int number);
  // Waits for the end; nullopt when it still runs at the timeout.
  std::optional<ExitStatus> wait_exit(milliseconds timeout);
  // Everything the door wrote to its standard output and error so far.
  const std::string& console();

 private:
  void drain();
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int output_ = -1;
  std::optional<ExitStatus> status_;
  std::string console_;
};

// The far end of the caller's line: a socket's other end, or a pty's master side.
class WireEnd {
 public:
  explicit WireEnd(int fd);  // takes the descriptor over
  ~WireEnd();
  WireEnd(const WireEnd&) = delete;
  WireEnd& operator=(const WireEnd&) = delete;

  void send(std::string_view bytes);
  // Waits until `text` arrives after what earlier waits took, and takes up to its end.
  bool next(std::string_view text, milliseconds timeout);
  // The same for whichever of `texts` comes first; gives its index, nullopt at the timeout.
  std::optional<std::size_t> next_of(std::initializer_list<std::string_view> texts,
                                     milliseconds timeout);
  void read_for(milliseconds length);
  const std::string& received() const { return received_; }
  bool ended() const { return ended_; }  // the door's side closed or hung up
  void hang_up();

 private:
  void pump(milliseconds at_most);
  int fd_ = -1;
  bool ended_ = false;
  std::string received_;
  std::size_t taken_ = 0;
};

// A connected pair of stream sockets, both ends close-on-exec.
std::pair<int, int> socket_pair();

}  // namespace craps::testing
