/*
 * Starts programs with fork and execve, holds the far end of their lines, and makes sure they end
 * with the scope that owns them. Output gathers in a line's received bytes, which waits search;
 * for a program in a pty the same bytes are also fed to an emulated screen. Waits are loops around
 * poll() that look at their condition first and their deadline second. The end of a program is
 * seen without reaping it, so its pid stays reserved until it is killed or collected. The terminal
 * is built before the child and destroyed after it, so the program is reaped before its pty
 * closes.
 */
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

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "common/text.h"
#include "support/visit_texts.h"

namespace craps::testing {

namespace {

using Clock = std::chrono::steady_clock;

// A slice of a longer wait, so that a second source (a door's console) is drained as well.
constexpr milliseconds kSlice{10};

// Reads errno, so call it straight after the failing call, before anything else can change it.
[[noreturn]] void fail_with(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The end of a bounded wait.
class Deadline {
 public:
  explicit Deadline(milliseconds from_now) : at_(Clock::now() + from_now) {}
  milliseconds left() const {
    // Rounds up, so that 0.3 ms left becomes 1 ms: rounding down would report the deadline as
    // passed too early. Time already overrun is clamped to 0, since a negative timeout makes
    // poll() wait forever.
    const auto left = std::chrono::ceil<milliseconds>(at_ - Clock::now());
    return left.count() < 0 ? milliseconds(0) : left;
  }
  bool passed() const { return left().count() == 0; }

 private:
  Clock::time_point at_;
};

// Sleeps in poll() on `fds` (none: just sleeps) at most `at_most`.
void poll_for(std::vector<pollfd>& fds, milliseconds at_most) {
  // A signal that interrupts the sleep counts as an early wake-up; the waiting loops check their
  // condition and deadline again.
  if (poll(fds.data(), fds.size(), static_cast<int>(at_most.count())) < 0 && errno != EINTR) {
    fail_with("poll");
  }
}

// argv and envp built before fork, so the child only calls what is safe after it.
struct ExecArguments {
  // All strings are in place before the first pointer is taken. Adding one later could move the
  // others and leave argv or envp dangling, and a copy of this object would still point into the
  // original's strings.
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
// Here si_status already holds the plain exit code or signal number, so the wait macros must not
// be applied to it.
ExitStatus status_from(const siginfo_t& info) {
  ExitStatus status;
  if (info.si_code == CLD_EXITED) {
    status.exited = true;
    status.code = info.si_status;
  } else {
    status.signal = info.si_status;
  }
  return status;
}

// A descriptor that becomes readable when the process ends, so one poll() waits for output
// and the end together. (glibc 2.36's own wrapper lacks C linkage for C++.)
int pidfd_open(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

std::pair<int, int> open_pty(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) fail_with("openpty");
  // Without close-on-exec a started program would inherit the master as well, and the line would
  // not hang up when the test closes its own copy. The copies made on descriptors 0 to 2 do not
  // carry the flag, so those survive exec.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  return {master, slave};
}

}  // namespace

std::vector<std::string> default_environment() {
  return {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin"};
}

// --- Folders and files.

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "door-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern is the real path afterwards.
  if (!mkdtemp(pattern.data())) fail_with("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code form keeps a failed removal from throwing out of a destructor.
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

std::optional<std::string> TempFolder::read_any_case(std::string_view name) const {
  // Directory order is unspecified, so of two names differing just in case, either may be the one
  // read.
  for (const std::string& entry : entries()) {
    if (upper_case(entry) == upper_case(name)) return read(entry);
  }
  return std::nullopt;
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
  // An empty file gives an empty string, not nullopt: inserting no characters marks the stream as
  // failed, but str() still works.
  text << in.rdbuf();
  return text.str();
}

// --- The far end of a line.

WireEnd::WireEnd(int fd) : fd_(fd) {
  // take_waiting reads until the descriptor has nothing more, which would block without this flag.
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
      // If both sides only wrote, both buffers could fill and neither would move on; reading here
      // lets the far side get back to its own reading.
      pump(kSlice);  // the far side is not reading: take what it sent meanwhile
      continue;
    }
    if (put <= 0) throw std::runtime_error("the far side of the line is gone");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void WireEnd::take_waiting() {
  if (fd_ < 0 || ended_) return;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    // A closed socket or pipe reads as 0, while a pty master fails with EIO once no slave is open;
    // both mean the end. After EINTR the line stays open and the rest waits for the next call.
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) ended_ = true;
    return;
  }
}

void WireEnd::pump(milliseconds at_most) {
  if (fd_ < 0 || ended_) return;
  std::vector<pollfd> end{{fd_, POLLIN, 0}};
  poll_for(end, at_most);
  // Any event counts, not just POLLIN: a hang-up or error has to reach take_waiting, which turns
  // it into ended_.
  if (end[0].revents != 0) take_waiting();
}

void WireEnd::wait_a_while(milliseconds left) {
  if (!while_waiting_) {
    pump(left);
    return;
  }
  while_waiting_();
  // With a second source the sleep is cut to 10 ms, so with 500 ms left that source is drained
  // about every 10 ms rather than once.
  pump(std::min(left, kSlice));
}

bool WireEnd::next(std::string_view text, milliseconds timeout) {
  return next_of({text}, timeout).has_value();
}

std::optional<std::size_t> WireEnd::next_of(std::initializer_list<std::string_view> texts,
                                            milliseconds timeout) {
  const Deadline deadline(timeout);
  for (;;) {
    std::optional<std::size_t> first;
    std::size_t first_at = std::string::npos, first_end = 0, index = 0;
    for (std::string_view text : texts) {
      const std::size_t at = received_.find(text, taken_);
      // The earliest match wins, and on a tie the text listed first. With "Yes or No" received and
      // {"No", "Yes"} wanted, "No" is at 7 and "Yes" at 0, so the result is 1 and taken_ becomes
      // 3, leaving "No" for a later wait. A missing text gives npos, which is not below first_at.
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
    // Checked after the search, so text already received is found even with a zero timeout or on
    // an ended line. On failure taken_ stays put and a later wait can still match these bytes.
    if (ended_ || deadline.passed()) return std::nullopt;
    wait_a_while(deadline.left());
  }
}

// Leaves taken_ alone, so what arrives here can still be matched by next().
void WireEnd::read_for(milliseconds length) {
  const Deadline deadline(length);
  while (!ended_ && !deadline.passed()) wait_a_while(deadline.left());
}

void WireEnd::hang_up() {
  if (fd_ >= 0) close(fd_);
  // The -1 keeps the destructor from closing a number that may by then belong to another file;
  // received_ stays readable.
  fd_ = -1;
  ended_ = true;
}

Pty::Pty(int rows, int columns) : Pty(open_pty(rows, columns)) {}

// Exists so that one openpty call supplies both ends: the base takes over the master, this class
// the slave.
Pty::Pty(std::pair<int, int> master_and_slave)
    : WireEnd(master_and_slave.first), slave_(master_and_slave.second) {}

Pty::~Pty() {
  hang_up();
}

std::string Pty::slave_path() const {
  char name[256];
  if (ttyname_r(slave_, name, sizeof name) != 0) fail_with("ttyname_r");
  return name;
}

void Pty::make_raw() {
  termios modes = slave_modes();
  cfmakeraw(&modes);
  if (tcsetattr(slave_, TCSANOW, &modes) != 0) fail_with("tcsetattr");
}

termios Pty::slave_modes() const {
  termios modes{};
  if (slave_ < 0 || tcgetattr(slave_, &modes) != 0) fail_with("tcgetattr");
  return modes;
}

// Hides the base's function, which is not virtual: call it on the Pty itself, as a call through a
// WireEnd reference closes the master alone. Repeated calls do nothing more.
void Pty::hang_up() {
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
  WireEnd::hang_up();
}

// --- Programs.

ChildProcess::ChildProcess(const ProgramRun& run, const std::function<void()>& in_child) {
  const ExecArguments exec(run);
  pid_ = fork();
  if (pid_ < 0) fail_with("fork");
  if (pid_ == 0) {
    in_child();
    // Blocked and ignored signals survive exec, so without this reset the program would inherit
    // whatever the test runner had set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGCHLD}) {
      ::signal(number, SIG_DFL);
    }
    // Changing folder before execve means a relative program path is resolved from run.folder;
    // PATH is not searched. A setup failure shows as an exit code: 126 for the folder, 127 for the
    // exec. _exit skips the exit handlers and buffers copied from the parent.
    if (chdir(run.folder.c_str()) != 0) _exit(126);
    execve(exec.argv[0], exec.argv.data(), exec.envp.data());
    _exit(127);
  }
  pidfd_ = pidfd_open(pid_);
  if (pidfd_ < 0) fail_with("pidfd_open");
}

ChildProcess::~ChildProcess() {
  kill_and_reap();
  if (pidfd_ >= 0) close(pidfd_);
}

// The child forms its own group some time after fork, so the question is repeated until the end is
// seen, and a yes is kept. Once status_ is set, later calls return without asking the system.
bool ChildProcess::running() {
  if (!status_) {
    // The group's id stays taken while any process of the group is left.
    if (getpgid(pid_) == pid_) leads_group_ = true;
    // Seen ended without being reaped: until kill_and_reap, the zombie keeps its pid, and
    // with it the group's id, from naming anyone else's.
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when nothing has ended; the zeroed si_pid tells the two
    // cases apart.
    if (waitid(P_PID, pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
      status_ = status_from(info);
    }
  }
  return !status_;
}

void ChildProcess::kill_group() {
  if (leads_group_) ::kill(-pid_, SIGKILL);
  leads_group_ = false;
}

void ChildProcess::signal(int number) {
  // The check also protects against a reused pid, because status_ is set by the time the program
  // is reaped.
  if (running()) ::kill(pid_, number);
}

void ChildProcess::wait_with(WireEnd* output, milliseconds at_most) {
  // An ended program's descriptor, or a closed line's, would wake every poll at once.
  std::vector<pollfd> fds;
  if (!status_) fds.push_back({pidfd_, POLLIN, 0});
  if (output && output->fd() >= 0 && !output->ended()) fds.push_back({output->fd(), POLLIN, 0});
  poll_for(fds, at_most);
  if (output) output->take_waiting();
  // Refreshes status_, which decides whether the next call still polls the pidfd.
  running();
}

std::optional<ExitStatus> ChildProcess::wait_exit(milliseconds timeout, WireEnd* output) {
  const Deadline deadline(timeout);
  while (running()) {
    if (deadline.passed()) return std::nullopt;
    wait_with(output, deadline.left());
  }
  // Collects bytes written between the last drain and the exit.
  if (output) output->take_waiting();
  return status_;
}

ExitStatus ChildProcess::kill_and_reap() {
  if (!reaped_) {
    if (running()) ::kill(pid_, SIGKILL);
    // Before the reaping, while the program's pid still holds the group's id.
    kill_group();
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    // An end seen before the kill keeps its own status. Otherwise waitpid tells: SIGKILL, or the
    // program's own exit if that came first.
    if (!status_) status_ = status_from(raw);
    reaped_ = true;
  }
  return *status_;
}

HeadlessProgram::HeadlessProgram(const ProgramRun& run)
    : ChildProcess(run, [] {
        // The new session also makes the child a group leader, which is what lets kill_group reach
        // its helpers.
        setsid();  // no controlling terminal
        const int null = open("/dev/null", O_RDWR);
        if (null < 0) _exit(125);
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        // If open returned 0, 1 or 2, that descriptor is now one of the standard three and must
        // stay open.
        if (null > 2) close(null);
      }) {}

std::optional<ExitStatus> run_headless(const ProgramRun& run, milliseconds timeout) {
  HeadlessProgram program(run);
  // On a timeout the program is killed as it goes out of scope, after the nullopt is made.
  return program.wait_exit(timeout);
}

// --- A program in a pty.

PtyProcess::PtyProcess(const ProgramRun& run)
    : rows_(run.rows),
      terminal_(run.rows, run.columns),
      initial_modes_(terminal_.slave_modes()),
      screen_(run.rows, run.columns),
      child_(run, [this] {
        // login_tty makes the slave the controlling terminal and standard input/output/error.
        const int slave = dup(terminal_.slave());
        // login_tty starts a new session too, so helpers of a program in a pty are killed with its
        // group.
        if (slave < 0 || login_tty(slave) != 0) _exit(125);
      }) {}

void PtyProcess::pump(milliseconds timeout) {
  child_.wait_with(&terminal_, timeout);
  const std::string& output = terminal_.received();
  // Feeds just the new bytes: with 120 received and 100 shown, the last 20. Feeding any twice
  // would repeat their cursor movements.
  screen_.feed(std::string_view(output).substr(shown_));
  shown_ = output.size();
}

bool PtyProcess::wait_until(const std::function<bool()>& done, milliseconds timeout) {
  const Deadline deadline(timeout);
  for (;;) {
    if (done()) return true;
    if (deadline.passed()) return false;
    if (!running()) {
      // Nothing more can come once the program has ended and its output is drained.
      const std::size_t before = output().size();
      pump(milliseconds(0));
      // A pump that adds nothing means the output is drained, so the condition gets one last look,
      // now with the final bytes on the screen.
      if (output().size() == before) return done();
      continue;
    }
    pump(deadline.left());
  }
}

bool PtyProcess::wait_for_text(std::string_view text, milliseconds timeout) {
  // Looks at the screen, not the raw output: text already overwritten does not count, while text
  // sent in pieces between escape sequences does.
  return wait_until([&] { return screen_shows(text); }, timeout);
}

void PtyProcess::read_for(milliseconds length) {
  const Deadline deadline(length);
  while (!deadline.passed()) pump(deadline.left());
}

std::optional<ExitStatus> PtyProcess::wait_exit(milliseconds timeout) {
  wait_until([&] { return !running(); }, timeout);
  if (running()) return std::nullopt;
  // The condition cannot hold, so this ends at the first pump that brings nothing; 200 ms is just
  // the ceiling.
  wait_until([] { return false; }, milliseconds(200));  // the last of its output
  return child_.status();
}

bool PtyProcess::screen_shows(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    // The text must fit within one row, and since row() trims trailing blanks, a search ending in
    // blanks can miss at a row's end.
    if (screen_.row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool answer(WireEnd& line, std::string_view prompt, std::string_view keys, milliseconds step) {
  // next() takes the prompt, so answering the same prompt again waits for a fresh one.
  const bool came = line.next(prompt, step);
  if (came) line.send(keys);
  return came;
}

bool answer(PtyProcess& program, std::string_view prompt, int nth, std::string_view keys,
            milliseconds step) {
  // Nothing is taken here and the whole output is counted, so the second answer to a repeated
  // prompt needs nth 2; with 1 the keys would go out at once.
  const bool came =
      program.wait_until([&] { return occurrences(program.output(), prompt) >= nth; }, step);
  if (came) program.send(keys);
  return came;
}

}  // namespace craps::testing
