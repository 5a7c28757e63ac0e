#include "league/export.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/clock.h"
#include "common/command_failure.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/version.h"
#include "game/player_file.h"
#include "league/area.h"
#include "league/stored_message.h"

namespace craps {

namespace {

// A name of this BBS's player file as a board line gives it to other BBSes: in CP437, as
// the local bulletins show it, with only C0 and DEL, which can act, as blanks.
std::string board_name(const std::string& name) {
  return controls_as_blanks(name);
}

// Unique for years: the seconds since 1970 and the seq's last bits, should two exports
// fall in one second.
std::string msgid_serial(const LocalTime& time, std::uint64_t seq) {
  const auto seconds = static_cast<std::uint64_t>(seconds_since_1970(time));
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%08x",
                static_cast<unsigned>((seconds << 4 | (seq & 15)) & 0xFFFFFFFF));
  return text.data();
}

// The Origin line: this BBS's name and address, 79 characters at most; the name gives way.
std::string origin_line(const LeagueConfig& config) {
  const std::string address = " (" + config.address.text() + ")";
  const std::string prefix = " * Origin: ";
  const std::size_t room = 79 - std::min<std::size_t>(79, prefix.size() + address.size());
  return prefix + config.bbs.substr(0, std::min(room, config.bbs.size())) + address;
}

// The message's text: the kludges with the BBS's name, the signatures over the board's
// lines when there is a key (one as older doors verify it, one with the name), the board,
// the tear line and the Origin line.
std::vector<std::string> message_text(const LeagueConfig& config, const Board& board,
                                      const std::string& serial, const SecretKey* key) {
  const std::string name_line = bbs_name_line(config.bbs);
  std::vector<std::string> lines = {"\x01MSGID: " + config.address.text() + " " + serial,
                                    "\x01"
                                    "CHRS: CP437 2",
                                    name_line};
  const std::vector<std::string> board_text = board_lines(board);
  if (key != nullptr) {
    SignedText plain, named;
    named.add_line(board_text.front());
    named.add_line(name_line);
    for (std::size_t i = 0; i < board_text.size(); ++i) {
      plain.add_line(board_text[i]);
      if (i > 0) named.add_line(board_text[i]);
    }
    lines.push_back(signature_line(plain.sign(*key)));
    lines.push_back(signature_line(named.sign(*key), kNamedSignatureKludge));
  }
  lines.insert(lines.end(), board_text.begin(), board_text.end());
  lines.push_back("--- " + name_and_version());
  lines.push_back(origin_line(config));
  return lines;
}

}  // namespace

std::vector<RankedPlayer> own_players(Files& files) {
  std::vector<RankedPlayer> players;
  const auto keep_the_richest = [&players] {
    rank_richest_first(players);
    if (players.size() > kMaxBoardPlayers) players.resize(kMaxBoardPlayers);
  };
  PlayerFileLock lock(files);
  File file = open_player_file_for_reading(files);
  scan_players(file, [&](std::string_view bytes) {
    const PlayerRecord record = PlayerRecord::from_bytes(bytes);
    const std::string name(without_blanks(field_text(record.name)));
    // A board line must name its player, and other BBSes read only number text.
    if (name.empty()) return true;
    const float amount = parse_number(field_text(record.money_text));
    players.push_back(
        {board_name(name), std::string(without_blanks(format_number(amount))), amount});
    // Ranking a part keeps record order among equals, so memory stays bounded.
    if (players.size() >= 2 * kMaxBoardPlayers) keep_the_richest();
    return true;
  });
  keep_the_richest();
  return players;
}

std::string encode_board_message(const LeagueConfig& config, const Board& board,
                                 const LocalTime& now, const SecretKey* key) {
  return encode_message(
      MessageHeader{
          .from = std::string(kProgramName),
          .to = "All",
          .subject = "League " + config.league + " board " + std::to_string(board.header.seq),
          .date_time = message_date_time(now),
          .orig_node = config.address.node,
          .orig_net = config.address.net,
          .orig_zone = config.address.zone,
          .orig_point = config.address.point,
          .attribute = kAttributeLocal,
      },
      message_text(config, board, msgid_serial(now, board.header.seq), key));
}

std::optional<SecretKey> load_secret_key(Files& files, const LeagueConfig& config) {
  const std::string name(kLeagueKeyFile);
  const PublicKey* own = config.key_of(config.address);
  if (!files.exists(kLeagueKeyFile)) {
    if (own == nullptr) return std::nullopt;
    throw CommandFailed{std::string(kLeagueFile) + " gives a key for this BBS (" +
                        config.address.text() + ") but there is no " + name + "; nothing exported"};
  }
  std::string bytes;
  try {
    File file(files, kLeagueKeyFile, FileMode::kRead);
    const std::uint32_t mode = file.permissions();
    if ((mode & 077) != 0) {
      std::array<char, 8> octal{};
      std::snprintf(octal.data(), octal.size(), "%04o", static_cast<unsigned>(mode & 07777));
      throw CommandFailed{name + " may be read by others than its owner (mode " + octal.data() +
                          "); chmod 600 " + name + " and make a new key if others read it; " +
                          "nothing exported"};
    }
    bytes = file.read_span(0, kSecretKeySize + 1);
  } catch (const IoError& error) {
    fail_at("cannot read " + name, error);
  }
  std::optional<SecretKey> key = SecretKey::from_file_bytes(bytes);
  std::fill(bytes.begin(), bytes.end(), '\0');
  if (!key) {
    throw CommandFailed{name + " does not hold a league key (" + std::to_string(kSecretKeySize) +
                        " bytes as --league-keygen writes them); nothing exported"};
  }
  if (own != nullptr && !(key->public_key() == *own)) {
    throw CommandFailed{name + " is not the key " + std::string(kLeagueFile) + " gives for " +
                        config.address.text() + "; nothing exported"};
  }
  return key;
}

PublicKey write_new_key(Platform& platform) {
  Files& files = platform.files();
  const std::string name(kLeagueKeyFile);
  const std::string refused = name + " exists already; a second key would leave every member's " +
                              "key line for this BBS wrong. Nothing written";
  if (files.exists(kLeagueKeyFile)) throw CommandFailed{refused};
  std::array<unsigned char, kKeySeedSize> seed{};
  bool created = false;
  try {
    platform.secret_random(seed);
    const SecretKey key = SecretKey::from_seed(seed);
    std::fill(seed.begin(), seed.end(), 0);
    const std::span<const unsigned char> secret = key.bytes();
    {
      File file(files, kLeagueKeyFile, FileMode::kCreatePrivate);
      created = true;
      file.write_at(0,
                    std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
      file.sync();
    }
    // The key is told only once it is sure to outlast a power cut.
    files.sync_folder(kLeagueKeyFile);
    return key.public_key();
  } catch (const IoError& error) {
    std::fill(seed.begin(), seed.end(), 0);
    if (error.error_number == EEXIST && !created) throw CommandFailed{refused};
    // A key cut short would only sign boards that every member drops.
    if (created) {
      try {
        files.remove(kLeagueKeyFile);
      } catch (const IoError&) {
      }
    }
    fail_at("cannot write " + name, error);
  }
}

}  // namespace craps
