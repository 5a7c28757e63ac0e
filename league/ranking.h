// The league's boards ranked together: the newest board of each member as the area gives
// them, the five richest players of all boards, each member's last heard, and the league
// bulletins and the page's league table made from them.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/bulletin_file.h"
#include "game/score_page.h"
#include "league/area.h"

namespace craps {

// Keeps the newest board of each node: the highest seq. Of two copies of one seq that
// differ, the one with the signed BBS name wins over one without; two that both verify
// and still differ are a conflict, and neither is taken: the member's board before them
// stays. Unsigned copies that differ leave the first.
class NewestBoards {
 public:
  // Gives the copy that lost to one with the signed name, to be counted as forged.
  std::optional<MessageBoard> offer(MessageBoard board);
  const std::map<std::string, MessageBoard>& boards() const { return newest_; }  // by address
  std::size_t older() const;
  std::size_t same_seq() const { return same_seq_; }

  // Two copies of one seq, both signed, that differ.
  struct Conflict {
    BoardHeader header;
    std::string first_file, second_file;
  };
  const std::vector<Conflict>& conflicts() const { return conflicts_; }

 private:
  // The few newest boards of a member, so that a conflict falls back on the one before.
  struct Member {
    std::map<std::uint64_t, MessageBoard> recent;  // by seq
    std::set<std::uint64_t> conflicting;
    std::size_t taken = 0;  // boards of distinct seqs offered, less those in conflict
  };
  void refresh(const std::string& address, const Member& member);
  std::map<std::string, Member> members_;
  std::map<std::string, MessageBoard> newest_;
  std::vector<Conflict> conflicts_;
  std::size_t same_seq_ = 0;
};

// What an import and the check say of a conflict.
std::string conflict_text(const NewestBoards::Conflict& conflict);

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

// A member's newest board, as the bulletins and the page show it: one for each of the
// nodes, in their order.
std::vector<PageMember> last_heard(const LeagueConfig& config, const AreaReading& area);

// The league bulletins: the twelve lines in the look of the local ones, then each member's
// last heard.
Bulletins league_bulletin_lines(const LeagueTop& top, const std::vector<PageMember>& heard = {});

// The league's part of the scoreboard page, as this import ranked it.
LeagueTable league_table_of(const LeagueConfig& config, const LeagueTop& top,
                            const std::vector<PageMember>& heard);

}  // namespace craps
