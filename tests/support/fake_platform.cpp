/*
 * Stands in for the machine under the door, with files, console, phone line and clock all under a
 * test's control. FaultyFiles passes file operations on to real ones in a temporary folder, but
 * first counts them, so that a chosen one can fail or cut the power, and it tracks which bytes and
 * folder entries would survive. FakePlatform feeds keys and line bytes from a single ordered
 * script. Its clock stands still except when the door waits or pauses or a test moves it, so hours
 * of play take no real time. A power-cut test must call keep_durable_state after its set-up and
 * before the run.
 */
#include "support/fake_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/clock.h"
#include "platform/device_text.h"
#include "platform/posix_parts.h"
#include "platform/posix_platform.h"

namespace craps::testing {

namespace fs = std::filesystem;
using std::chrono::microseconds;

FaultyFiles::FaultyFiles(std::string root) : root_(root), real_(make_posix_files(root)) {}

// The kept inodes lie beside the root, so deleting the root does not remove them.
FaultyFiles::~FaultyFiles() {
  std::error_code ignored;
  if (!kept_inodes_.empty()) fs::remove_all(kept_inodes_, ignored);
}

// The number counts from now: after 7 operations, 3 means the tenth. That one operation fails and
// later ones go through, unlike a power cut.
void FaultyFiles::fail_operation(int number, int error_number) {
  fail_at_ = operations_ + number;
  fail_errno_ = error_number;
}

void FaultyFiles::cut_power_at(int number, std::function<void()> on_cut) {
  cut_at_ = operations_ + number;
  on_cut_ = std::move(on_cut);
}

// Runs before the real operation, so an operation that fails here has changed nothing on the disk.
// Once the power is cut, every later counted operation fails too, as if the program had stopped.
void FaultyFiles::count() {
  ++operations_;
  if (cut_) throw IoError{EIO};
  if (operations_ == cut_at_) {
    cut_ = true;
    // Both outcomes are taken at the moment of the cut, because uncounted work such as appends to
    // the left-alone file can still reach the real folder while the caller unwinds.
    at_cut_[0] = durable(false);
    at_cut_[1] = durable(true);
    if (on_cut_) on_cut_();
    throw IoError{EIO};
  }
  if (operations_ == fail_at_) {
    failed_ = true;
    throw IoError{fail_errno_};
  }
}

namespace {

// Uses lstat, so a symbolic link is not followed and gives nothing, just as a folder does.
std::optional<std::uint64_t> regular_inode(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_ino);
}

// A file that cannot be opened reads as empty.
std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> folders_under(const std::string& root) {
  std::vector<std::string> folders = {root};
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
    if (entry.is_directory() && !entry.is_symlink()) folders.push_back(entry.path().string());
  }
  return folders;
}

}  // namespace

// Finds the real path that an operation on this name will touch. Each part is looked up in the
// folder resolved so far and keeps its given spelling when nothing is found; empty parts and "."
// are skipped. Under root /tmp/a, "msgs//./2.msg" becomes "/tmp/a/msgs/2.msg".
std::string FaultyFiles::on_disk(std::string_view path) const {
  std::string resolved = !path.empty() && path.front() == '/' ? "" : root_;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    resolved +=
        "/" +
        posix::find_entry(resolved.empty() ? "/" : resolved, name).value_or(std::string(name));
  }
  return fs::path(resolved).lexically_normal().string();
}

// Replaces what the disk is taken to hold for this folder with its regular files of now.
// Creations, renames and removals enter the durable state only through here, which is why
// sync_folder calls it.
void FaultyFiles::snapshot_folder(const std::string& folder) {
  std::map<std::string, std::uint64_t>& entries = entries_[folder];
  entries.clear();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (const auto inode = regular_inode(entry.path().string())) {
      entries[entry.path().filename().string()] = *inode;
    }
  }
}

// Sets the starting point: everything now under the root counts as synced, bytes and entries
// alike. Before this call no durable state is tracked, and durable gives no files.
void FaultyFiles::keep_durable_state() {
  durable_kept_ = true;
  kept_inodes_ = root_ + ".kept";
  fs::create_directory(kept_inodes_);
  for (const std::string& folder : folders_under(root_)) {
    snapshot_folder(fs::path(folder).lexically_normal().string());
    for (const auto& [name, inode] : entries_[folder]) {
      synced_[inode] = whole_file(folder + "/" + name);
    }
  }
}

void FaultyFiles::keep_inode(const std::string& real_path) {
  // A deleted file's inode must not be reused while an entry not yet synced away may
  // still name it.
  if (!durable_kept_ || !regular_inode(real_path)) return;
  // A hard link keeps the inode alive without copying it. The running number keeps the links apart
  // when the same name is replaced several times.
  const std::string kept = kept_inodes_ + "/" + std::to_string(++kept_count_);
  if (::link(real_path.c_str(), kept.c_str()) != 0) throw IoError{errno};
}

// Works from the entries last synced, not from the names the folders show now. If a new file is
// renamed over CRAPS.SCR and its folder is not synced, the entry CRAPS.SCR still leads to the old
// inode, whose bytes are then found through its kept link.
DurableFiles FaultyFiles::durable(bool unsynced_writes_survive) const {
  std::map<std::uint64_t, std::string> where;
  for (const std::string& folder : folders_under(root_)) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      if (const auto inode = regular_inode(entry.path().string())) {
        where[*inode] = entry.path().string();
      }
    }
  }
  if (!kept_inodes_.empty()) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(kept_inodes_, ignored)) {
      if (const auto inode = regular_inode(entry.path().string())) {
        where.try_emplace(*inode, entry.path().string());
      }
    }
  }
  DurableFiles files;
  for (const auto& [folder, entries] : entries_) {
    for (const auto& [name, inode] : entries) {
      const std::string path =
          fs::path(folder + "/" + name).lexically_relative(root_).lexically_normal().string();
      // Unsynced writes either all survive, read from the inode as it is now, or are all lost,
      // leaving the bytes of its last sync. An entry that was synced while its file never was
      // comes out empty in the second case.
      if (unsynced_writes_survive) {
        const auto found = where.find(inode);
        files[path] = found == where.end() ? "" : whole_file(found->second);
      } else {
        const auto found = synced_.find(inode);
        files[path] = found == synced_.end() ? "" : found->second;
      }
    }
  }
  return files;
}

int FaultyFiles::open(std::string_view path, FileMode mode) {
  // Opening the left-alone file is not counted, so its use does not shift the numbers of the other
  // operations. The handle is remembered because append sees no path.
  if (!left_alone_.empty() && path == left_alone_) {
    const int handle = real_->open(path, mode);
    left_alone_handles_.push_back(handle);
    return handle;
  }
  count();
  return real_->open(path, mode);
}
std::size_t FaultyFiles::read_at(int handle, std::uint64_t offset, std::span<char> into) {
  count();
  return real_->read_at(handle, offset, into);
}
void FaultyFiles::write_at(int handle, std::uint64_t offset, std::string_view bytes) {
  count();
  real_->write_at(handle, offset, bytes);
}
void FaultyFiles::append(int handle, std::string_view bytes) {
  if (std::find(left_alone_handles_.begin(), left_alone_handles_.end(), handle) ==
      left_alone_handles_.end()) {
    count();
  }
  real_->append(handle, bytes);
}
std::uint64_t FaultyFiles::size(int handle) {
  count();
  return real_->size(handle);
}
void FaultyFiles::sync(int handle) {
  count();
  const auto start = std::chrono::steady_clock::now();
  // The real sync comes first: if it throws, the bytes of the previous sync remain the durable
  // ones.
  real_->sync(handle);
  sync_time_ += std::chrono::steady_clock::now() - start;
  ++syncs_;
  if (!durable_kept_) return;
  std::string bytes(real_->size(handle), '\0');
  std::size_t filled = 0;
  // A read may give fewer bytes than asked for, so the loop goes on until the file is full or a
  // read gives none; the resize then drops any unfilled tail.
  while (filled < bytes.size()) {
    const std::size_t got = real_->read_at(handle, filled, std::span<char>(bytes).subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  struct stat info {};
  if (::fstat(handle, &info) != 0) throw IoError{errno};  // the real files' handles are fds
  // Keyed by inode and not by name, so synced bytes follow the file through a later rename.
  synced_[static_cast<std::uint64_t>(info.st_ino)] = std::move(bytes);
}
void FaultyFiles::truncate(int handle, std::uint64_t size) {
  count();
  real_->truncate(handle, size);
}
// Not counted, so handles can still be closed after a cut. The handle must leave the list, since
// the system reuses descriptor numbers and another file's appends would otherwise go uncounted.
void FaultyFiles::close(int handle) noexcept {
  std::erase(left_alone_handles_, handle);
  real_->close(handle);
}
void FaultyFiles::lock(int handle, std::chrono::milliseconds wait) {
  count();
  real_->lock(handle, wait);
}
bool FaultyFiles::exists(std::string_view path) {
  count();
  return real_->exists(path);
}
void FaultyFiles::remove(std::string_view path) {
  count();
  // The link has to be made while the name still exists.
  if (durable_kept_) keep_inode(on_disk(path));
  real_->remove(path);
  ++removals_;
}

int FaultyFiles::write_access(std::string_view path) {
  return real_->write_access(path);
}

void FaultyFiles::rename(std::string_view from, std::string_view to) {
  count();
  // The file being replaced is the one at risk; the source lives on under its new name.
  if (durable_kept_) keep_inode(on_disk(to));
  real_->rename(from, to);
}
std::uint32_t FaultyFiles::permissions(int handle) {
  count();
  return real_->permissions(handle);
}
void FaultyFiles::sync_folder(std::string_view path) {
  count();
  const auto start = std::chrono::steady_clock::now();
  real_->sync_folder(path);
  sync_time_ += std::chrono::steady_clock::now() - start;
  ++syncs_;
  // The path names a file, and the folder synced is the one that holds it: "msgs/2.msg" makes the
  // entries of msgs durable.
  if (durable_kept_) snapshot_folder(fs::path(on_disk(path)).parent_path().string());
}
std::string FaultyFiles::unguessable_name() {
  return real_->unguessable_name();
}
void FaultyFiles::copy_access(std::string_view path, int handle) {
  count();
  real_->copy_access(path, handle);
}
std::vector<std::string> FaultyFiles::list(std::string_view folder) {
  count();
  return real_->list(folder);
}
int FaultyFiles::open_scratch(std::string_view beside) {
  count();
  return real_->open_scratch(beside);
}

namespace {

std::string make_temporary_folder() {
  std::random_device device;
  for (;;) {
    std::ostringstream name;
    name << "craps-test-" << std::hex << device() << device();
    const fs::path folder = fs::temp_directory_path() / name.str();
    // create_directory gives false for a folder that already exists, and then another name is
    // tried, so test processes running side by side do not share one.
    if (fs::create_directory(folder)) return folder.string();
  }
}

}  // namespace

FakePlatform::FakePlatform(FakeOptions options)
    : options_(options),
      root_(make_temporary_folder()),
      files_(std::make_unique<FaultyFiles>(root_)) {
  set_time(1990, 12, 21, 14, 3, 22);
  FakeTerminal* terminal = options_.terminal.get();
  // The console is taken when it is wanted and no other fake holds the shared terminal. Without a
  // shared terminal there is nobody to compete with.
  console_taken_ = options_.console && (terminal == nullptr || terminal->holder == nullptr);
  if (console_taken_ && terminal != nullptr) {
    terminal->holder = this;
    modes_found_ = terminal->modes;
    terminal->modes = "raw";
    ++terminal->mode_changes;
  }
}

FakePlatform::~FakePlatform() {
  give_back_terminal();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void FakePlatform::write_console(std::string_view bytes) {
  console_.append(bytes);
  // Output after the release still counts as this fake's console output but no longer reaches the
  // shared terminal.
  if (console_taken_ && options_.terminal) options_.terminal->drawn.append(bytes);
}

void FakePlatform::release_console() {
  give_back_terminal();
  ++console_releases_;
}

// May be called twice, as by a release and then the destructor: the modes are restored once, and
// only by the fake that holds the terminal.
void FakePlatform::give_back_terminal() {
  FakeTerminal* terminal = options_.terminal.get();
  if (console_taken_ && terminal != nullptr && terminal->holder == this) {
    terminal->modes = modes_found_;
    ++terminal->mode_changes;
    terminal->holder = nullptr;
  }
  console_taken_ = false;
}

// The delay runs from when the step reaches the front of the script, not from the start of the
// run.
void FakePlatform::caller_sends(std::string_view bytes, std::chrono::milliseconds after) {
  script_.push_back({true, std::string(bytes), {}, after});
}

void FakePlatform::caller_types(std::initializer_list<std::string_view> answers) {
  for (auto answer : answers) caller_sends(std::string(answer) + "\r");
}

void FakePlatform::caller_hangs_up(std::chrono::milliseconds after) {
  script_.push_back({true, {}, {}, after, true});
}

void FakePlatform::sysop_presses(Key key, std::chrono::milliseconds after) {
  script_.push_back({false, {}, key, after});
}

// An answer becomes one key per character and then Enter, so an empty answer is Enter alone.
void FakePlatform::sysop_types(std::initializer_list<std::string_view> answers) {
  for (auto answer : answers) {
    for (char c : answer) sysop_presses(Key{static_cast<std::uint8_t>(c), 0});
    sysop_presses(Key{13, 0});
  }
}

void FakePlatform::set_time(int year, int month, int day, int hour, int minute, int second) {
  // The date must exist, since day_number's result is used unchecked.
  base_seconds_ = *day_number(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  elapsed_ = std::chrono::microseconds{0};
}

void FakePlatform::advance(microseconds by) {
  elapsed_ += by;
}

LocalTime FakePlatform::now() {
  const std::int64_t total_micros = base_seconds_ * 1'000'000 + elapsed_.count();
  LocalTime time = time_at(total_micros / 1'000'000);
  time.fraction = static_cast<double>(total_micros % 1'000'000) / 1e6;
  return time;
}

// Looks at the front step alone, so a key scripted behind the caller's bytes waits until those are
// read, even if its own delay is zero.
bool FakePlatform::step_ready(bool from_caller) const {
  return !script_.empty() && script_.front().from_caller == from_caller &&
         script_.front().delay.count() <= 0;
}

std::optional<Key> FakePlatform::read_key() {
  if (!console_taken_ || !step_ready(false)) return std::nullopt;
  const Key key = script_.front().key;
  script_.pop_front();
  fruitless_waits_ = 0;
  return key;
}

std::optional<std::uint8_t> FakePlatform::read_line_byte() {
  if (!line_open_ || !carrier_ || !step_ready(true)) return std::nullopt;
  Step& step = script_.front();
  // A step without bytes is a hang-up, or an empty send that is simply dropped. The carrier falls
  // when the door reads that far, so bytes scripted earlier still arrive.
  if (step.bytes.empty()) {
    if (step.hang_up) carrier_ = false;
    script_.pop_front();
    return std::nullopt;
  }
  const auto byte = static_cast<std::uint8_t>(step.bytes.front());
  step.bytes.erase(0, 1);
  if (step.bytes.empty()) script_.pop_front();
  fruitless_waits_ = 0;
  return byte;
}

void FakePlatform::wait_for_input(std::chrono::milliseconds at_most) {
  const microseconds most = at_most;
  ++waits_;
  if (!script_.empty()) {
    Step& step = script_.front();
    if (step.delay.count() > 0) {
      // Time moves no further than the step's due moment. With 30 ms to go and waits of at most 20
      // ms, the first wait takes 20 and the second 10.
      const microseconds by = std::min(step.delay, most);
      step.delay -= by;
      advance(by);
      return;
    }
    // Something is ready but the door did not take it: it must not spin on it for ever.
    if (++fruitless_waits_ > 100'000) throw ScriptExhausted{};
    return;
  }
  // With the script at its end the clock takes the whole wait, so the door's own time limits can
  // run out. The idle total adds up over all such waits, and past 48 hours the run is given up.
  advance(most);
  idle_ += most;
  if (idle_ > std::chrono::hours(48)) throw ScriptExhausted{};
}

void FakePlatform::pause(microseconds length) {
  advance(length);
  paused_ += length;
  // A pause lets scripted time pass as well: a step waiting for it comes due.
  if (!script_.empty() && script_.front().delay.count() > 0) {
    // Stops at zero: a pause of 20 ms makes a step due in 5 ms ready, and the other 15 do not
    // count towards the step after it.
    script_.front().delay -= std::min(script_.front().delay, length);
  }
}

void FakePlatform::run_shell() {
  ++shells_;
  if (on_shell) on_shell();
}

void FakePlatform::open_serial(std::string_view device_text) {
  // Noted before anything can throw, so refused attempts are listed too.
  opened_.emplace_back(device_text);
  if (check_device_texts) parse_device_text(device_text);
  if (refuse_open_ != 0) throw IoError{refuse_open_};
  line_open_ = true;
}

void FakePlatform::adopt_line(int input_fd, int output_fd, LineKind kind) {
  adopted_.push_back({input_fd, output_fd, kind});
  if (refuse_adoption_ != 0) throw IoError{refuse_adoption_};
  line_open_ = true;
}

bool FakePlatform::probe_console() {
  ++probes_;
  // As a copy started now would find it: the console wanted, its terminal free (or this
  // fake's own, which a check does not hold against itself).
  const FakeTerminal* terminal = options_.terminal.get();
  return options_.console &&
         (terminal == nullptr || terminal->holder == nullptr || terminal->holder == this);
}

int FakePlatform::probe_line(int, int, LineKind, bool) {
  ++probes_;
  return refuse_adoption_;
}

// Checks in the same order as open_serial, but returns the error number instead of throwing, and
// opens nothing.
int FakePlatform::probe_serial(std::string_view device_text) {
  ++probes_;
  if (check_device_texts) {
    try {
      parse_device_text(device_text);
    } catch (const IoError& error) {
      return error.error_number;
    }
  }
  return refuse_open_;
}

std::optional<std::string> FakePlatform::environment(std::string_view name) {
  const auto found = environment_.find(name);
  if (found == environment_.end()) return std::nullopt;
  return found->second;
}

void FakePlatform::write_line(std::string_view bytes) {
  if (!line_open_) return;
  // Bytes sent after the loss are kept apart, so a test can tell them from what the caller
  // received.
  if (!carrier_ || signalled_) {
    after_loss_.append(bytes);
    return;
  }
  line_.append(bytes);
  // The write that reaches the limit still arrives: with a limit of 3, the third is received and
  // the fourth is not.
  if (++line_writes_ == drop_after_) carrier_ = false;
}

void FakePlatform::close_line() {
  if (line_open_) ++closes_;
  line_open_ = false;
}

std::string FakePlatform::path(std::string_view name) const {
  return (fs::path(root_) / fs::path(name)).string();
}

// Goes straight to the disk, past FaultyFiles, so it is neither counted nor taken as synced.
void FakePlatform::write_file(std::string_view name, std::string_view bytes) {
  const fs::path file = path(name);
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as empty; file_exists tells the two apart.
std::string FakePlatform::read_file(std::string_view name) const {
  std::ifstream in(path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FakePlatform::file_exists(std::string_view name) const {
  return fs::exists(path(name));
}

}  // namespace craps::testing
