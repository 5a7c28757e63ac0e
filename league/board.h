// A BBS's board as the league trades it: the plain text of one echomail message. A header
// line names the league, its epoch, the node and the board's sequence number and date;
// then one line per player, richest first: place, money and name. Boards come from other
// BBSes, so reading one trusts nothing in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/scoreboard.h"
#include "league/ftn_address.h"
#include "league/signature.h"
#include "visit/player_record.h"

namespace craps {

inline constexpr std::string_view kBoardMark = "CRAPSLEAGUE/1";
// Only the richest few reach a league bulletin; this many lines of a board are plenty,
// and more are not read.
inline constexpr std::size_t kMaxBoardPlayers = 1000;
// More than years of winning every roll at the top stake; a board claiming more is lying.
inline constexpr float kMaxLeagueMoney = 1e9f;
// As long as the player file's name field.
inline constexpr std::size_t kLeagueNameLength = kPlayerNameLength;
// The BBS's name as its board is signed with it: a kludge line among the message's first,
// and in the named signature's text right after the header line. The Origin line carries
// it too, for mailers and older doors, but no signature covers that.
inline constexpr std::string_view kBbsNameKludge =
    "\x01"
    "CRAPSBBS: ";
inline constexpr std::size_t kMaxBbsName = 60;

struct BoardHeader {
  std::string league, epoch;
  FtnAddress node;
  std::uint64_t seq = 0;
  std::string date;  // YYYY-MM-DD
};

struct Board {
  BoardHeader header;
  std::vector<RankedPlayer> players;  // richest first, as sent
};

std::string board_header_line(const BoardHeader& header);
std::optional<BoardHeader> parse_board_header(std::string_view line);

// The board's lines: the header, then place, money text (trimmed) and name of each player,
// the name with control bytes as blanks and without its trailing blanks.
std::vector<std::string> board_lines(const Board& board);

// A BBS's name as a board carries it: in CP437, its letters kept, control bytes as blanks,
// trimmed, at most kMaxBbsName characters.
std::string board_bbs_name(std::string_view name);
// The name line of a board, and the name in one; nullopt for a line that is not one.
std::string bbs_name_line(std::string_view name);
std::optional<std::string> parse_bbs_name_line(std::string_view line);

// A word of the league file or a board header: printable, no blank, no '=', not too long.
bool is_board_word(std::string_view word);

// What reading a board's player lines found beside the players it kept.
struct BoardReading {
  Board board;
  std::size_t capped = 0;  // player lines past kMaxBoardPlayers, not read
  std::size_t absurd = 0;  // players whose money no play can reach, dropped
  std::string origin;      // the BBS's name from the Origin line, when there is one
  bool whole = false;      // the player lines ended at the tear line or the Origin line
};

// Reads a board line by line, from its header line on.
class BoardReader {
 public:
  // Every line of the board's players part goes into each of `signed_texts` as read.
  explicit BoardReader(BoardHeader header, std::vector<SignedText*> signed_texts = {})
      : signed_texts_(std::move(signed_texts)) {
    reading_.board.header = std::move(header);
  }
  // Takes the next line of the text; false once the board has ended (or broken).
  bool take(std::string_view line);
  BoardReading& reading() { return reading_; }

 private:
  BoardReading reading_;
  std::vector<SignedText*> signed_texts_;
  bool in_players_ = true;
};

}  // namespace craps
