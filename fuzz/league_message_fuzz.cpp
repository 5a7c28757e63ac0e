// Any bytes as a stored message in the league's area: the reader either finds no board, or
// a board from a league node other than this BBS with bounded, harmless players, verified
// when its node has a key; the league bulletins made from it keep their twelve lines, with
// escape sequences only where the bulletin itself puts them. Every line of the bytes also
// goes through the signature line's parser, which gives 64 bytes or nothing.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "league/league.h"

namespace {

using namespace craps;

// The public key of the corpus's signed board from 1:2/4 (corpus/league_message_fuzz/signed).
constexpr std::string_view kNodeKey = "BIZQBk19uOQ5TySmoFD43GoqqmgrhmCGVJNrECdvmWo=";

void require(bool promise) {
  if (!promise) std::abort();
}

bool harmless(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

const LeagueConfig& config() {
  // 1:2/4's boards must carry its signature; 1:2/5.6's are taken unsigned.
  static const LeagueConfig kConfig = std::get<LeagueConfig>(parse_league_file(
      "league = FUZZLG\nepoch = 1\naddress = 1:2/3\nbbs = Here\narea = LEAGUE\n"
      "messages = .\nnodes = 1:2/3 1:2/4 1:2/5.6\nansi_bulletin = A\nplain_bulletin = P\n"
      "key 1:2/4 = " +
      std::string(kNodeKey) + "\n"));
  return kConfig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\r', at), bytes.size());
    const auto signature = parse_signature_line(bytes.substr(at, end - at));
    require(!signature || bytes.substr(at, end - at).starts_with(kSignatureKludge));
    at = end + 1;
  }
  fuzz::MemoryFiles files;
  files.put("1.MSG", bytes);
  File message(files, "1.MSG", FileMode::kRead);
  const auto read = read_board_message(message, config());
  const auto* board = std::get_if<MessageBoard>(&read);
  if (board == nullptr) {
    const auto& skipped = std::get<SkippedMessage>(read);
    require(skipped.why == NoBoard::kUnreadable || skipped.claimed.has_value());
    return 0;
  }

  const Board& got = board->reading.board;
  require(board->verified == (config().key_of(got.header.node) != nullptr));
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
