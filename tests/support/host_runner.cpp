#include "support/host_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

namespace craps::testing {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail_with(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

ExitStatus status_from(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

constexpr int kParkedAbove = 200;  // where descriptors wait while the door's numbers are set
constexpr int kHighestClosed = 1024;

}  // namespace

HostedDoor::HostedDoor(const HostedRun& run) {
  std::vector<std::string> strings{run.program};
  strings.insert(strings.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv, envp;
  for (std::string& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = run.environment;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) fail_with("pipe2");
  pid_ = fork();
  if (pid_ < 0) fail_with("fork");
  if (pid_ == 0) {
    setsid();  // no controlling terminal, as under a daemon
    std::vector<std::pair<int, int>> parked;
    for (const auto& [number, fd] : run.descriptors) {
      parked.emplace_back(number, fcntl(fd, F_DUPFD, kParkedAbove));
    }
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    for (const auto& [number, fd] : parked) dup2(fd, number);
    for (int fd = STDERR_FILENO + 1; fd < kHighestClosed; ++fd) {
      bool kept = false;
      for (const auto& entry : parked) kept = kept || entry.first == fd;
      if (!kept) close(fd);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD}) {
      ::signal(number, SIG_DFL);
    }
    if (chdir(run.folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(output[1]);
  output_ = output[0];
  fcntl(output_, F_SETFL, O_NONBLOCK);
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) fail_with("pidfd_open");
}

HostedDoor::~HostedDoor() {
  if (!status_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
  close(pidfd_);
  close(output_);
}

bool HostedDoor::running() {
  if (!status_) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = status_from(raw);
  }
  return !status_;
}

void HostedDoor::signal(int number) {
  if (running()) kill(pid_, number);
}

std::optional<ExitStatus> HostedDoor::wait_exit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running()) {
    drain();
    pollfd ends[2] = {{pidfd_, POLLIN, 0}, {output_, POLLIN, 0}};
    if (poll(ends, 2, remaining_ms(deadline)) == 0 && Clock::now() >= deadline) break;
  }
  drain();
  return status_;
}

const std::string& HostedDoor::console() {
  drain();
  return console_;
}

void HostedDoor::drain() {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got <= 0) return;
    console_.append(buffer, static_cast<std::size_t>(got));
  }
}

WireEnd::WireEnd(int fd) : fd_(fd) {
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

WireEnd::~WireEnd() {
  if (fd_ >= 0) close(fd_);
}

void WireEnd::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) {
      pump(milliseconds(10));  // the door is not reading: take what it sent meanwhile
      continue;
    }
    if (put <= 0) throw std::runtime_error("the door's side of the line is gone");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void WireEnd::pump(milliseconds at_most) {
  if (fd_ < 0 || ended_) return;
  pollfd end{fd_, POLLIN, 0};
  if (poll(&end, 1, static_cast<int>(at_most.count())) <= 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) ended_ = true;
    return;
  }
}

bool WireEnd::next(std::string_view text, milliseconds timeout) {
  return next_of({text}, timeout).has_value();
}

std::optional<std::size_t> WireEnd::next_of(std::initializer_list<std::string_view> texts,
                                            milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    std::optional<std::size_t> first;
    std::size_t first_at = std::string::npos, first_end = 0, index = 0;
    for (std::string_view text : texts) {
      const std::size_t at = received_.find(text, taken_);
      if (at < first_at) {
        first = index;
        first_at = at;
        first_end = at + text.size();
      }
      ++index;
    }
    if (first) {
      taken_ = first_end;
      return first;
    }
    if (ended_ || Clock::now() >= deadline) return std::nullopt;
    pump(milliseconds(remaining_ms(deadline)));
  }
}

void WireEnd::read_for(milliseconds length) {
  const auto deadline = Clock::now() + length;
  while (!ended_ && Clock::now() < deadline) pump(milliseconds(remaining_ms(deadline)));
}

void WireEnd::hang_up() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  ended_ = true;
}

std::pair<int, int> socket_pair() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail_with("socketpair");
  return {ends[0], ends[1]};
}

}  // namespace craps::testing
