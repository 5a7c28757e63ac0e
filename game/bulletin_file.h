// The pieces every bulletin file is made of: its colours and rules, the amount column, the
// names from other people made harmless, and the replacing of both files at once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace craps {

inline constexpr int kBulletinLines = 12;
inline constexpr char kEscape = 27;

std::string esc(std::string_view rest);
std::string blanks(std::size_t count);
std::string rule(std::size_t count);  // the box-drawing line character, `count` times

// The amount as stored, trimmed and right-aligned in 15 columns.
std::string score_column(std::string_view score);

// A name or amount reaches other callers through the BBS: a control byte in it (an escape
// sequence in a caller's name, a CR) must not act on their screens or break the
// bulletin's lines, so it is shown as a blank.
std::string without_controls(std::string text);

// The twelve lines of an ANSI bulletin and of its plain counterpart.
struct Bulletins {
  std::array<std::string, kBulletinLines> ansi, plain;
};

// A pair of bulletins with their frame filled in: the clear screen, the title between its
// rules (as "TOURNAMENTAL CRAPS SCOREBOARD") and the blank lines; the heading, the rule
// under it and the five places are the caller's.
Bulletins framed_bulletins(std::string_view title);

// Replaces both files whole, each written beside itself and renamed over the old one once
// complete. The caller holds whatever lock keeps other writers of the pair out.
void write_bulletin_files(Files& files, std::string_view ansi_path, std::string_view plain_path,
                          const Bulletins& lines);

// A file replaced whole: written beside its old self and renamed over it once complete,
// so that a BBS showing it never shows half of it and a failed write leaves the old one.
class ReplacedFile {
 public:
  // The suffix names the temporary file apart from others written beside the same path.
  ReplacedFile(Files& files, std::string_view path, std::string_view suffix);
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile();

  void write(std::string_view bytes) { file_->append(bytes); }
  void write_line(std::string_view text) { write(std::string(text) + "\r\n"); }
  void commit();

 private:
  Files& files_;
  std::string path_, temporary_;
  std::optional<File> file_;
  bool done_ = false;
};

}  // namespace craps
