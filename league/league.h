// The InterBBS league: this BBS's board goes out as an echomail message, the boards of the
// other BBSes come in the same way, and the league bulletins rank them all together.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "game/bulletin_file.h"
#include "league/board.h"
#include "league/league_file.h"
#include "platform/platform.h"

namespace craps {

inline constexpr std::string_view kLeagueSeqFile = "LEAGUE.SEQ";
inline constexpr std::string_view kLeagueLockFile = "LEAGUE.LCK";

// The sysop commands. Each reads LEAGUE.CFG in the current folder and gives its report of
// what it did. A file that cannot be read or written is a CommandFailed; a wrong league
// file one of kind kWrongSetUp, and nothing is written then.
std::string league_export(Platform& platform);
std::string league_import(Platform& platform);

// Why a message of the area gives no board.
enum class NoBoard {
  kUnreadable,   // no stored message, no board in it, cut short or broken
  kOtherLeague,  // a board of another league or epoch
  kNotInLeague,  // from an address that is not one of the league's nodes
  kOwn,          // this BBS's own export
};
inline constexpr std::size_t kNoBoardKinds = 4;

// A board as one message gave it.
struct MessageBoard {
  BoardReading reading;
  std::string bbs;   // the name the league bulletin shows for its players
  std::string file;  // the message's file name
};

// Reads one stored message of the area, trusting nothing in it.
std::variant<MessageBoard, NoBoard> read_board_message(File& message, const LeagueConfig& config);

// Keeps the newest board of each node: the highest seq; of two with one seq, the first.
class NewestBoards {
 public:
  void offer(MessageBoard board);
  const std::map<std::string, MessageBoard>& boards() const { return boards_; }  // by address
  std::size_t older() const { return older_; }
  std::size_t same_seq() const { return same_seq_; }

 private:
  std::map<std::string, MessageBoard> boards_;
  std::size_t older_ = 0, same_seq_ = 0;
};

struct LeagueSlot {
  std::string name = "Computer";
  std::string money_text = "0";
  float amount = 0;
  std::string bbs;
};

struct LeagueTop {
  std::array<LeagueSlot, 5> places;
  std::size_t players = 0;   // ranked, of all boards
  std::size_t repeated = 0;  // a name listed twice on one board: the later ones dropped
};

// Ranks the players of all boards as the scoreboard ranks one BBS's: this BBS's board
// first, then the others in the order of `nodes`, so that equal amounts rank in that order.
// A player is a name on a BBS.
LeagueTop rank_league(const MessageBoard& own, const NewestBoards& others,
                      const std::vector<FtnAddress>& nodes);

// The league bulletins' twelve lines, in the look of the local ones.
Bulletins league_bulletin_lines(const LeagueTop& top);

}  // namespace craps
