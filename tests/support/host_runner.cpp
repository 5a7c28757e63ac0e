/*
 * Builds a child's descriptor table by hand between fork and exec, and keeps the read end of a
 * pipe that collects its output. The public constructor makes the pipe first and delegates, so
 * that both the reader and the child's setup can use it.
 */
#include "support/host_runner.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace craps::testing {

namespace {

constexpr int kParkedAbove = 200;  // where descriptors wait while the door's numbers are set
constexpr int kHighestClosed = 1024;

[[noreturn]] void fail_with(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::pair<int, int> pipe_ends() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) fail_with("pipe2");
  return {ends[0], ends[1]};
}

}  // namespace

HostedDoor::HostedDoor(const HostedRun& run) : HostedDoor(run, pipe_ends()) {}

HostedDoor::HostedDoor(const HostedRun& run, std::pair<int, int> console_pipe)
    : console_(console_pipe.first),
      door_(run, [&run, output = console_pipe.second,
                  parked = std::vector<std::pair<int, int>>(run.descriptors.size())]() mutable {
        setsid();  // no controlling terminal, as under a daemon
        // Copies go to 200 and above first, so that setting one number can't overwrite a source
        // still needed: with {5, 7} and {7, 5}, a direct dup2 onto 5 would lose the second source.
        // dup2 also leaves the final numbers without close-on-exec.
        for (std::size_t i = 0; i < parked.size(); ++i) {
          const auto [number, fd] = run.descriptors[i];
          parked[i] = {number, fcntl(fd, F_DUPFD, kParkedAbove)};
        }
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        for (const auto& [number, fd] : parked) dup2(fd, number);
        // Closes the parked copies, the pipe's original ends and whatever else was inherited, up
        // to 1023.
        for (int fd = STDERR_FILENO + 1; fd < kHighestClosed; ++fd) {
          bool kept = false;
          for (const auto& entry : parked) kept = kept || entry.first == fd;
          if (!kept) close(fd);
        }
      }) {
  // With this copy left open, the pipe would never report its end after the door exits.
  close(console_pipe.second);
}

const std::string& HostedDoor::console() {
  console_.take_waiting();
  return console_.received();
}

std::pair<int, int> socket_pair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail_with("socketpair");
  return {ends[0], ends[1]};
}

}  // namespace craps::testing
