// Real files for the door. DOS never told CRAPSUSR.DAT from crapsusr.dat, so a name that
// does not match exactly is looked up in its folder regardless of letter case.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "common/sha256.h"
#include "common/text.h"
#include "platform/posix_parts.h"
#include "platform/posix_platform.h"

namespace craps {

namespace posix {

namespace {

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

}  // namespace

std::optional<std::string> find_entry(const std::string& folder, std::string_view name) {
  struct stat info {};
  if (::lstat(join(folder, name).c_str(), &info) == 0) return std::string(name);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::nullopt;
  // Should a folder hold several spellings, the same one is taken every time.
  std::optional<std::string> found;
  const std::string wanted = upper_case(name);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    if (candidate.size() == name.size() && upper_case(candidate) == wanted &&
        (!found || candidate < *found)) {
      found = std::string(candidate);
    }
  }
  ::closedir(dir);
  return found;
}

void random_bytes(std::span<unsigned char> into) {
  // libsodium is set up once before its first use, which opens the source.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw IoError{ENOSYS};
  randombytes_buf(into.data(), into.size());
}

}  // namespace posix

namespace {

[[noreturn]] void fail_with_errno() {
  throw IoError{errno};
}

// The folder that holds `path`, for its entries.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

class PosixFiles final : public Files {
 public:
  explicit PosixFiles(std::string root) : root_(root.empty() ? "." : std::move(root)) {}

  int open(std::string_view path, FileMode mode) override {
    const std::string resolved = resolve(path);
    // Non-blocking only for the open itself, so that a FIFO in a file's place cannot hang it.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    switch (mode) {
      case FileMode::kRead:
      case FileMode::kReadReplaced:
        flags |= O_RDONLY;
        break;
      case FileMode::kReadLinked:
        flags = (flags & ~O_NOFOLLOW) | O_RDONLY;
        break;
      case FileMode::kReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
      case FileMode::kAppend:
        flags |= O_RDWR | O_CREAT | O_APPEND;
        break;
      case FileMode::kReplace:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      case FileMode::kCreateNew:
      case FileMode::kCreatePrivate:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    const mode_t permissions = mode == FileMode::kCreatePrivate ? 0600 : 0666;
    int fd;
    do fd = ::open(resolved.c_str(), flags, permissions);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) fail_with_errno();
    struct stat info {};
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    // Only regular files: a device or a pipe would never end a read of lines.
    if (error == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
    if (error == 0 && !S_ISREG(info.st_mode)) error = EINVAL;
    // A second name for the file may be someone else's file: a write would change theirs,
    // a read would show it. Only the files a host or the sysop names may have others.
    const bool may_have_names = mode == FileMode::kReadLinked || mode == FileMode::kReadReplaced;
    if (error == 0 && !may_have_names && info.st_nlink > 1) error = EMLINK;
    if (error == 0 && ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) error = errno;

    if (error != 0) {
      ::close(fd);
      throw IoError{error};
    }
    return fd;
  }

  std::size_t read_at(int handle, std::uint64_t offset, std::span<char> into) override {
    for (;;) {
      const ssize_t got = ::pread(handle, into.data(), into.size(), static_cast<off_t>(offset));
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) fail_with_errno();
    }
  }

  void write_at(int handle, std::uint64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t put = ::pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (put < 0) {
        if (errno == EINTR) continue;
        fail_with_errno();
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
      offset += static_cast<std::uint64_t>(put);
    }
  }

  void append(int handle, std::string_view bytes) override {
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0) fail_with_errno();
    if (!(flags & O_APPEND)) return write_at(handle, size(handle), bytes);
    while (!bytes.empty()) {
      const ssize_t put = ::write(handle, bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        fail_with_errno();
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  std::uint64_t size(int handle) override {
    return static_cast<std::uint64_t>(stat_of(handle).st_size);
  }

  // The data and what is needed to read it back (the length); times need not be on disk.
  void sync(int handle) override {
    int result;
    do result = ::fdatasync(handle);
    while (result != 0 && errno == EINTR);
    if (result != 0) fail_with_errno();
  }

  void truncate(int handle, std::uint64_t size) override {
    int result;
    do result = ::ftruncate(handle, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    if (result != 0) fail_with_errno();
  }

  void close(int handle) noexcept override { ::close(handle); }

  void lock(int handle, std::chrono::milliseconds wait) override {
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0) fail_with_errno();
    struct flock whole {};
    // A handle opened for reading can only hold a shared lock; it still keeps writers out.
    whole.l_type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    whole.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto nap = std::chrono::milliseconds(5);
    for (;;) {
      if (::fcntl(handle, F_OFD_SETLK, &whole) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EACCES) fail_with_errno();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds(0)) throw IoError{EWOULDBLOCK};
      ::poll(nullptr, 0, static_cast<int>(std::min(nap, left).count()) + 1);
      nap = std::min(nap * 2, std::chrono::milliseconds(50));
    }
  }

  int write_access(std::string_view path) override {
    const std::string resolved = resolve(path);
    // Files the door replaces whole are made beside their name and renamed over it, and a
    // link there is replaced, not written through: the folder must take new entries.
    const std::string folder = folder_of(resolved);
    const int folder_access = ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    struct stat info {};
    if (::lstat(resolved.c_str(), &info) != 0) return errno == ENOENT ? folder_access : errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    // A FIFO or a device is refused by every open of the door's, a replacing one included.
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return EINVAL;
    if (S_ISLNK(info.st_mode) || folder_access != 0) return folder_access;
    return ::access(resolved.c_str(), W_OK) == 0 ? 0 : errno;
  }

  bool exists(std::string_view path) override {
    struct stat info {};
    return ::lstat(resolve(path).c_str(), &info) == 0;
  }

  void remove(std::string_view path) override {
    if (::unlink(resolve(path).c_str()) != 0) fail_with_errno();
  }

  void rename(std::string_view from, std::string_view to) override {
    if (::rename(resolve(from).c_str(), resolve(to).c_str()) != 0) fail_with_errno();
  }

  std::uint32_t permissions(int handle) override { return stat_of(handle).st_mode & 07777; }

  void sync_folder(std::string_view path) override {
    const std::string folder = folder_of(resolve(path));
    int fd;
    do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) fail_with_errno();
    int result;
    do result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    // A file system that cannot sync a folder (some network ones) syncs it by itself.
    if (error != 0 && error != EINVAL) throw IoError{error};
  }

  std::string unguessable_name() override {
    std::array<unsigned char, 8> bytes{};
    posix::random_bytes(bytes);
    return hex_text(bytes);
  }

  void copy_access(std::string_view path, int handle) override {
    struct stat old {};
    if (::lstat(resolve(path).c_str(), &old) != 0) {
      if (errno == ENOENT) return;
      fail_with_errno();
    }
    // A link the file replaces says nothing of what its file should be; nor does its target.
    if (S_ISLNK(old.st_mode)) return;
    // Only root may give a file away; anyone else keeps at least the old file's group.
    if (::fchown(handle, old.st_uid, old.st_gid) != 0) {
      if (errno != EPERM) fail_with_errno();
      if (::fchown(handle, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
        fail_with_errno();
      }
    }
    if (::fchmod(handle, old.st_mode & 0777) != 0) fail_with_errno();
  }

  // On the disk of the file it is for, where there is room for a copy of it (a temporary
  // folder may be memory); in the temporary folder when that folder takes no new file, so
  // that a sysop who may only read the door's files can still list them.
  int open_scratch(std::string_view beside) override {
    const char* temporary = std::getenv("TMPDIR");
    for (const std::string& folder :
         {folder_of(resolve(beside)),
          std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp")}) {
      int fd;
      do fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      while (fd < 0 && errno == EINTR);
      if (fd >= 0) return fd;
      // A file system without unnamed files gets a named one, unlinked at once.
      if (errno == EOPNOTSUPP || errno == EISDIR) {
        std::string name = folder + "/.craps-scratch-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
          ::unlink(name.c_str());
          return fd;
        }
      }
    }
    fail_with_errno();
  }

  std::vector<std::string> list(std::string_view folder) override {
    DIR* dir = ::opendir(resolve(folder).c_str());
    if (dir == nullptr) fail_with_errno();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  }

 private:
  static struct stat stat_of(int handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0) fail_with_errno();
    return info;
  }

  // The path on disk: relative to the root, each name as written where it exists, else the
  // one entry of its folder that matches regardless of letter case, else as written.
  std::string resolve(std::string_view path) const {
    if (path.find('\0') != std::string_view::npos) throw IoError{EINVAL};
    if (path.empty()) throw IoError{ENOENT};
    std::string resolved = path.front() == '/' ? "/" : root_;
    while (!path.empty()) {
      const std::size_t slash = path.find('/');
      const std::string_view name = path.substr(0, slash);
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
      if (name.empty()) continue;
      if (name == "." || name == "..") {
        resolved = posix::join(resolved, name);
        continue;
      }
      resolved =
          posix::join(resolved, posix::find_entry(resolved, name).value_or(std::string(name)));
    }
    return resolved;
  }

  std::string root_;
};

}  // namespace

std::unique_ptr<Files> make_posix_files(const std::string& root) {
  return std::make_unique<PosixFiles>(root);
}

}  // namespace craps
