#include "platform/files.h"

namespace craps {

ReplacedFile::ReplacedFile(Files& files, std::string_view path, std::string_view suffix)
    : files_(files), path_(path), temporary_(path_ + std::string(suffix)) {
  // The rename would replace a file the sysop made read-only, or a folder's entry.
  if (files_.exists(path_)) File(files_, path_, FileMode::kAppend);
  file_.emplace(files_, temporary_, FileMode::kReplace);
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
  file_->sync();
  // A sysop's command run as root would otherwise leave a file the BBS's own user can no
  // longer write, and every visit after it would fail.
  file_->copy_access(path_);
  file_.reset();
  files_.rename(temporary_, path_);
  done_ = true;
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
