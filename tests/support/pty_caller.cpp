#include "support/pty_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace craps::testing {

namespace {

using Clock = std::chrono::steady_clock;

// A slice of a longer wait, so that a second source (a door's console) is drained as well.
constexpr milliseconds kSlice{10};

[[noreturn]] void fail_with(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

milliseconds left_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? milliseconds(0) : left;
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

}  // namespace

PtyCaller::PtyCaller() {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) fail_with("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Raw from the start, so that nothing the caller sends is echoed or changed by the pty
  // before the door has set the line up.
  termios modes{};
  if (tcgetattr(slave_, &modes) != 0) fail_with("tcgetattr");
  cfmakeraw(&modes);
  if (tcsetattr(slave_, TCSANOW, &modes) != 0) fail_with("tcsetattr");
  char name[256];
  if (ttyname_r(slave_, name, sizeof name) != 0) fail_with("ttyname_r");
  slave_path_ = name;
}

PtyCaller::~PtyCaller() {
  hang_up();
}

void PtyCaller::link_as(const std::string& folder, std::string_view name) const {
  std::filesystem::create_symlink(slave_path_, std::filesystem::path(folder) / name);
}

void PtyCaller::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail_with("write to the caller's line");
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtyCaller::pump(milliseconds at_most) {
  if (master_ < 0) return;
  pollfd ready{master_, POLLIN, 0};
  const int count = poll(&ready, 1, static_cast<int>(at_most.count()));
  if (count < 0 && errno != EINTR) fail_with("poll");
  if (count > 0 && (ready.revents & POLLIN)) {
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) received_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::size_t> PtyCaller::next_of(std::initializer_list<std::string_view> texts,
                                              milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    std::optional<std::size_t> first;
    std::size_t first_at = std::string::npos;
    std::size_t index = 0;
    for (std::string_view text : texts) {
      const std::size_t at = received_.find(text, taken_);
      if (at < first_at) {
        first_at = at;
        first = index;
      }
      ++index;
    }
    if (first) {
      taken_ = first_at + std::data(texts)[*first].size();
      return first;
    }
    const milliseconds left = left_until(deadline);
    if (left.count() == 0) return std::nullopt;
    if (pump_) pump_();
    pump(std::min(left, kSlice));
  }
}

bool PtyCaller::next(std::string_view text, milliseconds timeout) {
  return next_of({text}, timeout).has_value();
}

void PtyCaller::read_for(milliseconds length) {
  const auto deadline = Clock::now() + length;
  while (left_until(deadline).count() > 0) {
    if (pump_) pump_();
    pump(std::min(left_until(deadline), kSlice));
  }
}

void PtyCaller::hang_up() {
  // The slave copy goes first: the line is hung up once the master side closes.
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
  if (master_ >= 0) close(master_);
  master_ = -1;
}

HeadlessProgram::HeadlessProgram(const ProgramRun& run) {
  std::vector<std::string> strings{run.program};
  strings.insert(strings.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = run.environment;
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) fail_with("fork");
  if (pid_ == 0) {
    setsid();  // no controlling terminal
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(125);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    if (null > 2) close(null);
    if (chdir(run.folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) fail_with("pidfd_open");
}

HeadlessProgram::~HeadlessProgram() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd_ >= 0) close(pidfd_);
}

bool HeadlessProgram::running() {
  if (!status_) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = status_from(raw);
  }
  return !status_;
}

std::optional<ExitStatus> HeadlessProgram::wait_exit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running()) {
    const milliseconds left = left_until(deadline);
    if (left.count() == 0) return std::nullopt;
    pollfd ended{pidfd_, POLLIN, 0};
    if (poll(&ended, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) fail_with("poll");
  }
  return status_;
}

}  // namespace craps::testing
