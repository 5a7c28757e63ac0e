// The scoreboard: the five richest players, the two bulletin files the BBS shows, and the
// high-score screen.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/visit.h"

namespace craps {

struct ScoreSlot {
  std::string player_name = "Computer";
  std::string score_text = "0";
};

using TopFive = std::array<ScoreSlot, 5>;

TopFive rank_players(Visit& visit);
TopFive rank_players(Files& files);
void write_bulletins(Visit& visit, const TopFive& top);
void write_bulletins(Files& files, std::string_view ansi_path, std::string_view plain_path,
                     const TopFive& top);
// Ranks the player file and writes both bulletins from it as one task under the lock, so
// that no other copy's change to the file falls between the ranking and the writing.
void publish_scoreboard(Visit& visit);
void publish_scoreboard(Files& files, std::string_view ansi_path, std::string_view plain_path);
void show_scores(Visit& visit);

// One amount ranks above another when it is strictly more: among equal amounts the
// record with the lower number stays ahead.
inline bool ranks_above(float amount, float other) {
  return amount > other;
}

// The positions of all records, given their amounts in record order, in the order the
// scoreboard ranks them; its first five with more than 0 are the top five.
std::vector<std::size_t> scoreboard_order(std::span<const float> amounts);

}  // namespace craps
