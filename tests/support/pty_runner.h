// Runs a real program in a pseudo-terminal of a given size, the way a sysop's terminal
// runs the door: keys go in through the master side, output comes back into a libvterm
// screen, and the program's exit is awaited with a timeout. Nothing here waits without
// a bound, and every wait sleeps in poll().
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
  int rows = 25;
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
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

class PtyProcess {
 public:
  explicit PtyProcess(const ProgramRun& run);
  ~PtyProcess();  // a program still running is killed and reaped
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const { return !status_; }

  void send(std::string_view keys);
  void signal(int number);
  // The sysop's terminal goes away: the master side closes and the program is hung up on.
  void close_terminal();

  // Reads output until `done` holds or `timeout` passes; tells whether it held.
  bool wait_until(const std::function<bool()>& done, milliseconds timeout);
  bool wait_for_text(std::string_view text, milliseconds timeout);
  // Reads whatever arrives within `length`.
  void read_for(milliseconds length);
  // Reads output until the program ends; nullopt when it is still running at the timeout.
  std::optional<ExitStatus> wait_exit(milliseconds timeout);
  // Kills a program that is still running and gives how it ended.
  ExitStatus kill_and_reap();

  // The terminal's modes as the program sees them on its side of the pty, now and as
  // they were before it started.
  termios terminal_modes() const;
  const termios& initial_modes() const { return initial_modes_; }

  const Screen& screen() const { return screen_; }
  bool screen_shows(std::string_view text) const;
  const std::string& output() const { return output_; }
  std::string dump() const { return screen_.dump(); }

 private:
  // Waits at most `timeout` for output or the program's end and takes what came.
  void pump(milliseconds timeout);
  void reap_if_ended();

  int rows_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the modes stay readable after the program ends
  int pidfd_ = -1;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  termios initial_modes_{};
  Screen screen_;
  std::string output_;
};

// Runs a program with standard input, output and error on /dev/null, as a BBS that gives
// the door no console; kills it at the timeout (nullopt then).
std::optional<ExitStatus> run_headless(const ProgramRun& run, milliseconds timeout);

// The whole text of a file named by its full path; nullopt when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path);

}  // namespace craps::testing
