/*
 * Builds an ANSI bulletin and its plain twin line by line: callers take the frame, fill in its
 * empty lines, then have both files written.
 */
#include "game/bulletin_file.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/text.h"

namespace craps {

namespace {

constexpr std::size_t kScoreWidth = 15;
constexpr char kRuleCharacter = u8"─"_cp437[0];

}  // namespace

std::string blanks(std::size_t count) {
  return std::string(count, ' ');
}
std::string rule(std::size_t count) {
  return std::string(count, kRuleCharacter);
}

std::string score_column(std::string_view score) {
  score = without_blanks(score);
  // A score of 5 characters gets 10 blanks; the min keeps the unsigned subtraction from wrapping,
  // so one longer than 15 stays whole, unpadded.
  return blanks(kScoreWidth - std::min(kScoreWidth, score.size())) + std::string(score);
}

Bulletins framed_bulletins(std::string_view title) {
  Bulletins b;
  b.ansi[0] = esc("[2J");
  b.plain[0] = " ";
  b.ansi[1] = b.plain[1] = " ";
  b.ansi[2] = blanks(10) + esc("[1;37m") + rule(8) + esc("[1;31m") + " " + std::string(title) +
              esc("[1;37m") + " " + rule(12);
  b.plain[2] = blanks(10) + rule(7) + " " + std::string(title) + " " + rule(11);
  b.ansi[3] = b.plain[3] = " ";
  // Indexes 4 to 10 stay empty strings for the caller to fill.
  b.ansi[11] = b.plain[11] = " ";
  return b;
}

void write_bulletin_files(Files& files, std::string_view ansi_path, std::string_view plain_path,
                          const Bulletins& lines) {
  // The suffixes keep the two apart, should both bulletins be configured as one file.
  ReplacedFile ansi(files, ansi_path, ".new-ansi");
  ReplacedFile plain(files, plain_path, ".new-plain");
  for (std::size_t line = 0; line < lines.ansi.size() && line < lines.plain.size(); ++line) {
    ansi.append(lines.ansi[line] + "\r\n");
    plain.append(lines.plain[line] + "\r\n");
  }
  // Both texts are complete before either rename, so a failed append leaves the old pair in place.
  ansi.commit();
  plain.commit();
}

}  // namespace craps
