// The far end of a caller's serial line for tests of the real door: a pty whose slave
// side stands in for the door's COM port (an entry named COM1 in the door's folder leads
// to it), and whose master side is the caller: it types, reads what the door sent, and
// hangs up by closing. Also a door started with no terminal at all, as a BBS may start it.
// Every wait is bounded and sleeps in poll().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/pty_runner.h"

namespace craps::testing {

class PtyCaller {
 public:
  PtyCaller();
  ~PtyCaller();
  PtyCaller(const PtyCaller&) = delete;
  PtyCaller& operator=(const PtyCaller&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  // Puts an entry named `name` in `folder` that leads to this line.
  void link_as(const std::string& folder, std::string_view name) const;

  // Called between reads while a wait goes on, for a door whose console needs draining.
  void also_while_waiting(std::function<void()> pump) { pump_ = std::move(pump); }

  void send(std::string_view bytes);
  // Everything received so far.
  const std::string& received() const { return received_; }
  // Waits until one of the texts arrives after what earlier waits took; gives which one
  // came first and takes everything up to its end. nullopt at the timeout.
  std::optional<std::size_t> next_of(std::initializer_list<std::string_view> texts,
                                     milliseconds timeout);
  bool next(std::string_view text, milliseconds timeout);
  // Reads whatever arrives within `length`.
  void read_for(milliseconds length);

  // The caller hangs up: the line's far side closes.
  void hang_up();

 private:
  // Reads what is waiting, sleeping at most `at_most` for it.
  void pump(milliseconds at_most);

  int master_ = -1;
  int slave_ = -1;  // held open so the line exists before and after the door has it open
  std::string slave_path_;
  std::string received_;
  std::size_t taken_ = 0;
  std::function<void()> pump_;
};

// A program started with standard input, output and error on /dev/null, left running
// while the test goes on; killed and reaped at the end of its scope.
class HeadlessProgram {
 public:
  explicit HeadlessProgram(const ProgramRun& run);
  ~HeadlessProgram();
  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  bool running();
  // Waits for the end; nullopt when it still runs at the timeout.
  std::optional<ExitStatus> wait_exit(milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
};

}  // namespace craps::testing
