// The player file CRAPSUSR.DAT: one 59-byte record per caller since the last monthly
// reset, the daily rule, and the moments the caller's record is written back.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/visit.h"
#include "game/player_record.h"

namespace craps {

enum class LoadResult { kReady, kAlreadyPlayed };

void reset_month_if_due(Visit& visit);
LoadResult load_player(Visit& visit);
void save_player(Visit& visit, std::string_view money_text);

}  // namespace craps
