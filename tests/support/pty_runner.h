// Runs a real program for end-to-end tests: started from a folder with its own arguments
// and environment, its exit awaited with a timeout and forced at the end of its scope. A
// line the test holds the far end of (a pty's master side, a socket, a pipe) is read in
// bounded waits; a program in a pty of a given size, as a sysop's terminal runs the door,
// shows its output in a libvterm screen. Nothing here waits without a bound, and every
// wait sleeps in poll().
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/screen.h"

namespace craps::testing {

using std::chrono::milliseconds;

// How a program ended: by itself with an exit code, or killed by a signal.
struct ExitStatus {
  bool exited = false;
  int code = -1;   // when exited
  int signal = 0;  // when killed
};

// TERM=xterm-256color, LANG=C.UTF-8 and a plain PATH.
std::vector<std::string> default_environment();

struct ProgramRun {
  std::string program;
  std::vector<std::string> arguments;  // after the program's name
  std::string folder = ".";            // the program's working folder
  std::vector<std::string> environment = default_environment();
  int rows = 25;  // of the pty, for a program run in one
  int columns = 80;
};

// A fresh empty folder, removed with everything in it at the end of its scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;
  void write(std::string_view name, std::string_view bytes) const;
  std::optional<std::string> read(std::string_view name) const;  // nullopt when missing
  // The same for a file under any letter case of `name`, as a door on Linux may spell it.
  std::optional<std::string> read_any_case(std::string_view name) const;
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// The whole text of a file named by its full path; nullopt when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

// The far end of a line: a socket's other end, a pipe's read end, or a pty's master side.
class WireEnd {
 public:
  explicit WireEnd(int fd);  // takes the descriptor over
  ~WireEnd();
  WireEnd(const WireEnd&) = delete;
  WireEnd& operator=(const WireEnd&) = delete;

  int fd() const { return fd_; }
  void send(std::string_view bytes);
  // Waits until `text` arrives after what earlier waits took, and takes up to its end.
  bool next(std::string_view text, milliseconds timeout);
  // The same for whichever of `texts` comes first; gives its index, nullopt at the timeout.
  std::optional<std::size_t> next_of(std::initializer_list<std::string_view> texts,
                                     milliseconds timeout);
  // Reads whatever arrives within `length`.
  void read_for(milliseconds length);
  // Takes what is waiting now, without sleeping.
  void take_waiting();
  const std::string& received() const { return received_; }
  bool ended() const { return ended_; }  // the far side closed or hung up
  void hang_up();

  // Called between short reads while a wait goes on, for a second source (a door's
  // console) that needs draining meanwhile.
  void also_while_waiting(std::function<void()> pump) { while_waiting_ = std::move(pump); }

 private:
  // Sleeps at most `at_most` for bytes and takes them.
  void pump(milliseconds at_most);
  void wait_a_while(milliseconds left);

  int fd_ = -1;
  bool ended_ = false;
  std::string received_;
  std::size_t taken_ = 0;
  std::function<void()> while_waiting_;
};

// A pseudo-terminal: the master side is the test's end of the line; the slave side is
// held open, so that a program opening and closing it neither ends the line nor hangs it
// up, and its modes can be read after the program is gone.
class Pty : public WireEnd {
 public:
  // Cooked, as a terminal starts; 0 x 0 leaves the size unset, as on a serial line.
  explicit Pty(int rows = 0, int columns = 0);
  ~Pty();

  // Raw, so that nothing sent is echoed or changed before a program sets the line up.
  void make_raw();

  int slave() const { return slave_; }
  std::string slave_path() const;
  termios slave_modes() const;
  // The line hangs up: the slave copy goes first, as the master's close hangs up only
  // once no slave descriptor of ours is open.
  void hang_up();

 private:
  explicit Pty(std::pair<int, int> master_and_slave);
  int slave_ = -1;
};

// A program started from a ProgramRun. `in_child` sets up its descriptors between fork
// and exec (only calls that are safe after a fork); then the signals are as by default
// and the program runs in its folder. Killed and reaped at the end of its scope; when
// `in_child` gave it a session or process group of its own, every process left in that
// group is killed too (a daemon's forked helpers outlive it otherwise).
class ChildProcess {
 public:
  ChildProcess(const ProgramRun& run, const std::function<void()>& in_child);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // How it ended, once an earlier call has seen it end.
  const std::optional<ExitStatus>& status() const { return status_; }
  void signal(int number);
  // Sleeps at most `at_most` until the program ends or `output` has bytes, and takes them.
  void wait_with(WireEnd* output, milliseconds at_most);
  // Waits for the end, taking what `output` gets meanwhile; nullopt when it still runs at
  // the timeout.
  std::optional<ExitStatus> wait_exit(milliseconds timeout, WireEnd* output = nullptr);
  // Kills a program that is still running, and what is left of its group, reaps it and
  // gives how it ended.
  ExitStatus kill_and_reap();

 private:
  // Kills what is left of the program's own process group, if it leads one; only before
  // the program is reaped, after which the group's id may be someone else's.
  void kill_group();

  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the program has ended
  bool leads_group_ = false;
  bool reaped_ = false;
  std::optional<ExitStatus> status_;
};

// A program started with standard input, output and error on /dev/null and no
// controlling terminal, as a BBS that gives the door no console starts it.
class HeadlessProgram : public ChildProcess {
 public:
  explicit HeadlessProgram(const ProgramRun& run);
};

// Runs a headless program to its end; kills it at the timeout (nullopt then).
std::optional<ExitStatus> run_headless(const ProgramRun& run, milliseconds timeout);

// A program whose controlling terminal, standard input, output and error are a pty of the
// run's size, as the sysop's terminal.
class PtyProcess {
 public:
  explicit PtyProcess(const ProgramRun& run);

  pid_t pid() const { return child_.pid(); }
  bool running() { return child_.running(); }
  // The program's terminal, for another program to be started on.
  std::string terminal_path() const { return terminal_.slave_path(); }

  void send(std::string_view keys) { terminal_.send(keys); }
  void signal(int number) { child_.signal(number); }
  // The sysop's terminal goes away: the program is hung up on.
  void close_terminal() { terminal_.hang_up(); }

  // Reads output until `done` holds or `timeout` passes; tells whether it held.
  bool wait_until(const std::function<bool()>& done, milliseconds timeout);
  bool wait_for_text(std::string_view text, milliseconds timeout);
  // Reads whatever arrives within `length`.
  void read_for(milliseconds length);
  // Reads output until the program ends; nullopt when it is still running at the timeout.
  std::optional<ExitStatus> wait_exit(milliseconds timeout);
  ExitStatus kill_and_reap() { return child_.kill_and_reap(); }

  // The terminal's modes as the program sees them on its side of the pty, now and as
  // they were before it started.
  termios terminal_modes() const { return terminal_.slave_modes(); }
  const termios& initial_modes() const { return initial_modes_; }

  const Screen& screen() const { return screen_; }
  bool screen_shows(std::string_view text) const;
  const std::string& output() const { return terminal_.received(); }
  std::string dump() const { return screen_.dump(); }

 private:
  // Waits at most `timeout` for output or the program's end and takes what came.
  void pump(milliseconds timeout);

  int rows_;
  Pty terminal_;
  termios initial_modes_;
  Screen screen_;
  std::size_t shown_ = 0;  // how much of the output the screen has been fed
  ChildProcess child_;
};

// Waits at most `step` for `prompt` on the line, then types `keys`; false, with nothing
// typed, when it does not come.
bool answer(WireEnd& line, std::string_view prompt, std::string_view keys, milliseconds step);
// The same on a program's terminal, once `prompt` has shown there `nth` times in all.
bool answer(PtyProcess& program, std::string_view prompt, int nth, std::string_view keys,
            milliseconds step);

}  // namespace craps::testing
