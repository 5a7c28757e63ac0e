// The game itself: a play is a series of bets, each settled by a come-out roll and, if
// that sets a point, by throwing until the point comes again or a 7 does.
#pragma once

#include "visit/visit.h"

namespace craps {

inline constexpr float kMaxBet = 25000;
inline constexpr int kRollsPerPlay = 25;  // decided bets per play; the screens say rolls

struct DiceThrow {
  int die1 = 0;
  int die2 = 0;
  float total = 0;
};

// From the menu's Play; ends by Q at the bet prompt, the 25th decided bet or going broke,
// each through the end of play.
[[noreturn]] void play_craps(Visit& visit);

// Throws both dice and shows them, with the point above them when one is set (point 0
// during the come-out roll). The press-ENTER prompt under them is the caller's: the bet
// is settled between the two.
DiceThrow roll_dice(Visit& visit, float point);

}  // namespace craps
