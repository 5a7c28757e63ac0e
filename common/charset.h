// The caller's character set on the line. Inside, the door's texts are code page 437; a
// caller whose terminal decodes UTF-8 gets each byte from 128 up as the UTF-8 of its PC
// glyph and types UTF-8 that becomes CP437 again; one whose terminal decodes neither gets
// a plain ASCII look-alike for each such byte. Everything here is pure: bytes in, bytes
// out, with a few bytes of state carried from one read or write to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace craps {

enum class Charset { kCp437, kUtf8, kAscii };

// Each charset's one word, as --charset takes it and the log and --check write it.
inline constexpr std::pair<Charset, std::string_view> kCharsetWords[] = {
    {Charset::kCp437, "cp437"}, {Charset::kUtf8, "utf8"}, {Charset::kAscii, "ascii"}};

constexpr std::string_view charset_word(Charset charset) {
  for (const auto& [each, word] : kCharsetWords) {
    if (each == charset) return word;
  }
  return {};
}

constexpr std::optional<Charset> charset_named(std::string_view word) {
  for (const auto& [each, its_word] : kCharsetWords) {
    if (its_word == word) return each;
  }
  return std::nullopt;
}

// The printable ASCII character that stands in for a CP437 byte from 128 up: box lines as
// - | = +, blocks and shades as # and :, accented letters as their base letter, the rest as
// a fitting sign or '?'. One character for one, so no line of a screen moves.
char ascii_lookalike(unsigned char byte);

// CP437 bytes to what the caller's terminal wants. Bytes below 128 pass as they are, so
// escape sequences and line ends do not change.
class LineEncoder {
 public:
  LineEncoder() = default;
  explicit LineEncoder(Charset charset) : charset_(charset) {}
  Charset charset() const { return charset_; }
  // Appends the encoded bytes to `out`. For UTF-8 and ASCII, a clear screen (ESC [ 2 J) is
  // followed by a cursor home, as a BBS terminal homes on it by itself and a modern one
  // does not; the sequence may be cut across writes.
  void encode(std::string_view cp437, std::string& out);

 private:
  Charset charset_ = Charset::kCp437;
  std::size_t clear_matched_ = 0;  // bytes of ESC [ 2 J seen so far
};

// UTF-8 typed by the caller to CP437: a character CP437 has becomes its byte, one it
// lacks becomes '?', and so does every broken, overlong or cut sequence, one '?' each.
// A sequence may be cut across reads; at most three bytes wait for the rest of one.
class Utf8Decoder {
 public:
  // Appends what `byte` completes to `out`: nothing, one byte, or '?' and the byte.
  void feed(std::uint8_t byte, std::string& out);

 private:
  void finish(std::string& out);
  char32_t code_point_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  int length_ = 0;  // bytes of the sequence in all
};

// Text a host wrote in UTF-8 (a name, a board's name) as the door's CP437, as a UTF-8
// caller's typing is taken: a character CP437 lacks, or a broken sequence, becomes '?'.
std::string cp437_from_utf8(std::string_view utf8);

// What the caller types, to CP437: as it is for a CP437 terminal, decoded for a UTF-8 one,
// and every byte from 128 up as '?' for an ASCII one, which has no such characters.
class LineDecoder {
 public:
  LineDecoder() = default;
  explicit LineDecoder(Charset charset) : charset_(charset) {}
  void feed(std::uint8_t byte, std::string& out);
  // Each byte stands for itself: nothing to decode.
  bool passes_bytes_through() const { return charset_ == Charset::kCp437; }

 private:
  Charset charset_ = Charset::kCp437;
  Utf8Decoder utf8_;
};

// What a terminal answered to ESC [ 6 n: ESC [ row ; column R. One that is report-shaped
// but lacks a number (ESC [ ; R) is not well formed.
struct CursorReport {
  bool well_formed = false;
  int row = 0;
  int column = 0;  // numbers too large to be a screen position read as kHugePosition
  static constexpr int kHugePosition = 99'999;
};

// Takes cursor reports out of the caller's bytes; everything else passes in its order.
// Bytes that may begin a report are held, at most kMaxHeld of them.
class CursorReports {
 public:
  static constexpr std::size_t kMaxHeld = 32;
  // Appends to `keys` the bytes that turn out not to be part of a report; gives the report
  // that `byte` ends, if it ends one.
  std::optional<CursorReport> feed(std::uint8_t byte, std::string& keys);
  // The held bytes are keys after all (nothing more of them arrives).
  void flush(std::string& keys);
  bool holding() const { return !held_.empty(); }

 private:
  std::string held_;
};

}  // namespace craps
