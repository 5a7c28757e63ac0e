// This BBS's part of the league: its board as the echomail message it goes out as, and the
// key pair that signs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/scoreboard.h"
#include "league/board.h"
#include "league/league_file.h"
#include "league/signature.h"
#include "platform/platform.h"

namespace craps {

// This BBS's players, richest first, as the scoreboard would rank them, at most a board's
// worth. Read under the player file's lock, as a visit reads it.
std::vector<RankedPlayer> own_players(Files& files);

// The whole stored message of this BBS's board exported at `now`, signed with `key` when
// there is one.
std::string encode_board_message(const LeagueConfig& config, const Board& board,
                                 const LocalTime& now, const SecretKey* key);

// The secret key of LEAGUE.KEY, checked against this BBS's key line; nullopt when neither
// is there and the board goes out unsigned. Anything wrong is a CommandFailed.
std::optional<SecretKey> load_secret_key(Files& files, const LeagueConfig& config);

// A new key pair, the secret half written into LEAGUE.KEY where no file is and synced with
// its folder; gives the public half. Anything wrong is a CommandFailed, and no key is left.
PublicKey write_new_key(Platform& platform);

}  // namespace craps
