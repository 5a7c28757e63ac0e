/*
 * Sorts the messages of the area into the newest board of each member, then ranks the players of
 * those boards and lays the result out as bulletins and as the page's table. read_area hands what
 * each message gave to take_message, which offers boards to NewestBoards and counts the rest as
 * skipped. rank_league and last_heard work from that finished reading, and the bulletins and the
 * table are built from what those two return. NewestBoards holds two views that must agree: a
 * member's recent boards by seq, and a copy of the highest of them for callers.
 */
#include "league/ranking.h"

#include <algorithm>
#include <set>
#include <utility>

#include "common/text.h"
#include "game/scoreboard.h"

namespace craps {

namespace {

constexpr std::size_t kBulletinName = kPlayerNameLength, kBulletinBbs = 25, kBulletinAddress = 24;

// The bulletin's text of a name or BBS from another BBS, in CP437 as the local bulletins
// keep theirs: its letters, C0 and DEL as blanks, a bounded width.
std::string column(std::string_view text, std::size_t width) {
  return controls_as_blanks(blank_padded(text, width));
}

// With boards 5, 6, 7 and 8 kept, conflicts on 8, 7 and 6 still leave 5 to show; one on 5 as well
// leaves the member with no board.
constexpr std::size_t kRecentBoards = 4;

// Address and seq are not compared, because offer has already matched both. Lists of different
// length differ, as std::equal is given both ends.
bool same_board(const MessageBoard& a, const MessageBoard& b) {
  const auto same_player = [](const RankedPlayer& x, const RankedPlayer& y) {
    return x.name == y.name && x.money_text == y.money_text;
  };
  const std::vector<RankedPlayer>& xs = a.reading.board.players;
  const std::vector<RankedPlayer>& ys = b.reading.board.players;
  return a.bbs == b.bbs && a.reading.board.header.date == b.reading.board.header.date &&
         std::equal(xs.begin(), xs.end(), ys.begin(), ys.end(), same_player);
}

// One message of the area, read as a board or counted as skipped.
void take_message(AreaReading& area, std::variant<MessageBoard, SkippedMessage> read,
                  std::string name) {
  if (auto* board = std::get_if<MessageBoard>(&read)) {
    board->file = name;
    // Nothing returned means nothing to count as skipped here: the board was taken, or
    // NewestBoards counted it itself as a repeat or a conflict.
    std::optional<MessageBoard> lost = area.newest.offer(std::move(*board));
    if (!lost) return;
    // The copy kept before may be the one that lost.
    const BoardHeader& header = lost->reading.board.header;
    name = lost->file;
    read = SkippedMessage{NoBoard::kForged, header,
                          "a copy of board " + std::to_string(header.seq) +
                              " without the signed BBS name another copy has"};
  }
  SkippedMessage& skipped = std::get<SkippedMessage>(read);
  ++area.skipped[static_cast<std::size_t>(skipped.why)];
  if (skipped.why == NoBoard::kOwn) {
    // The strict comparison keeps the first of two exports with the same seq. The file name
    // changes together with the header, so the two describe one message.
    if (!area.own_newest || skipped.claimed->seq > area.own_newest->seq) {
      area.own_newest = skipped.claimed;
      area.own_file = name;
    }
  } else if (skipped.why == NoBoard::kForged || skipped.why == NoBoard::kBroken ||
             skipped.why == NoBoard::kNotInLeague) {
    area.faults.push_back({name, std::move(skipped)});
  }
}

}  // namespace

std::string conflict_text(const NewestBoards::Conflict& conflict) {
  return "Conflicting: board " + std::to_string(conflict.header.seq) + " of " +
         conflict.header.date + " under " + conflict.header.node.text() + " in " +
         conflict.first_file + " and " + conflict.second_file +
         ": both signed, and they differ; neither taken";
}

// The order of the tests matters: each case relies on the earlier ones having returned. At the
// conflict step the copies differ, agree on whether the name is signed, and the new one is
// verified.
std::optional<MessageBoard> NewestBoards::offer(MessageBoard board) {
  const std::string address = board.reading.board.header.node.text();
  const std::uint64_t seq = board.reading.board.header.seq;
  Member& member = members_[address];
  // A seq in conflict is gone from recent, so without this test a third copy would be taken as a
  // new board.
  if (member.conflicting.contains(seq)) {
    ++same_seq_;
    return std::nullopt;
  }
  const auto kept = member.recent.find(seq);
  if (kept == member.recent.end()) {
    member.recent.emplace(seq, std::move(board));
    ++member.taken;
    // The map is ordered by seq, so the lowest goes, and that can be the board just added: with 5,
    // 6, 7 and 8 kept, a late 3 is dropped at once but stays counted in taken.
    if (member.recent.size() > kRecentBoards) member.recent.erase(member.recent.begin());
    refresh(address, member);
    return std::nullopt;
  }
  if (same_board(kept->second, board)) {
    ++same_seq_;
    return std::nullopt;
  }
  if (kept->second.name_signed != board.name_signed) {
    // Either way board ends up as the losing copy: swapped out if it was the kept one, left alone
    // if it is the newcomer.
    if (board.name_signed) std::swap(kept->second, board);
    refresh(address, member);
    return board;
  }
  if (!board.verified) {
    ++same_seq_;  // nothing tells which is the member's: the first stays
    return std::nullopt;
  }
  // The recorded header is the second copy's. This has to come before the erase, which ends the
  // life of the kept board.
  conflicts_.push_back({board.reading.board.header, kept->second.file, board.file});
  member.recent.erase(kept);
  member.conflicting.insert(seq);
  // The seq was counted when its first copy came and now gives no board. With 7 and 8 held and 8
  // in conflict, refresh makes 7 the newest again.
  --member.taken;
  refresh(address, member);
  return std::nullopt;
}

// Must follow every change to recent, since newest_ holds copies and would go on giving out the
// board that was replaced or removed.
void NewestBoards::refresh(const std::string& address, const Member& member) {
  if (member.recent.empty()) {
    newest_.erase(address);
  } else {
    newest_.insert_or_assign(address, member.recent.rbegin()->second);
  }
}

std::size_t NewestBoards::older() const {
  std::size_t older = 0;
  for (const auto& [address, member] : members_) {
    // Six boards taken from a member count as five older ones, though only four are still held.
    // When conflicts have emptied recent there is no newest to subtract.
    if (member.taken > 0) older += member.taken - (member.recent.empty() ? 0 : 1);
  }
  return older;
}

AreaReading read_area(Files& files, const LeagueConfig& config) {
  AreaReading area;
  for (const auto& [number, name] : area_messages(files, config.messages)) {
    // Stays the default skip unless a read succeeds, so an IoError in opening or reading still
    // counts the message once. An error in listing the folder is not caught here.
    std::variant<MessageBoard, SkippedMessage> read = SkippedMessage{};
    try {
      File message(files, in_folder(config.messages, name), FileMode::kRead);
      read = read_board_message(message, config);
    } catch (const IoError&) {
      // A message that vanished or cannot be opened is one more that gives no board.
    }
    take_message(area, std::move(read), name);
  }
  return area;
}

LeagueTop rank_league(const MessageBoard& own, const NewestBoards& others,
                      const std::vector<FtnAddress>& nodes) {
  LeagueTop top;
  std::vector<LeagueSlot> players;
  std::set<std::pair<std::string, std::string>> seen;  // address and name
  const auto take = [&](const MessageBoard& board) {
    const std::string address = board.reading.board.header.node.text();
    for (const RankedPlayer& player : board.reading.board.players) {
      if (!seen.emplace(address, player.name).second) {
        ++top.repeated;
        continue;
      }
      players.push_back({player.name, player.money_text, player.amount, board.bbs});
    }
  };
  take(own);
  // Going through the nodes instead of the map gives the configured order, and leaves out a board
  // whose address is not among them.
  for (const FtnAddress& node : nodes) {
    // This BBS's board is `own`, whatever the area holds under its address.
    if (node == own.reading.board.header.node) continue;
    const auto found = others.boards().find(node.text());
    if (found != others.boards().end()) take(found->second);
  }
  rank_richest_first(players);
  // Counted before the cut to five places. With three players ranked, the last two places keep the
  // defaults of LeagueSlot.
  top.players = players.size();
  for (std::size_t place = 0; place < top.places.size() && place < players.size(); ++place) {
    top.places[place] = players[place];
  }
  return top;
}

std::vector<PageMember> last_heard(const LeagueConfig& config, const AreaReading& area) {
  std::vector<PageMember> heard;
  for (const FtnAddress& node : config.nodes) {
    const std::string address = node.text();
    PageMember member{address, "", ""};
    // This BBS's name comes from the configuration and its date from its newest export in the
    // area. Another member without a board keeps both blank but still gets its row.
    if (node == config.address) {
      member.bbs = config.bbs;
      if (area.own_newest) member.last_heard = area.own_newest->date;
    } else if (const auto found = area.newest.boards().find(address);
               found != area.newest.boards().end()) {
      member.bbs = found->second.bbs;
      member.last_heard = found->second.reading.board.header.date;
    }
    heard.push_back(std::move(member));
  }
  return heard;
}

Bulletins league_bulletin_lines(const LeagueTop& top, const std::vector<PageMember>& heard) {
  Bulletins b = framed_bulletins("TOURNAMENTAL CRAPS LEAGUE SCOREBOARD");
  // The headings stand over the name, the amount's last column and the BBS.
  const std::string heading = "NAME" + blanks(37) + "SCORE" + blanks(2) + "BBS";
  // The five blanks cover the leading blank and a four-character label such as "#1) ". SCORE ends
  // in column 51 (5 + 4 + 37 + 5) and BBS starts in column 54. Escape sequences take no column, so
  // the plain line matches.
  b.ansi[4] = esc("[1;32m") + blanks(5) + "NAME" + blanks(37) + esc("[1;31m") + "SCORE" +
              blanks(2) + esc("[1;32m") + "BBS";
  b.plain[4] = blanks(5) + heading;
  b.ansi[5] = esc("[1;37m") + blanks(1) + rule(77);
  b.plain[5] = blanks(1) + rule(77);
  for (std::size_t place = 0; place < top.places.size(); ++place) {
    const LeagueSlot& slot = top.places[place];
    const std::string label = "#" + std::to_string(place + 1) + ") ";
    const std::string name = column(slot.name, kBulletinName);
    // The amount is also text from another BBS's board, so its control characters are blanked as
    // well.
    const std::string score = controls_as_blanks(score_column(slot.money_text));
    const std::string bbs = column(slot.bbs, kBulletinBbs);
    b.ansi[6 + place] = esc(place == 0 ? "[1;31m" : "[1;37m") + blanks(1) + label + esc("[1;36m") +
                        name + blanks(1) + esc("[1;33m") + score + blanks(2) + esc("[1;32m") + bbs;
    b.plain[6 + place] = blanks(1) + label + name + blanks(1) + score + blanks(2) + bbs;
  }
  if (heard.empty()) return b;
  // Below the places, when each member was last heard from: a member gone quiet shows.
  b.ansi.push_back(esc("[1;32m") + blanks(5) + "LAST HEARD");
  b.plain.push_back(blanks(5) + "LAST HEARD");
  for (const PageMember& member : heard) {
    // The date starts after 57 columns: 5 + 24 + 1 + 25 + 2.
    const std::string line = blanks(5) + blank_padded(member.address, kBulletinAddress) +
                             blanks(1) + column(member.bbs, kBulletinBbs) + blanks(2) +
                             (member.last_heard.empty() ? "nothing heard" : member.last_heard);
    b.ansi.push_back(esc("[1;37m") + line);
    b.plain.push_back(line);
  }
  b.ansi.push_back(" ");
  b.plain.push_back(" ");
  return b;
}

LeagueTable league_table_of(const LeagueConfig& config, const LeagueTop& top,
                            const std::vector<PageMember>& heard) {
  LeagueTable table{config.league, config.epoch, config.bbs, {}, heard};
  for (const LeagueSlot& slot : top.places) {
    // The bulletins line amounts up in a column; the table gets the amount without its blanks.
    table.top.push_back({slot.name, std::string(without_blanks(slot.money_text)), slot.bbs});
  }
  return table;
}

}  // namespace craps
