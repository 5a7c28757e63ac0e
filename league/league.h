// The InterBBS league: this BBS's board goes out as an echomail message, the boards of the
// other BBSes come in the same way, and the league bulletins rank them all together.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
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
// With a page path, the scoreboard page is written afresh as well (game/score_page.h).
std::string league_import(Platform& platform, const std::string& page_path = {});
// A new key pair: the secret half into LEAGUE.KEY, never over one that is there; the report
// is the one line for every member's LEAGUE.CFG.
std::string league_keygen(Platform& platform);
// Reads the area as an import would and changes nothing. A member gone silent or a board
// of the league that would be skipped as forged or broken is a CommandFailed whose report
// is the check's lines.
std::string league_check(Platform& platform);

// Why a message of the area gives no board.
enum class NoBoard {
  kUnreadable,   // no stored message, or no board in it
  kOtherLeague,  // a board of another league or epoch
  kNotInLeague,  // from an address that is not one of the league's nodes
  kBroken,       // a board of this league and epoch, cut short or broken
  kForged,       // a board of this league and epoch its sender did not sign, or sent by another
  kOwn,          // this BBS's own export
};
inline constexpr std::size_t kNoBoardKinds = 6;

// A board as one message gave it.
struct MessageBoard {
  BoardReading reading;
  std::string bbs;        // the name the league bulletin shows for its players
  std::string file;       // the message's file name
  bool verified = false;  // signed by its member's key; false for a member without one
};

// A message that gives no board, and what it claimed to be.
struct SkippedMessage {
  NoBoard why = NoBoard::kUnreadable;
  std::optional<BoardHeader> claimed;  // the board's header line, once one was read
  std::string detail;                  // for a forged board: what gave it away
};

// Reads one stored message of the area, trusting nothing in it.
std::variant<MessageBoard, SkippedMessage> read_board_message(File& message,
                                                              const LeagueConfig& config);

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

// The boards an import finds in the area: the newest of each other member, this BBS's
// newest export, and what it skipped.
struct AreaReading {
  struct Skip {
    std::string file;
    SkippedMessage message;
  };
  NewestBoards newest;
  std::optional<BoardHeader> own_newest;  // this BBS's newest export in the area
  std::string own_file;
  std::array<std::size_t, kNoBoardKinds> skipped{};
  std::vector<Skip> faults;  // the boards of the league skipped as forged, broken or strange
  std::size_t skipped_for(NoBoard why) const { return skipped[static_cast<std::size_t>(why)]; }
};
AreaReading read_area(Files& files, const LeagueConfig& config);

// A member's newest board, as the bulletins and the page show it.
struct LastHeard {
  std::string address, bbs;
  std::string date;  // YYYY-MM-DD; empty when nothing was heard
};
// One for each of the nodes, in their order.
std::vector<LastHeard> last_heard(const LeagueConfig& config, const AreaReading& area);

// The league bulletins: the twelve lines in the look of the local ones, then each member's
// last heard.
Bulletins league_bulletin_lines(const LeagueTop& top, const std::vector<LastHeard>& heard = {});

// The check's lines and whether any is a fault, for the area as read on `today`.
struct LeagueCheck {
  std::string text;
  bool fault = false;
};
LeagueCheck check_area(const LeagueConfig& config, const AreaReading& area, const LocalTime& today);

}  // namespace craps
