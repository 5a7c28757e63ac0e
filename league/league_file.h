// LEAGUE.CFG: this BBS's part in a league, `key = value` lines in the door's folder, and a
// `key ADDRESS = PUBLIC-KEY` line for each member whose boards are signed.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "league/ftn_address.h"
#include "league/signature.h"
#include "platform/files.h"

namespace craps {

inline constexpr std::string_view kLeagueFile = "LEAGUE.CFG";

struct LeagueConfig {
  std::string league, epoch;
  FtnAddress address;
  std::string bbs;
  std::string area;
  std::string messages;  // the folder of the area's *.msg files
  std::vector<FtnAddress> nodes;
  std::string ansi_bulletin, plain_bulletin;
  int stale_days = 3;  // a member silent for longer is a fault --league-check reports

  struct MemberKey {
    FtnAddress address;
    PublicKey key;
  };
  std::vector<MemberKey> keys;
  // The member's public key, or nullptr when its boards are taken unsigned.
  const PublicKey* key_of(const FtnAddress& member) const;
};

// What is wrong with a league file, worded for the sysop, with its line where it has one.
struct LeagueFileError {
  std::string text;
};

// Reads the file's text. Every key must be there once; no other key may be.
std::variant<LeagueConfig, LeagueFileError> parse_league_file(std::string_view text);

// Reads LEAGUE.CFG from the folder the door runs in; a file that cannot be read is an error
// of the same kind.
std::variant<LeagueConfig, LeagueFileError> read_league_file(Files& files);

}  // namespace craps
