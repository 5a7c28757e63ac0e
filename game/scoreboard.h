// The scoreboard: the five richest players, the two bulletin files the BBS shows, and the
// high-score screen.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "door/visit.h"

namespace craps {

struct ScoreSlot {
  std::string player_name = "Computer";
  std::string score_text = "0";
};

using TopFive = std::array<ScoreSlot, 5>;

TopFive rank_players(Visit& visit);

// A player as a ranking sees one: the name and the amount as shown, and the amount's value.
struct RankedPlayer {
  std::string name;
  std::string money_text;
  float amount = 0;
};

// Orders players richest first by the scoreboard's rule: equal amounts keep the order they
// came in, and nobody with nothing (0 or less) is listed at all. Player is RankedPlayer or
// one that carries more beside it.
template <typename Player>
void rank_richest_first(std::vector<Player>& players) {
  // Only strictly more passes a place, so equal amounts keep the order they came in.
  std::erase_if(players, [](const Player& player) { return !(player.amount > 0); });
  std::stable_sort(players.begin(), players.end(),
                   [](const Player& a, const Player& b) { return a.amount > b.amount; });
}

void write_bulletins(Visit& visit, const TopFive& top);
void show_scores(Visit& visit);

}  // namespace craps
