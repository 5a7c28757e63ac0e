/*
 * Turns CP437 bytes into UTF-8 or ASCII and code points into bytes. UTF-8 output goes through a
 * table of 256 ready-made strings, which append_utf8 fills from kToUnicode on first use.
 */
#include "common/cp437.h"

#include <array>

#include "common/charset.h"

namespace craps::cp437 {

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+2500 splits into 2, 0x14 and 0, giving E2 94 80.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

namespace {

const std::array<std::string, 256>& utf8_table() {
  // Built once and kept until the program ends, so the views glyph_utf8 hands out stay valid.
  static const auto table = [] {
    std::array<std::string, 256> out;
    for (std::size_t byte = 0; byte < 256; ++byte) append_utf8(out[byte], kToUnicode[byte]);
    return out;
  }();
  return table;
}

}  // namespace

std::string_view glyph_utf8(unsigned char byte) {
  return utf8_table()[byte];
}

void to_utf8(std::string_view cp437, std::string& out, Controls controls) {
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    // A byte below 0x80 is already complete UTF-8, so it can be copied unchanged.
    if (byte < 0x80 && controls == Controls::kAsTheyAre) {
      out += c;
    } else {
      out += glyph_utf8(byte);
    }
  }
}

std::string to_utf8(std::string_view cp437) {
  std::string out;
  to_utf8(cp437, out);
  return out;
}

char glyph_ascii(unsigned char byte) {
  if (byte >= 32 && byte < 127) return static_cast<char>(byte);
  if (byte >= 128) return ascii_lookalike(byte);
  // Control bytes and 127 still give one character each, so columns keep their places.
  return byte == 0 ? ' ' : '?';
}

std::optional<unsigned char> byte_for(char32_t code_point) {
  // Refused here because from_unicode maps controls to themselves: a typed ESC would otherwise
  // come back as byte 27.
  if (code_point < 0x20 || code_point == 0x7F) return std::nullopt;
  return from_unicode(code_point);
}

}  // namespace craps::cp437
