// The pieces every bulletin file is made of: its colours and rules, the amount column, the
// replacing of both files at once.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"  // esc, which every bulletin's colours use
#include "platform/files.h"

namespace craps {

inline constexpr int kBulletinLines = 12;

std::string blanks(std::size_t count);
std::string rule(std::size_t count);  // the box-drawing line character, `count` times

// The amount as stored, trimmed and right-aligned in 15 columns.
std::string score_column(std::string_view score);

// The lines of an ANSI bulletin and of its plain counterpart: twelve, and the league's
// bulletins a few more below them.
struct Bulletins {
  std::vector<std::string> ansi = std::vector<std::string>(kBulletinLines);
  std::vector<std::string> plain = std::vector<std::string>(kBulletinLines);
};

// A pair of bulletins with their frame filled in: the clear screen, the title between its
// rules (as "TOURNAMENTAL CRAPS SCOREBOARD") and the blank lines; the heading, the rule
// under it and the five places are the caller's.
Bulletins framed_bulletins(std::string_view title);

// Replaces both files whole, each written beside itself and renamed over the old one once
// complete. The caller holds whatever lock keeps other writers of the pair out.
void write_bulletin_files(Files& files, std::string_view ansi_path, std::string_view plain_path,
                          const Bulletins& lines);

}  // namespace craps
