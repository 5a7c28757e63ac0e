#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace craps {

namespace {

constexpr std::size_t kUnguessableLength = 16;

std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string_view name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// NAME, the suffix, a dash and sixteen lower-case hexadecimal digits: a temporary of NAME.
bool is_temporary_of(std::string_view entry, std::string_view name, std::string_view suffix) {
  const std::size_t prefix = name.size() + suffix.size() + 1;
  if (entry.size() != prefix + kUnguessableLength) return false;
  if (!same_letters(entry.substr(0, name.size()), name)) return false;
  if (entry.substr(name.size(), suffix.size()) != suffix || entry[prefix - 1] != '-') return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix), entry.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Deletes what a writer killed before its rename left beside `path`. Unlinking removes a
// link itself, never its target; one that cannot go only stays as clutter.
void remove_stale_temporaries(Files& files, std::string_view path, std::string_view suffix) {
  const std::string_view folder = folder_of(path);
  std::vector<std::string> entries;
  try {
    entries = files.list(folder);
  } catch (const IoError& error) {
    if (error.error_number == ENOTDIR) return;  // a platform without folders
    throw;
  }
  for (const std::string& entry : entries) {
    if (!is_temporary_of(entry, name_of(path), suffix)) continue;
    try {
      files.remove(folder == "." ? entry : std::string(folder) + "/" + entry);
    } catch (const IoError&) {
    }
  }
}

}  // namespace

std::string io_error_text(int error_number) {
  switch (error_number) {
    case ELOOP:
      return "a symbolic link stands in the place of one of the door's own files (never "
             "followed)";
    case EMLINK:
      return "one of the door's own files has another hard link, perhaps to someone else's "
             "file (never written through)";
    case EINVAL:
      return "one of the door's own files is not a regular file (a FIFO or a device?)";
    default:
      return std::strerror(error_number);
  }
}

std::string File::read_span(std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::size_t got = read_at(offset + filled, std::span<char>(bytes).subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

ReplacedFile::ReplacedFile(Files& files, std::string_view path, std::string_view suffix)
    : files_(files), path_(path) {
  about_path([&] { open_temporary(suffix); });
}

void ReplacedFile::append(std::string_view bytes) {
  about_path([&] { file_->append(bytes); });
}

template <typename Operation>
void ReplacedFile::about_path(Operation&& operation) {
  // The temporary is the door's own business: a failure is about the file it replaces.
  try {
    operation();
  } catch (IoError& error) {
    error.path = path_;
    throw;
  }
}

void ReplacedFile::open_temporary(std::string_view suffix) {
  // The rename would replace a file the sysop made read-only, or a folder's entry; a link
  // in the file's place, symbolic or hard, is replaced as it stands.
  if (files_.exists(path_)) {
    try {
      File(files_, path_, FileMode::kAppend);
    } catch (const IoError& error) {
      if (error.error_number != ELOOP && error.error_number != EMLINK) throw;
    }
  }
  remove_stale_temporaries(files_, path_, suffix);
  // O_EXCL: nothing planted under the name, a link least of all, is ever written through.
  for (int attempt = 0;; ++attempt) {
    temporary_ = path_ + std::string(suffix) + "-" + files_.unguessable_name();
    try {
      file_.emplace(files_, temporary_, FileMode::kCreateNew);
      return;
    } catch (const IoError& error) {
      if (error.error_number != EEXIST || attempt == 3) throw;
    }
  }
}

ReplacedFile::~ReplacedFile() {
  if (done_) return;
  file_.reset();
  try {
    files_.remove(temporary_);
  } catch (const IoError&) {
    // The write's own failure is the one reported.
  }
}

void ReplacedFile::commit() {
  about_path([&] { replace(); });
}

void ReplacedFile::replace() {
  file_->sync();
  // A sysop's command run as root would otherwise leave a file the BBS's own user can no
  // longer write, and every visit after it would fail.
  file_->copy_access(path_);
  file_.reset();
  files_.rename(temporary_, path_);
  done_ = true;
  files_.sync_folder(path_);
}

bool LineReader::fill() {
  if (at_end_) return false;
  buffer_.erase(0, at_);
  at_ = 0;
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + 65536);
  const std::size_t got = file_.read_at(offset_, std::span<char>(buffer_).subspan(old_size));
  buffer_.resize(old_size + got);
  offset_ += got;
  if (got == 0) at_end_ = true;
  return got > 0;
}

std::optional<std::string> LineReader::next() {
  std::string line;
  std::size_t raw_length = 0;
  char raw_last = 0;
  bool any = false;
  auto finish = [&] {
    // A CR before the line end belongs to CR LF, unless the cap cut it off already.
    if (raw_last == '\r' && raw_length <= max_length_) line.pop_back();
    return line;
  };
  for (;;) {
    if (at_ >= buffer_.size() && !fill()) break;
    any = true;
    const std::size_t end = buffer_.find('\n', at_);
    const std::size_t stop = end == std::string::npos ? buffer_.size() : end;
    if (stop > at_) raw_last = buffer_[stop - 1];
    raw_length += stop - at_;
    const std::size_t room = max_length_ > line.size() ? max_length_ - line.size() : 0;
    line.append(buffer_, at_, std::min(room, stop - at_));
    if (end == std::string::npos) {
      at_ = buffer_.size();
      continue;
    }
    at_ = end + 1;
    return finish();
  }
  if (!any) return std::nullopt;
  return finish();
}

}  // namespace craps
