// Temporary stand-ins for the player file until it lands; this file goes with it.
#include "game/player_file.h"

namespace craps {

void reset_month_if_due(Visit&) {}
LoadResult load_player(Visit&) { return LoadResult::kReady; }
void save_player(Visit&, std::string_view) {}

}  // namespace craps
