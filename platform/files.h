// Files as the door uses them: text by lines, fixed-size records at offsets, appends,
// deletion and renames, whole-file locks. Paths are taken as written; where a name does not
// match exactly, the one entry of its folder that matches regardless of letter case is used.
// Every failure throws IoError with the errno it came from and, from a File, its path.
//
// A file the door names itself is never opened through a symbolic link (ELOOP) and must be
// a regular file (EISDIR for a folder, EINVAL for a FIFO or a device) with no other hard
// link (EMLINK): anyone who can write the door's folder could otherwise make a sysop's
// command run as root write anywhere. Only kReadLinked, for the files a host or the sysop
// names, follows links and takes a file of several names.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace craps {

struct IoError {
  int error_number;
  std::string path = {};  // the file the failure is about, where one is known
};

// Why a file operation failed, for the sysop: plain words where the system's would mislead
// (a link refused says "Too many symbolic links"), else the system's own.
std::string io_error_text(int error_number);

enum class FileMode {
  kRead,           // must exist
  kReadLinked,     // must exist, and may be a link: a configuration, drop file or bulletin
  kReadReplaced,   // must exist, no symbolic link, but may have other names: a file only
                   // ever replaced whole, so the door never writes through this name
  kReadWrite,      // created empty when missing
  kAppend,         // created empty when missing; writes go to the end
  kReplace,        // created or truncated
  kCreateNew,      // created; one that exists already is IoError{EEXIST}, never touched
  kCreatePrivate,  // as kCreateNew, readable and writable by its owner alone: a secret
};

// Whether an open in this mode only reads: it never creates, truncates or writes.
constexpr bool only_reads(FileMode mode) {
  return mode == FileMode::kRead || mode == FileMode::kReadLinked ||
         mode == FileMode::kReadReplaced;
}

class Files {
 public:
  virtual ~Files() = default;
  virtual int open(std::string_view path, FileMode mode) = 0;
  virtual std::size_t read_at(int handle, std::uint64_t offset, std::span<char> into) = 0;
  virtual void write_at(int handle, std::uint64_t offset, std::string_view bytes) = 0;
  virtual void append(int handle, std::string_view bytes) = 0;
  virtual std::uint64_t size(int handle) = 0;
  // The permission bits (0777 and the like) of an open file. A platform without owners
  // has none, and its files are no one else's to read.
  virtual std::uint32_t permissions(int handle) {
    (void)handle;
    return 0600;
  }
  // The file's bytes and length on the disk, so that a power cut cannot take them back.
  virtual void sync(int handle) = 0;
  virtual void truncate(int handle, std::uint64_t size) = 0;
  virtual void close(int handle) noexcept = 0;
  // An exclusive lock on the whole file, held until its handle closes; waits at most `wait`.
  virtual void lock(int handle, std::chrono::milliseconds wait) = 0;

  virtual bool exists(std::string_view path) = 0;  // an entry of that name, a link included
  virtual void remove(std::string_view path) = 0;  // a missing file is IoError{ENOENT}
  virtual void rename(std::string_view from, std::string_view to) = 0;
  // The entries of the folder that holds `path` on the disk: a rename, a deletion or a new
  // file there survives a power cut only after this. A platform without folders has none.
  virtual void sync_folder(std::string_view path) { (void)path; }
  // Sixteen hexadecimal digits nobody can tell in advance, for a temporary file's name.
  virtual std::string unguessable_name() = 0;
  // Whether the file at `path` could be replaced whole (or, when it is not there, made) now,
  // without touching it: 0, or the error number the write would fail with. A link there
  // would be replaced; a FIFO or a device refuses (EINVAL), as every open of the door's does.
  virtual int write_access(std::string_view path) {
    (void)path;
    return 0;
  }
  // Gives the open file the owner, group and permissions of the file at `path`, as far as
  // this process may; a missing file has none to give. A platform without owners has none.
  virtual void copy_access(std::string_view path, int handle) {
    (void)path;
    (void)handle;
  }
  // The names of a folder's entries, in no particular order. A platform without folders
  // has none to list.
  virtual std::vector<std::string> list(std::string_view folder) {
    (void)folder;
    throw IoError{ENOTDIR};
  }
  // A file of no name, for this process alone and gone when its handle closes: room for
  // what would not fit in memory, as near the file at `beside` as may be. A platform
  // without one has none to give.
  virtual int open_scratch(std::string_view beside) {
    (void)beside;
    throw IoError{ENOSYS};
  }
};

// One open file, closed when it goes out of scope.
// A failure names the file's path, so that the sysop learns which file it was.
class File {
 public:
  File(Files& files, std::string_view path, FileMode mode)
      : files_(&files), path_(path), handle_(about([&] { return files.open(path, mode); })) {}
  // A scratch file (Files::open_scratch); a failure is about the file it is beside.
  static File scratch(Files& files, std::string_view beside) {
    try {
      return File(files, files.open_scratch(beside), beside);
    } catch (IoError& error) {
      error.path = beside;
      throw;
    }
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept
      : files_(other.files_), path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = -1;
  }
  ~File() {
    if (handle_ >= 0) files_->close(handle_);
  }

  std::size_t read_at(std::uint64_t offset, std::span<char> into) {
    return about([&] { return files_->read_at(handle_, offset, into); });
  }
  // The `length` bytes from `offset`, read until they are all in: fewer only where the
  // file ends, as one read_at may give fewer than asked. A failed read throws IoError.
  std::string read_span(std::uint64_t offset, std::size_t length);
  void write_at(std::uint64_t offset, std::string_view bytes) {
    about([&] { files_->write_at(handle_, offset, bytes); });
  }
  void append(std::string_view bytes) {
    about([&] { files_->append(handle_, bytes); });
  }
  std::uint64_t size() {
    return about([&] { return files_->size(handle_); });
  }
  std::uint32_t permissions() {
    return about([&] { return files_->permissions(handle_); });
  }
  void sync() {
    about([&] { files_->sync(handle_); });
  }
  void truncate(std::uint64_t size) {
    about([&] { files_->truncate(handle_, size); });
  }
  void lock(std::chrono::milliseconds wait) {
    about([&] { files_->lock(handle_, wait); });
  }
  void copy_access(std::string_view from) {
    about([&] { files_->copy_access(from, handle_); });
  }

 private:
  File(Files& files, int handle, std::string_view path)
      : files_(&files), path_(path), handle_(handle) {}
  template <typename Operation>
  auto about(Operation&& operation) -> decltype(operation()) {
    try {
      return operation();
    } catch (IoError& error) {
      if (error.path.empty()) error.path = path_;
      throw;
    }
  }

  Files* files_;
  std::string path_;
  int handle_;
};

// A file replaced whole: written beside its old self and renamed over it once complete,
// so that a reader never sees half of it and a failed write leaves the old one. A link at
// `path` is replaced, never written through. The temporary file, NAME, the suffix, a dash
// and sixteen unguessable hexadecimal digits, is created anew; the caller holds the lock
// that every writer of `path` takes, so another temporary of that suffix is a killed
// writer's and goes.
class ReplacedFile {
 public:
  // The suffix keeps the temporary apart from any other being replaced beside it.
  ReplacedFile(Files& files, std::string_view path, std::string_view suffix);
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile();  // removes the temporary file unless committed

  void append(std::string_view bytes);
  // Synced, given the old file's owner and permissions, renamed over it, the folder synced.
  void commit();

 private:
  void open_temporary(std::string_view suffix);
  void replace();
  template <typename Operation>
  void about_path(Operation&& operation);

  Files& files_;
  std::string path_, temporary_;
  std::optional<File> file_;
  bool done_ = false;
};

// Reads a file front to back with a buffer, one line at a time (LF or CR LF ends a line;
// the last line needs no end). A line longer than max_length keeps its first max_length
// bytes and the rest is skipped, so memory stays bounded whatever the file holds.
class LineReader {
 public:
  explicit LineReader(File& file, std::size_t max_length = 4096)
      : file_(file), max_length_(max_length) {}
  std::optional<std::string> next();

 private:
  bool fill();
  File& file_;
  std::size_t max_length_;
  std::uint64_t offset_ = 0;
  std::string buffer_;
  std::size_t at_ = 0;
  bool at_end_ = false;
};

}  // namespace craps
