// The league's echomail area as the door sees it: a folder of stored messages named N.msg,
// this BBS's boards written into it as new numbers, and each message read as a board that
// trusts nothing in it. LEAGUE.SEQ counts this BBS's boards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "league/board.h"
#include "league/league_file.h"
#include "platform/files.h"

namespace craps {

inline constexpr std::string_view kLeagueSeqFile = "LEAGUE.SEQ";

// A league command's failure, with the step it stopped at for the sysop.
[[noreturn]] void fail_at(const std::string& step, const IoError& error);

// The path of a file of the folder.
std::string in_folder(std::string_view folder, std::string_view name);

// The area's messages in number order, without 1.msg: the tosser keeps its mark there.
std::vector<std::pair<std::uint64_t, std::string>> area_messages(Files& files,
                                                                 std::string_view folder);

// Writes the message as the area's next number, never over another message and never as
// 1.msg; a tosser writing at the same moment takes the number first and this one moves on.
// Gives the message's file name.
std::string write_new_message(Files& files, std::string_view folder, const std::string& bytes);

// The next seq, counted on in LEAGUE.SEQ before the message is written: a failed write
// then only skips a number, and no two boards of this BBS ever share one.
std::uint64_t next_seq(Files& files);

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
  // The name the league bulletin shows for its players: for a member with a key, the name
  // its signature covers, else its address; for one without, the name the board gives.
  std::string bbs;
  std::string file;          // the message's file name
  bool verified = false;     // signed by its member's key; false for a member without one
  bool name_signed = false;  // and the BBS's name with it (an older door's board has not)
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

}  // namespace craps
