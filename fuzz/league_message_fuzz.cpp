// Any bytes as a stored message in the league's area: the reader either finds no board, or
// a board from a league node other than this BBS with bounded, harmless players; the
// league bulletins made from it keep their twelve lines, with escape sequences only where
// the bulletin itself puts them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "league/league.h"

namespace {

using namespace craps;

void require(bool promise) {
  if (!promise) std::abort();
}

bool harmless(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

const LeagueConfig& config() {
  static const LeagueConfig kConfig = std::get<LeagueConfig>(parse_league_file(
      "league = FUZZLG\nepoch = 1\naddress = 1:2/3\nbbs = Here\narea = LEAGUE\n"
      "messages = .\nnodes = 1:2/3 1:2/4 1:2/5.6\nansi_bulletin = A\nplain_bulletin = P\n"));
  return kConfig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::MemoryFiles files;
  files.put("1.MSG", std::string_view(reinterpret_cast<const char*>(data), size));
  File message(files, "1.MSG", FileMode::kRead);
  const auto read = read_board_message(message, config());
  const auto* board = std::get_if<MessageBoard>(&read);
  if (board == nullptr) return 0;

  const Board& got = board->reading.board;
  require(board->reading.whole);
  require(!(got.header.node == config().address));
  require(std::find(config().nodes.begin(), config().nodes.end(), got.header.node) !=
          config().nodes.end());
  require(got.players.size() <= kMaxBoardPlayers);
  require(harmless(board->bbs));
  for (const RankedPlayer& player : got.players) {
    require(!player.name.empty() && player.name.size() <= kLeagueNameLength);
    require(harmless(player.name) && player.money_text.size() <= 15);
    require(player.amount >= 0 && player.amount <= kMaxLeagueMoney);
  }

  MessageBoard own;
  own.reading.board.header.node = config().address;
  NewestBoards newest;
  newest.offer(*board);
  const Bulletins lines = league_bulletin_lines(rank_league(own, newest, config().nodes));
  for (const std::string& line : lines.plain) require(harmless(line) && line.size() < 80);
  std::size_t escapes = 0;
  for (const std::string& line : lines.ansi) {
    escapes += static_cast<std::size_t>(std::count(line.begin(), line.end(), kEscape));
    std::string rest = line;
    std::erase(rest, kEscape);
    require(harmless(rest));
  }
  require(escapes == 1 + 3 + 3 + 1 + 5 * 4);
  return 0;
}
