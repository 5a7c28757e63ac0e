// Code page 437 text: the door's texts stay 8-bit CP437 inside and on the caller's line.
// Sources write them as UTF-8 literals with the _cp437 suffix, converted at compile time,
// so "┌──┐" stays readable in the code; a character CP437 lacks fails the build.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/cp437_table.h"

namespace craps {

namespace cp437 {

// The CP437 byte for a code point, if it has one (controls map to themselves).
constexpr std::optional<unsigned char> from_unicode(char32_t code_point) {
  if (code_point < 0x80) return static_cast<unsigned char>(code_point);
  for (std::size_t byte = 0x80; byte < 256; ++byte) {
    if (kToUnicode[byte] == code_point) return static_cast<unsigned char>(byte);
  }
  return std::nullopt;
}

// Decodes one UTF-8 sequence at text[at]; advances at. Returns U+FFFD for a bad sequence.
constexpr char32_t next_code_point(std::u8string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t code_point = extra == 0 ? lead : lead & (0x3F >> extra);
  for (; extra > 0; --extra) {
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return 0xFFFD;
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return code_point;
}

template <std::size_t N>
struct Utf8Literal {
  char8_t chars[N]{};
  consteval Utf8Literal(const char8_t (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::u8string_view view() const { return {chars, N - 1}; }
};

template <Utf8Literal S>
struct Converted {
  static constexpr std::size_t count() {
    std::size_t n = 0;
    for (std::size_t at = 0; at < S.view().size(); ++n) next_code_point(S.view(), at);
    return n;
  }
  static constexpr auto bytes = [] {
    struct {
      char data[count() + 1]{};
    } out{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < count(); ++i) {
      const auto byte = from_unicode(next_code_point(S.view(), at));
      if (!byte) throw "a character in this text has no code page 437 byte";
      out.data[i] = static_cast<char>(*byte);
    }
    return out;
  }();
};

}  // namespace cp437

template <cp437::Utf8Literal S>
constexpr std::string_view operator""_cp437() {
  return {cp437::Converted<S>::bytes.data, cp437::Converted<S>::count()};
}

namespace cp437 {

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t code_point);

// UTF-8 for one CP437 byte, shown as its PC glyph.
std::string_view glyph_utf8(unsigned char byte);

// What CP437 text's controls (bytes below 32, and 127) become in UTF-8: the PC's glyphs for
// them on a screen or page, which shows them, or themselves on a line, where they act.
enum class Controls { kAsGlyphs, kAsTheyAre };

// CP437 text in UTF-8, appended to `out`: every byte as its PC glyph, but the controls as
// `controls` says.
void to_utf8(std::string_view cp437, std::string& out, Controls controls = Controls::kAsGlyphs);
std::string to_utf8(std::string_view cp437);

// The nearest ASCII look-alike of one CP437 byte, for terminals that are not UTF-8.
char glyph_ascii(unsigned char byte);

// The CP437 byte for a code point typed on a UTF-8 keyboard, if it has one.
std::optional<unsigned char> byte_for(char32_t code_point);

}  // namespace cp437

}  // namespace craps
