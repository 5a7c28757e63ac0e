#include "support/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace craps::testing {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail_with(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// argv and envp built before fork, so the child only calls what is safe after it.
struct ExecArguments {
  explicit ExecArguments(const ProgramRun& run) : strings_{run.program} {
    strings_.insert(strings_.end(), run.arguments.begin(), run.arguments.end());
    for (std::string& text : strings_) argv.push_back(text.data());
    argv.push_back(nullptr);
    environment_ = run.environment;
    for (std::string& text : environment_) envp.push_back(text.data());
    envp.push_back(nullptr);
  }
  std::vector<char*> argv, envp;

 private:
  std::vector<std::string> strings_, environment_;
};

// In the child: default signal handling, then the program; never returns.
[[noreturn]] void exec_child(const ExecArguments& exec, const std::string& folder) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD}) signal(number, SIG_DFL);
  if (chdir(folder.c_str()) != 0) _exit(126);
  execve(exec.argv[0], exec.argv.data(), exec.envp.data());
  _exit(127);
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

// A descriptor that becomes readable when the process ends, so one poll() waits for output
// and the end together. (glibc 2.36's own wrapper lacks C linkage for C++.)
int pidfd_open(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

std::vector<std::string> default_environment() {
  return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin"};
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "door-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) fail_with("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TempFolder::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file(name));
}

std::optional<std::string> TempFolder::read(std::string_view name) const {
  return read_whole_file(file(name));
}

std::vector<std::string> TempFolder::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

PtyProcess::PtyProcess(const ProgramRun& run) : rows_(run.rows), screen_(run.rows, run.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(run.rows);
  size.ws_col = static_cast<unsigned short>(run.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) fail_with("openpty");
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  initial_modes_ = terminal_modes();
  const ExecArguments exec(run);
  pid_ = fork();
  if (pid_ < 0) fail_with("fork");
  if (pid_ == 0) {
    // login_tty makes the slave the controlling terminal and standard input/output/error.
    const int slave = dup(slave_);
    if (slave < 0 || login_tty(slave) != 0) _exit(125);
    exec_child(exec, run.folder);
  }
  pidfd_ = pidfd_open(pid_);
  if (pidfd_ < 0) fail_with("pidfd_open");
}

PtyProcess::~PtyProcess() {
  if (running()) kill_and_reap();
  if (pidfd_ >= 0) close(pidfd_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

void PtyProcess::send(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t written = write(master_, keys.data(), keys.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail_with("write to pty");
    }
    keys.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtyProcess::signal(int number) {
  if (running()) ::kill(pid_, number);
}

void PtyProcess::close_terminal() {
  // The slave copy goes too: while any slave descriptor is open the pty is not hung up.
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PtyProcess::reap_if_ended() {
  if (status_) return;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = status_from(raw);
}

void PtyProcess::pump(milliseconds timeout) {
  pollfd fds[2] = {{pidfd_, POLLIN, 0}, {master_, POLLIN, 0}};
  const nfds_t count = master_ >= 0 ? 2 : 1;
  const int ready = poll(fds, count, static_cast<int>(timeout.count()));
  if (ready < 0 && errno != EINTR) fail_with("poll");
  if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP))) {
    char buffer[4096];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      output_.append(buffer, static_cast<std::size_t>(got));
      screen_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
  }
  if (fds[0].revents & POLLIN) reap_if_ended();
}

bool PtyProcess::wait_until(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const int left = remaining_ms(deadline);
    if (left == 0) return false;
    if (!running()) {
      // Nothing more can come once the program has ended and its output is drained.
      const std::size_t before = output_.size();
      pump(milliseconds(0));
      if (output_.size() == before) return done();
      continue;
    }
    pump(milliseconds(left));
  }
}

bool PtyProcess::wait_for_text(std::string_view text, milliseconds timeout) {
  return wait_until([&] { return screen_shows(text); }, timeout);
}

void PtyProcess::read_for(milliseconds length) {
  const auto deadline = Clock::now() + length;
  while (remaining_ms(deadline) > 0) pump(milliseconds(remaining_ms(deadline)));
}

std::optional<ExitStatus> PtyProcess::wait_exit(milliseconds timeout) {
  wait_until([&] { return !running(); }, timeout);
  if (running()) return std::nullopt;
  wait_until([] { return false; }, milliseconds(200));  // the last of its output
  return status_;
}

ExitStatus PtyProcess::kill_and_reap() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = status_from(raw);
  }
  return *status_;
}

termios PtyProcess::terminal_modes() const {
  termios modes{};
  if (slave_ < 0 || tcgetattr(slave_, &modes) != 0) fail_with("tcgetattr");
  return modes;
}

bool PtyProcess::screen_shows(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (screen_.row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::optional<ExitStatus> run_headless(const ProgramRun& run, milliseconds timeout) {
  const ExecArguments exec(run);
  const pid_t pid = fork();
  if (pid < 0) fail_with("fork");
  if (pid == 0) {
    setsid();  // no controlling terminal
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) _exit(125);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    if (null > 2) close(null);
    exec_child(exec, run.folder);
  }
  const int pidfd = pidfd_open(pid);
  if (pidfd < 0) fail_with("pidfd_open");
  pollfd ended{pidfd, POLLIN, 0};
  const auto deadline = Clock::now() + timeout;
  while (poll(&ended, 1, remaining_ms(deadline)) < 0 && errno == EINTR) {
  }
  close(pidfd);
  int raw = 0;
  if (ended.revents & POLLIN) {
    waitpid(pid, &raw, 0);
    return status_from(raw);
  }
  ::kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  return std::nullopt;
}

}  // namespace craps::testing
