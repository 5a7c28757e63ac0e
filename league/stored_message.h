// The stored message of a *.msg message base (FTS-0001): a 190-byte header of fixed fields,
// then the text, lines ended by CR, up to a NUL. Read and written field by field at fixed
// offsets, little-endian, so a short or hostile file is a checked case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace craps {

inline constexpr std::size_t kMessageHeaderSize = 190;
inline constexpr std::uint16_t kAttributeSent = 0x0008;
inline constexpr std::uint16_t kAttributeLocal = 0x0100;
inline constexpr char kKludgeMark = 1;  // starts a control line of the text

struct MessageHeader {
  std::string from, to, subject;  // at most 35, 35 and 71 bytes are kept
  std::string date_time;          // DD Mon YY  HH:MM:SS
  std::uint16_t times_read = 0, dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0,
                dest_zone = 0, orig_zone = 0, dest_point = 0, orig_point = 0, reply_to = 0,
                attribute = 0, next_reply = 0;
  friend bool operator==(const MessageHeader&, const MessageHeader&) = default;
};

// The header's 190 bytes; a text too long for its field is cut to leave room for the NUL.
std::string encode_header(const MessageHeader& header);
// nullopt for fewer than 190 bytes. A text field without a NUL is taken whole.
std::optional<MessageHeader> decode_header(std::string_view bytes);

// A whole message: the header, then each line and a CR, then the NUL.
std::string encode_message(const MessageHeader& header, const std::vector<std::string>& lines);

// The header's date and time field for a moment.
std::string message_date_time(const LocalTime& time);

// Reads a message's text front to back a line at a time without holding it whole: CR ends
// a line, a LF is dropped (some tossers write CR LF), the first NUL or the file's end
// ends the text. A line past max_line bytes keeps its first max_line; reading stops after
// max_bytes of text.
class MessageLines {
 public:
  MessageLines(File& file, std::size_t max_line, std::uint64_t max_bytes)
      : file_(file), max_line_(max_line), max_bytes_(max_bytes) {}
  std::optional<std::string> next();
  // The text went on past max_bytes.
  bool cut() const { return cut_; }

 private:
  bool fill();
  File& file_;
  std::size_t max_line_;
  std::uint64_t max_bytes_;
  std::uint64_t offset_ = kMessageHeaderSize;
  std::string buffer_;
  std::size_t at_ = 0;
  bool ended_ = false, cut_ = false;
};

}  // namespace craps
