// A scripted world in place of the real one: the caller's bytes and the sysop's keys come from a
// script, the clock moves only when the door waits or pauses, output to both sides is
// captured, and files live in a temporary folder where any one operation can be made to
// fail. Whole visits run in-process in milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace craps::testing {

// Thrown when the door waits although the script has nothing more to give it.
struct ScriptExhausted {};

// The files of a folder as a power cut would leave them: name and bytes.
using DurableFiles = std::map<std::string, std::string>;

// Files in a folder, with one operation (counted from 1) made to fail on request.
//
// Beside what is visible the files keep, once asked, a durable state as a journalling file
// system keeps it: each file's bytes as of its last sync, the folder's entries as of the
// folder's last sync. The power can then be cut at any operation.
class FaultyFiles final : public Files {
 public:
  explicit FaultyFiles(std::string root);
  ~FaultyFiles() override;
  void fail_operation(int number, int error_number);
  int operations() const { return operations_; }
  int removals() const { return removals_; }  // files actually deleted
  bool failure_happened() const { return failed_; }
  // Opens of this path and appends to it are neither counted nor failed: a sweep of the
  // game's files leaves the log, which has tests of its own, out.
  void leave_alone(std::string path) { left_alone_ = std::move(path); }
  int syncs() const { return syncs_; }                               // of files and of folders
  std::chrono::nanoseconds sync_time() const { return sync_time_; }  // spent in them

  // From now on the durable state is kept; what the folder holds now is durable already.
  void keep_durable_state();
  // The power goes at operation `number` (counted from 1 as for fail_operation): the durable
  // state is taken as it stands before that operation, which fails with EIO as every one
  // after it does. `on_cut` runs at that moment.
  void cut_power_at(int number, std::function<void()> on_cut = {});
  bool power_cut() const { return cut_; }
  // What the disk would hold after a restart: the files of the synced entries (the folder
  // and its subfolders). `unsynced_writes_survive`: with the bytes written since a file's
  // last sync (they may or may not reach the disk); else with the bytes synced, or none.
  DurableFiles durable(bool unsynced_writes_survive) const;
  // The durable states as the cut left them.
  const DurableFiles& after_cut(bool unsynced_writes_survive) const {
    return at_cut_[unsynced_writes_survive ? 1 : 0];
  }

  int open(std::string_view path, FileMode mode) override;
  std::size_t read_at(int handle, std::uint64_t offset, std::span<char> into) override;
  void write_at(int handle, std::uint64_t offset, std::string_view bytes) override;
  void append(int handle, std::string_view bytes) override;
  std::uint64_t size(int handle) override;
  std::uint32_t permissions(int handle) override;
  void sync(int handle) override;
  void truncate(int handle, std::uint64_t size) override;
  void close(int handle) noexcept override;
  void lock(int handle, std::chrono::milliseconds wait) override;
  bool exists(std::string_view path) override;
  void remove(std::string_view path) override;
  void rename(std::string_view from, std::string_view to) override;
  void sync_folder(std::string_view path) override;
  std::string unguessable_name() override;
  int write_access(std::string_view path) override;
  void copy_access(std::string_view path, int handle) override;
  std::vector<std::string> list(std::string_view folder) override;
  int open_scratch(std::string_view beside) override;

 private:
  void count();
  std::string on_disk(std::string_view path) const;  // the real path, letter case resolved
  void snapshot_folder(const std::string& folder);
  void keep_inode(const std::string& real_path);  // before its last name goes

  std::string root_;
  std::unique_ptr<Files> real_;
  std::string left_alone_;
  std::vector<int> left_alone_handles_;
  int operations_ = 0;
  int removals_ = 0;
  int fail_at_ = 0;
  int fail_errno_ = 0;
  bool failed_ = false;
  int syncs_ = 0;
  std::chrono::nanoseconds sync_time_{0};
  // The durable state: bytes by inode, entries (name, inode) by folder.
  bool durable_kept_ = false;
  std::map<std::uint64_t, std::string> synced_;
  std::map<std::string, std::map<std::string, std::uint64_t>> entries_;
  std::string kept_inodes_;  // a folder outside root with a link to every file deleted since
  int kept_count_ = 0;
  int cut_at_ = 0;
  bool cut_ = false;
  std::function<void()> on_cut_;
  DurableFiles at_cut_[2];
};

class FakePlatform;

// One terminal that several fakes are started on, as copies of the door on one host's
// terminal: the advisory lock a copy takes it under, and its modes as words ("cooked" as the
// host leaves it, "raw" while a copy has it as its console).
struct FakeTerminal {
  const FakePlatform* holder = nullptr;  // the copy whose console it is, while one has it
  std::string modes = "cooked";
  int mode_changes = 0;
  std::string drawn;  // every byte any copy wrote on it
};

struct FakeOptions {
  bool console = true;
  int rows = 25;
  bool utf8 = true;
  // The terminal the console is on; without one, the console is the fake's own. A fake on a
  // terminal another holds runs headless and leaves the terminal alone, as the real one does.
  std::shared_ptr<FakeTerminal> terminal = nullptr;
};

class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(FakeOptions options = {});
  ~FakePlatform() override;

  // The script, played in order; each step may wait a while first.
  void caller_sends(std::string_view bytes, std::chrono::milliseconds after = {});
  void caller_types(std::initializer_list<std::string_view> answers);  // each + CR
  void sysop_presses(Key key, std::chrono::milliseconds after = {});
  void sysop_types(std::initializer_list<std::string_view> answers);  // each + CR
  // The caller hangs up when the door next looks for a byte from them after the steps before.
  void caller_hangs_up(std::chrono::milliseconds after = {});
  bool script_done() const { return script_.empty(); }

  // The clock: local date and time; it moves when the door waits or pauses.
  void set_time(int year, int month, int day, int hour, int minute, int second);
  void advance(std::chrono::microseconds by);
  std::chrono::microseconds paused() const { return paused_; }
  int waits() const { return waits_; }  // naps taken in wait_for_input

  // What each side received.
  const std::string& console_output() const { return console_; }
  const std::string& caller_received() const { return line_; }
  const std::string& sent_after_hangup() const { return after_loss_; }
  int line_writes() const { return line_writes_; }
  // What the door left to be said on standard error after it ends.
  const std::vector<std::string>& said_at_exit() const { return said_at_exit_; }
  const std::string& standard_error() const { return standard_error_; }
  // Standard error is the caller's line: nothing reaches it, as on the real platform.
  bool standard_error_on_line = false;

  // The caller's line.
  void hang_up() { carrier_ = false; }
  void drop_carrier_after_writes(int count) { drop_after_ = count; }
  void raise_hangup_signal() { signalled_ = true; }
  void refuse_open(int error_number) { refuse_open_ = error_number; }
  const std::vector<std::string>& opened_devices() const { return opened_; }
  bool check_device_texts = false;  // refuse a text no real port could take, as the real one does
  // Descriptors the door took over as the caller's line; refuse_adoption makes it fail.
  struct AdoptedLine {
    int input_fd, output_fd;
    LineKind kind;
    friend bool operator==(const AdoptedLine&, const AdoptedLine&) = default;
  };
  void refuse_adoption(int error_number) { refuse_adoption_ = error_number; }
  const std::vector<AdoptedLine>& adopted_lines() const { return adopted_; }
  int line_closes() const { return closes_; }
  int probes() const { return probes_; }  // lines looked at without being taken
  // A descriptor the door holds open as a socket, as a host leaves its caller's connection.
  void hold_socket(int fd) { sockets_.insert(fd); }

  // The console let go of, for the rest of the run.
  int console_releases() const { return console_releases_; }

  // The environment the door sees.
  void set_environment(std::string name, std::string value) { environment_[name] = value; }

  // The shell.
  int shells_run() const { return shells_; }
  std::function<void()> on_shell;

  // Files in the temporary folder.
  const std::string& root() const { return root_; }
  std::string path(std::string_view name) const;
  void write_file(std::string_view name, std::string_view bytes);
  std::string read_file(std::string_view name) const;
  bool file_exists(std::string_view name) const;
  FaultyFiles& faulty_files() { return *files_; }

  int inherited_closes() const { return inherited_closes_; }

  // Platform
  bool has_console() override { return console_taken_; }
  int console_rows() override { return options_.rows; }
  bool console_utf8() override { return options_.utf8; }
  void write_console(std::string_view bytes) override;
  void release_console() override;
  void close_inherited_descriptors() override { ++inherited_closes_; }
  std::optional<Key> read_key() override;
  void run_shell() override;
  void open_serial(std::string_view device_text) override;
  void adopt_line(int input_fd, int output_fd, LineKind kind) override;
  bool probe_console() override;
  int probe_line(int input_fd, int output_fd, LineKind kind, bool with_console) override;
  int probe_serial(std::string_view device_text) override;
  bool holds_socket(int fd) override { return sockets_.contains(fd); }
  std::optional<std::string> environment(std::string_view name) override;
  bool line_open() override { return line_open_; }
  void write_line(std::string_view bytes) override;
  std::optional<std::uint8_t> read_line_byte() override;
  bool carrier_detected() override { return carrier_; }
  void close_line() override;
  bool hangup_signalled() override { return signalled_; }
  void wait_for_input(std::chrono::milliseconds at_most) override;
  void pause(std::chrono::microseconds length) override;
  LocalTime now() override;
  Files& files() override { return *files_; }
  void say_at_exit(std::string_view line) override {
    if (!standard_error_on_line) said_at_exit_.emplace_back(line);
  }
  void write_standard_error(std::string_view bytes) override {
    if (!standard_error_on_line) standard_error_.append(bytes);
  }
  bool standard_error_reaches_caller() override { return standard_error_on_line; }

 private:
  struct Step {
    bool from_caller;
    std::string bytes;  // caller bytes
    Key key;            // sysop key
    std::chrono::microseconds delay;
    bool hang_up = false;  // a caller's step that drops the carrier
  };
  bool step_ready(bool from_caller) const;

  FakeOptions options_;
  void give_back_terminal();
  bool console_taken_ = false;
  std::string modes_found_;  // the terminal's modes when this copy took it
  int inherited_closes_ = 0;
  std::string root_;
  std::unique_ptr<FaultyFiles> files_;
  std::deque<Step> script_;
  std::int64_t base_seconds_ = 0;  // local time as seconds since 1970, at the fake's start
  std::chrono::microseconds elapsed_{0};
  std::chrono::microseconds idle_{0};
  std::chrono::microseconds paused_{0};
  int fruitless_waits_ = 0;
  int waits_ = 0;
  std::string console_, line_, after_loss_;
  std::vector<std::string> said_at_exit_;
  std::string standard_error_;
  bool line_open_ = false;
  bool carrier_ = true;
  bool signalled_ = false;
  int refuse_open_ = 0;
  int drop_after_ = 0;
  int line_writes_ = 0;
  int closes_ = 0;
  int shells_ = 0;
  std::vector<std::string> opened_;
  int refuse_adoption_ = 0;
  std::vector<AdoptedLine> adopted_;
  int probes_ = 0;
  std::set<int> sockets_;
  int console_releases_ = 0;
  std::map<std::string, std::string, std::less<>> environment_;
};

}  // namespace craps::testing
