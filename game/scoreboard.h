// The scoreboard: the five richest players, the two bulletin files the BBS shows, and the
// high-score screen.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/score_page.h"
#include "visit/visit.h"

namespace craps {

struct ScoreSlot {
  std::string player_name = "Computer";
  std::string score_text = "0";
};

using TopFive = std::array<ScoreSlot, 5>;

TopFive rank_players(Visit& visit);
TopFive rank_players(Files& files);

// One amount ranks above another when it is strictly more: among equal amounts the
// record with the lower number stays ahead.
inline bool ranks_above(float amount, float other) {
  return amount > other;
}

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
  std::erase_if(players, [](const Player& player) { return !ranks_above(player.amount, 0); });
  std::stable_sort(players.begin(), players.end(), [](const Player& a, const Player& b) {
    return ranks_above(a.amount, b.amount);
  });
}

void write_bulletins(Visit& visit, const TopFive& top);
// Ranks the player file and writes both bulletins from it as one task under the lock, so
// that no other copy's change to the file falls between the ranking and the writing.
void publish_scoreboard(Visit& visit);
// With a page path in `page`, the scoreboard page and its fragment too.
void publish_scoreboard(Files& files, std::string_view ansi_path, std::string_view plain_path,
                        const PageInfo& page = {});
// The page alone, from the player file and the league table the last import stored; takes the lock.
void publish_score_page(Files& files, const PageInfo& page);
void show_scores(Visit& visit);

}  // namespace craps
