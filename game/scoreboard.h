// The scoreboard: the five richest players, the two bulletin files the BBS shows, and the
// high-score screen.
#pragma once

#include <array>
#include <string>

#include "door/visit.h"

namespace craps {

struct ScoreSlot {
  std::string player_name = "Computer";
  std::string score_text = "0";
};

using TopFive = std::array<ScoreSlot, 5>;

TopFive rank_players(Visit& visit);
void write_bulletins(Visit& visit, const TopFive& top);
void show_scores(Visit& visit);

}  // namespace craps
