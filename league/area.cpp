#include "league/area.h"

#include <algorithm>

#include "common/command_failure.h"
#include "common/text.h"
#include "league/stored_message.h"

namespace craps {

namespace {

constexpr std::size_t kMaxMessageLine = 1024;
// A board of kMaxBoardPlayers lines is a small fraction of this; a message past it is junk.
constexpr std::uint64_t kMaxMessageText = 64ull << 20;
constexpr int kNameAttempts = 1000;
constexpr std::string_view kMsgIdKludge = "\x01MSGID: ";

// The number of a message file's name, N.msg in any letter case.
std::optional<std::uint64_t> message_number(std::string_view name) {
  if (name.size() < 5 || upper_case(name.substr(name.size() - 4)) != ".MSG") return std::nullopt;
  const std::string_view digits = name.substr(0, name.size() - 4);
  if (!all_digits(digits) || digits.size() > 9) return std::nullopt;
  return std::stoull(std::string(digits));
}

// What the tosser's kludge lines, which come first, say of a message: the MSGID names the
// BBS the board came from, and the sender's signatures and its name stand among them.
struct Kludges {
  std::optional<FtnAddress> sender;
  std::optional<std::string> signature;  // the first signature line
  int signatures = 0;
  std::optional<std::string> named_signature;  // the first over the board with its name
  int named_signatures = 0;
  std::optional<std::string> name_line;  // the first BBS name line
  int name_lines = 0;
};

// Counts a kludge of which a message may hold one, keeping the first.
bool take_once(std::string_view line, std::string_view kludge, std::optional<std::string>& first,
               int& count) {
  if (!line.starts_with(kludge)) return false;
  if (++count == 1) first = std::string(line);
  return true;
}

// Why a board of the message is not taken.
struct Refusal {
  NoBoard why;
  std::string detail = {};
};

// The first stage: the kludges, up to the text's first other line, which it gives.
std::optional<std::string> read_kludges(MessageLines& lines, Kludges& kludges) {
  std::optional<std::string> line;
  while ((line = lines.next()) && (line->starts_with(kKludgeMark) || line->starts_with("AREA:"))) {
    if (take_once(*line, kNamedSignatureKludge.substr(0, kNamedSignatureKludge.size() - 1),
                  kludges.named_signature, kludges.named_signatures) ||
        take_once(*line, kSignatureKludge.substr(0, kSignatureKludge.size() - 1), kludges.signature,
                  kludges.signatures) ||
        take_once(*line, kBbsNameKludge.substr(0, kBbsNameKludge.size() - 1), kludges.name_line,
                  kludges.name_lines)) {
      continue;
    }
    if (!line->starts_with(kMsgIdKludge)) continue;
    std::string_view id = std::string_view(*line).substr(kMsgIdKludge.size());
    id = id.substr(0, id.find(' '));
    kludges.sender = parse_ftn_address(id.substr(0, id.find('@')));
  }
  return line;
}

// The second stage: whether the header claims a board of this league from one of its
// nodes, sent by that node.
std::optional<Refusal> refused_claim(const BoardHeader& header, const Kludges& kludges,
                                     const LeagueConfig& config) {
  if (header.league != config.league || header.epoch != config.epoch) {
    return Refusal{NoBoard::kOtherLeague};
  }
  if (!kludges.sender) return Refusal{NoBoard::kForged, "it has no MSGID naming its sender"};
  if (!(*kludges.sender == header.node)) {
    return Refusal{NoBoard::kForged, "its MSGID names " + kludges.sender->text()};
  }
  if (std::find(config.nodes.begin(), config.nodes.end(), header.node) == config.nodes.end()) {
    return Refusal{NoBoard::kNotInLeague};
  }
  return std::nullopt;
}

// One signature of a member with a key over its text; `what` names it for the sysop.
std::optional<Refusal> refused_signature(const std::string& line, std::string_view kludge,
                                         SignedText& signed_text, const PublicKey& key,
                                         const FtnAddress& member, const std::string& what) {
  const std::optional<Signature> signature = parse_signature_line(line, kludge);
  if (!signature) return Refusal{NoBoard::kForged, what + " line is not base64 of 64 bytes"};
  if (!signed_text.verify(*signature, key)) {
    return Refusal{NoBoard::kForged, what + " is not " + member.text() + "'s"};
  }
  return std::nullopt;
}

// The third stage, for a member with a key: each signature the board carries verifies, one
// at least. A board of an older door has only the one without the name.
std::optional<Refusal> refused_signatures(const Kludges& kludges, SignedText& plain,
                                          SignedText& named, const PublicKey& key,
                                          const FtnAddress& member) {
  if (kludges.signatures == 0 && kludges.named_signatures == 0) {
    return Refusal{NoBoard::kForged, "it is not signed"};
  }
  if (kludges.signatures > 1) return Refusal{NoBoard::kForged, "it has two signature lines"};
  if (kludges.named_signatures > 1) {
    return Refusal{NoBoard::kForged, "it has two signature lines with the BBS name"};
  }
  if (kludges.named_signatures == 1 && kludges.name_lines != 1) {
    return Refusal{NoBoard::kForged, kludges.name_lines == 0
                                         ? "its name's signature has no BBS name line"
                                         : "it has two BBS name lines"};
  }
  if (kludges.signatures == 1) {
    if (auto refused = refused_signature(*kludges.signature, kSignatureKludge, plain, key, member,
                                         "its signature")) {
      return refused;
    }
  }
  if (kludges.named_signatures == 1) {
    return refused_signature(*kludges.named_signature, kNamedSignatureKludge, named, key, member,
                             "its signature with the BBS name");
  }
  return std::nullopt;
}

// The third stage: the players after the header line, read whole, and the signatures of a
// member with a key: one over the header and the players, and one with the BBS name line
// after the header.
std::optional<Refusal> read_players(MessageLines& lines, const std::string& header_line,
                                    const BoardHeader& header, const Kludges& kludges,
                                    const PublicKey* key, BoardReading& reading) {
  SignedText plain, named;
  plain.add_line(header_line);
  named.add_line(header_line);
  if (kludges.name_line) named.add_line(*kludges.name_line);
  BoardReader reader(header, key != nullptr ? std::vector<SignedText*>{&plain, &named}
                                            : std::vector<SignedText*>{});
  std::optional<std::string> line;
  while ((line = lines.next()) && reader.take(*line)) {
  }
  reading = std::move(reader.reading());
  if (!reading.whole || lines.cut()) return Refusal{NoBoard::kBroken};
  if (key == nullptr) return std::nullopt;
  return refused_signatures(kludges, plain, named, *key, header.node);
}

}  // namespace

[[noreturn]] void fail_at(const std::string& step, const IoError& error) {
  throw CommandFailed{step + ": " + io_error_text(error.error_number)};
}

std::string in_folder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + std::string(name);
}

std::vector<std::pair<std::uint64_t, std::string>> area_messages(Files& files,
                                                                 std::string_view folder) {
  std::vector<std::pair<std::uint64_t, std::string>> messages;
  for (std::string& name : files.list(folder)) {
    const auto number = message_number(name);
    if (number && *number > 1) messages.emplace_back(*number, std::move(name));
  }
  std::sort(messages.begin(), messages.end());
  return messages;
}

std::string write_new_message(Files& files, std::string_view folder, const std::string& bytes) {
  std::uint64_t number = 2;
  const auto messages = area_messages(files, folder);
  if (!messages.empty()) number = std::max<std::uint64_t>(number, messages.back().first + 1);
  for (int attempt = 0;; ++attempt, ++number) {
    const std::string name = std::to_string(number) + ".msg";
    const std::string path = in_folder(folder, name);
    std::optional<File> file;
    try {
      file.emplace(files, path, FileMode::kCreateNew);
    } catch (const IoError& error) {
      if (error.error_number != EEXIST || attempt == kNameAttempts) throw;
      continue;
    }
    try {
      file->write_at(0, bytes);
      file->sync();
      files.sync_folder(path);
    } catch (const IoError&) {
      // A tosser must never send half a board on.
      file.reset();
      try {
        files.remove(path);
      } catch (const IoError&) {
      }
      throw;
    }
    return name;
  }
}

std::uint64_t next_seq(Files& files) {
  std::uint64_t last = 0;
  if (files.exists(kLeagueSeqFile)) {
    File file(files, kLeagueSeqFile, FileMode::kReadReplaced);
    const std::string text = file.read_span(0, 32);
    const std::string_view digits = without_blanks(
        std::string_view(text).substr(0, std::min(text.size(), text.find_first_of("\r\n"))));
    if (!all_digits(digits) || digits.size() > 18) {
      throw CommandFailed{std::string(kLeagueSeqFile) + " does not hold a number"};
    }
    last = std::stoull(std::string(digits));
  }
  ReplacedFile file(files, kLeagueSeqFile, ".new");
  file.append(std::to_string(last + 1) + "\r\n");
  file.commit();
  return last + 1;
}

std::variant<MessageBoard, SkippedMessage> read_board_message(File& message,
                                                              const LeagueConfig& config) {
  if (!decode_header(message.read_span(0, kMessageHeaderSize))) return SkippedMessage{};
  MessageLines lines(message, kMaxMessageLine, kMaxMessageText);
  Kludges kludges;
  const std::optional<std::string> header_line = read_kludges(lines, kludges);
  if (!header_line) return SkippedMessage{};
  const std::optional<BoardHeader> header = parse_board_header(*header_line);
  if (!header) return SkippedMessage{};
  const PublicKey* key = config.key_of(header->node);
  MessageBoard board{{}, "", "", key != nullptr};
  std::optional<Refusal> refused = refused_claim(*header, kludges, config);
  if (!refused) refused = read_players(lines, *header_line, *header, kludges, key, board.reading);
  if (refused) return SkippedMessage{refused->why, header, std::move(refused->detail)};
  if (header->node == config.address) return SkippedMessage{NoBoard::kOwn, header, ""};
  // The name the board gives: its name line, or an older door's Origin line.
  std::string name = board.reading.origin;
  if (kludges.name_lines == 1) name = parse_bbs_name_line(*kludges.name_line).value_or("");
  // A member with a key is shown by a name only its signature vouches for; without it, by
  // its address, never by a name anyone on the way could have changed.
  board.name_signed = key != nullptr && kludges.named_signatures == 1;
  if (key != nullptr && !board.name_signed) name.clear();
  board.bbs = name.empty() ? header->node.text() : name;
  return board;
}

}  // namespace craps
