/*
 * Turns a message header and its lines into bytes and back. Encoding and decoding use the same
 * offsets and the same kNumbers table, so a field changed there changes for both. The text is read
 * apart from the header, straight from the file: next() builds a line from the buffer and calls
 * fill() when that runs out, the two sharing the buffer, the position in it and the end flag.
 */
#include "league/stored_message.h"

#include <array>
#include <cstdio>

namespace craps {

namespace {

// The text fields lie end to end (36 + 36 + 72 + 20 = 164), and thirteen two-byte numbers bring
// the total to 190.
constexpr std::size_t kFromOffset = 0, kFromSize = 36;
constexpr std::size_t kToOffset = 36, kToSize = 36;
constexpr std::size_t kSubjectOffset = 72, kSubjectSize = 72;
constexpr std::size_t kDateOffset = 144, kDateSize = 20;
constexpr std::size_t kNumbersOffset = 164;  // thirteen 16-bit numbers from here
constexpr std::size_t kReadChunk = 65536;

// The numbers in the order the header holds them.
std::array<std::uint16_t MessageHeader::*, 13> kNumbers = {
    &MessageHeader::times_read, &MessageHeader::dest_node, &MessageHeader::orig_node,
    &MessageHeader::cost,       &MessageHeader::orig_net,  &MessageHeader::dest_net,
    &MessageHeader::dest_zone,  &MessageHeader::orig_zone, &MessageHeader::dest_point,
    &MessageHeader::orig_point, &MessageHeader::reply_to,  &MessageHeader::attribute,
    &MessageHeader::next_reply,
};

// Low byte first: bytes 08 01 give 0x0108. The casts keep a byte above 0x7F from going negative
// and setting the high bits.
std::uint16_t le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

void put_le16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The text cut to leave its field's last byte for the NUL; the rest of the field is NUL.
void put_text(std::string& bytes, std::size_t at, std::size_t size, std::string_view text) {
  text = text.substr(0, std::min(text.size(), size - 1));
  // Replaces as many bytes as it puts in, so the header keeps its length and later fields their
  // offsets.
  bytes.replace(at, text.size(), text);
}

std::string get_text(std::string_view bytes, std::size_t at, std::size_t size) {
  const std::string_view field = bytes.substr(at, size);
  return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

std::string encode_header(const MessageHeader& header) {
  std::string bytes(kMessageHeaderSize, '\0');
  put_text(bytes, kFromOffset, kFromSize, header.from);
  put_text(bytes, kToOffset, kToSize, header.to);
  put_text(bytes, kSubjectOffset, kSubjectSize, header.subject);
  put_text(bytes, kDateOffset, kDateSize, header.date_time);
  for (std::size_t i = 0; i < kNumbers.size(); ++i) {
    put_le16(bytes, kNumbersOffset + 2 * i, header.*kNumbers[i]);
  }
  return bytes;
}

std::optional<MessageHeader> decode_header(std::string_view bytes) {
  // le16 indexes unchecked, so this test comes first. Longer input passes: a whole message decodes
  // by its first 190 bytes.
  if (bytes.size() < kMessageHeaderSize) return std::nullopt;
  MessageHeader header;
  header.from = get_text(bytes, kFromOffset, kFromSize);
  header.to = get_text(bytes, kToOffset, kToSize);
  header.subject = get_text(bytes, kSubjectOffset, kSubjectSize);
  header.date_time = get_text(bytes, kDateOffset, kDateSize);
  for (std::size_t i = 0; i < kNumbers.size(); ++i) {
    header.*kNumbers[i] = le16(bytes, kNumbersOffset + 2 * i);
  }
  return header;
}

std::string encode_message(const MessageHeader& header, const std::vector<std::string>& lines) {
  std::string bytes = encode_header(header);
  for (const std::string& line : lines) bytes += line + '\r';
  bytes += '\0';
  return bytes;
}

std::string message_date_time(const LocalTime& time) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A month outside 1 to 12 becomes Jan rather than an index past the table.
  const int month = time.month >= 1 && time.month <= 12 ? time.month - 1 : 0;
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02d %s %02d  %02d:%02d:%02d", time.day % 100,
                kMonths[static_cast<std::size_t>(month)], time.year % 100, time.hour % 100,
                time.minute % 100, time.second % 100);
  return text.data();
}

// True only when the buffer holds unread bytes. With max_bytes_ at 100000, full reads take 65536
// bytes, then 34464; the call after that settles cut_, so cut() has its answer only once next()
// has returned nullopt.
bool MessageLines::fill() {
  if (ended_) return false;
  const std::uint64_t read = offset_ - kMessageHeaderSize;
  if (read >= max_bytes_) {
    // Whether anything follows decides between a text that ends here and one cut off.
    char probe = 0;
    cut_ = file_.read_at(offset_, std::span<char>(&probe, 1)) == 1 && probe != '\0';
    ended_ = true;
    return false;
  }
  buffer_.assign(static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, max_bytes_ - read)),
                 '\0');
  const std::size_t got = file_.read_at(offset_, buffer_);
  buffer_.resize(got);
  offset_ += got;
  at_ = 0;
  const std::size_t nul = buffer_.find('\0');
  if (nul != std::string::npos) {
    buffer_.resize(nul);
    ended_ = true;
  }
  if (got == 0) ended_ = true;
  return !buffer_.empty();
}

std::optional<std::string> MessageLines::next() {
  std::string line;
  // Tells an empty line, returned as an empty string, from the end of the text.
  bool any = false;
  for (;;) {
    if (at_ == buffer_.size() && !fill()) {
      if (!any) return std::nullopt;
      return line;  // the last line needs no CR
    }
    any = true;
    const std::size_t cr = buffer_.find('\r', at_);
    const std::size_t end = cr == std::string::npos ? buffer_.size() : cr;
    // Copies the runs between LFs, each up to the room left. With max_line_ 5, "abc", LF, "defg"
    // gives "abc", then "de"; the rest is passed over, not kept for the next line.
    for (std::string_view piece(buffer_.data() + at_, end - at_); !piece.empty();) {
      const std::size_t lf = std::min(piece.find('\n'), piece.size());
      line.append(piece.substr(0, std::min(lf, max_line_ - std::min(max_line_, line.size()))));
      piece.remove_prefix(std::min(piece.size(), lf + 1));
    }
    at_ = cr == std::string::npos ? end : cr + 1;
    if (cr != std::string::npos) return line;
  }
}

}  // namespace craps
