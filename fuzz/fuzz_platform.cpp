/*
 * Keeps each file as a byte string in a map and hands out handles that are indexes into a list of
 * open names. Reads and writes look the bytes up by name again on each call, so two handles on one
 * name see each other's changes. Failures are thrown as IoError with an errno code.
 */
#include "fuzz/fuzz_platform.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include "common/text.h"

namespace craps::fuzz {

void MemoryFiles::put(std::string_view name, std::string_view bytes) {
  files_[upper_case(name)] = std::string(bytes);
}

int MemoryFiles::open(std::string_view path, FileMode mode) {
  const std::string key = upper_case(path);
  const auto found = files_.find(key);
  if (found == files_.end()) {
    if (only_reads(mode)) throw IoError{ENOENT};
    // The lookup alone creates the empty file.
    files_[key];
  } else if (mode == FileMode::kReplace) {
    found->second.clear();
  } else if (mode == FileMode::kCreateNew) {
    throw IoError{EEXIST};
  }
  // Slots are emptied on close but not reused, so a stale handle keeps failing with EBADF.
  open_.push_back(key);
  return static_cast<int>(open_.size() - 1);
}

std::string& MemoryFiles::contents(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= open_.size() || !open_[handle]) {
    throw IoError{EBADF};
  }
  return files_[*open_[handle]];
}

std::size_t MemoryFiles::read_at(int handle, std::uint64_t offset, std::span<char> into) {
  const std::string& bytes = contents(handle);
  // Must precede the subtraction, which would wrap around. With 10 bytes, offset 8 and room for 4,
  // 2 are read.
  if (offset >= bytes.size()) return 0;
  const std::size_t count = std::min<std::size_t>(into.size(), bytes.size() - offset);
  std::memcpy(into.data(), bytes.data() + offset, count);
  return count;
}

void MemoryFiles::write_at(int handle, std::uint64_t offset, std::string_view bytes) {
  std::string& file = contents(handle);
  // replace throws if offset lies past the end. Writing 2 bytes at 5 into a 3-byte file first
  // grows it to 7, with zeros at 3 and 4.
  if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
  file.replace(offset, bytes.size(), bytes);
}

void MemoryFiles::append(int handle, std::string_view bytes) {
  contents(handle).append(bytes);
}

void MemoryFiles::truncate(int handle, std::uint64_t size) {
  contents(handle).resize(size);
}

std::uint64_t MemoryFiles::size(int handle) {
  return contents(handle).size();
}

void MemoryFiles::close(int handle) noexcept {
  // Closing twice or with a bad handle does nothing.
  if (handle >= 0 && static_cast<std::size_t>(handle) < open_.size()) open_[handle].reset();
}

bool MemoryFiles::exists(std::string_view path) {
  return files_.contains(upper_case(path));
}

void MemoryFiles::remove(std::string_view path) {
  if (files_.erase(upper_case(path)) == 0) throw IoError{ENOENT};
}

void MemoryFiles::rename(std::string_view from, std::string_view to) {
  const auto found = files_.find(upper_case(from));
  if (found == files_.end()) throw IoError{ENOENT};
  // Taken out before the erase destroys them; erasing before storing also lets a name be changed
  // to itself. An existing target is overwritten.
  std::string bytes = std::move(found->second);
  files_.erase(found);
  files_[upper_case(to)] = std::move(bytes);
}

std::vector<std::string> MemoryFiles::list(std::string_view) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_) names.push_back(name);
  return names;
}

}  // namespace craps::fuzz
