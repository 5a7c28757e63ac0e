#include "common/charset.h"

#include "common/cp437.h"
#include "common/text.h"

namespace craps {

namespace {

constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr std::string_view kCursorHome = "\x1b[H";

// Bytes 128 to 255, sixteen a row.
constexpr std::string_view kAsciiLookalikes =
    "CueaaaaceeeiiiAA"   // Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"   // É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--%%!<>"   // á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "::#|++++++|+++++"   // ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "++++-++++++++=++"   // └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+++++++++++#####"   // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "aBGnEoutOOOd8oen"   // α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><()/~o..vn2# ";  // ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ no-break space

constexpr bool all_printable(std::string_view text) {
  for (const char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}
static_assert(kAsciiLookalikes.size() == 128 && all_printable(kAsciiLookalikes),
              "every byte from 128 up needs one printable ASCII look-alike");

bool is_digit(std::uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

// A report's number; one of more digits than any screen has columns reads as huge.
int position(std::string_view digits) {
  if (digits.size() > 5) return CursorReport::kHugePosition;
  int value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

CursorReport parse_report(std::string_view parameters) {
  CursorReport report;
  const std::size_t semicolon = parameters.find(';');
  if (semicolon == std::string_view::npos) return report;
  const std::string_view row = parameters.substr(0, semicolon);
  const std::string_view column = parameters.substr(semicolon + 1);
  if (row.empty() || column.empty() || column.find(';') != std::string_view::npos) return report;
  report.well_formed = true;
  report.row = position(row);
  report.column = position(column);
  return report;
}

}  // namespace

char ascii_lookalike(unsigned char byte) {
  return byte < 0x80 ? static_cast<char>(byte) : kAsciiLookalikes[byte - 0x80];
}

namespace {

// Whether `c` ends an ESC [ 2 J, of which `matched` bytes came before it.
bool ends_clear_screen(char c, std::size_t& matched) {
  if (c != kClearScreen[matched]) {
    matched = c == kEscape ? 1 : 0;
    return false;
  }
  if (++matched < kClearScreen.size()) return false;
  matched = 0;
  return true;
}

void encode_run(Charset charset, std::string_view cp437, std::string& out) {
  if (charset == Charset::kUtf8) {
    cp437::to_utf8(cp437, out, cp437::Controls::kAsTheyAre);
    return;
  }
  for (const char c : cp437) out += ascii_lookalike(static_cast<unsigned char>(c));
}

}  // namespace

void LineEncoder::encode(std::string_view cp437, std::string& out) {
  if (charset_ == Charset::kCp437) {
    out += cp437;
    return;
  }
  // The text up to each clear screen that ends in it, then the cursor home.
  std::size_t from = 0;
  for (std::size_t at = 0; at < cp437.size(); ++at) {
    if (!ends_clear_screen(cp437[at], clear_matched_)) continue;
    encode_run(charset_, cp437.substr(from, at + 1 - from), out);
    out += kCursorHome;
    from = at + 1;
  }
  encode_run(charset_, cp437.substr(from), out);
}

void Utf8Decoder::feed(std::uint8_t byte, std::string& out) {
  const bool continuation = (byte & 0xC0) == 0x80;
  if (continuation && needed_ > 0) {
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    if (--needed_ == 0) finish(out);
    return;
  }
  if (needed_ > 0) {
    out += '?';  // a sequence cut short by a byte that cannot continue it
    needed_ = 0;
  }
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else if (continuation || byte >= 0xF8) {
    out += '?';  // no sequence starts with it
  } else {
    length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    needed_ = length_ - 1;
    code_point_ = byte & (0x7F >> length_);
  }
}

void Utf8Decoder::finish(std::string& out) {
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool valid = code_point_ >= kSmallest[length_] && code_point_ <= 0x10FFFF &&
                     !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
  // Only a character from 128 up gets here; none of them is a control in CP437's table.
  const std::optional<unsigned char> cp437 =
      valid ? cp437::from_unicode(code_point_) : std::nullopt;
  out += cp437 ? static_cast<char>(*cp437) : '?';
}

std::string cp437_from_utf8(std::string_view utf8) {
  Utf8Decoder decoder;
  std::string out;
  for (const char c : utf8) decoder.feed(static_cast<std::uint8_t>(c), out);
  decoder.feed('\n', out);  // ends a sequence left open
  out.pop_back();
  return out;
}

void LineDecoder::feed(std::uint8_t byte, std::string& out) {
  switch (charset_) {
    case Charset::kCp437:
      out += static_cast<char>(byte);
      return;
    case Charset::kUtf8:
      utf8_.feed(byte, out);
      return;
    case Charset::kAscii:
      out += byte < 0x80 ? static_cast<char>(byte) : '?';
      return;
  }
}

std::optional<CursorReport> CursorReports::feed(std::uint8_t byte, std::string& keys) {
  if (held_.empty()) {
    if (byte == kEscape) {
      held_ += static_cast<char>(byte);
    } else {
      keys += static_cast<char>(byte);
    }
    return std::nullopt;
  }
  if (held_.size() == 1 ? byte == '[' : (is_digit(byte) || byte == ';')) {
    held_ += static_cast<char>(byte);
    if (held_.size() > kMaxHeld) flush(keys);  // far longer than any report
    return std::nullopt;
  }
  if (byte == 'R' && held_.size() >= 2) {
    const CursorReport report = parse_report(std::string_view(held_).substr(2));
    held_.clear();
    return report;
  }
  flush(keys);
  return feed(byte, keys);  // it may begin a report of its own
}

void CursorReports::flush(std::string& keys) {
  keys += held_;
  held_.clear();
}

}  // namespace craps
