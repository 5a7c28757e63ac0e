/*
 * Checks how bytes from a terminal turn into keys, with every moment given by the tests instead of
 * a clock. A case lists reads and their times; decode() feeds them to one KeyDecoder in order,
 * empties it around each read and asks again a second after the last. Expected keys are written
 * with ch() for characters and ext() for scan codes. The times given to one decoder only go
 * forward, since a lone ESC and an unfinished sequence are settled by how long they have waited.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace craps {
namespace {

using std::chrono::milliseconds;

// Bytes as one read of the keyboard returns them, and when that read happened.
struct Read {
  // A literal converted to a string ends at its first NUL, so the NUL case builds its string by
  // length.
  std::string bytes;
  int at_ms = 0;
};

struct Case {
  const char* name;
  std::vector<Read> reads;
  std::vector<Key> keys;
  bool utf8 = true;
};

// Feeds the reads in order, taking the keys decoded after each, then lets a long quiet
// spell pass so that anything unfinished resolves.
std::vector<Key> decode(KeyDecoder& decoder, const std::vector<Read>& reads) {
  std::vector<Key> keys;
  // An empty result means either that nothing is waiting or that the bytes so far are still
  // undecided; the loop ends on both.
  auto take = [&](int at_ms) {
    while (const auto key = decoder.next(milliseconds(at_ms))) keys.push_back(*key);
  };
  int last = 0;
  for (const Read& read : reads) {
    // Keys are taken before the feed as well, so an ESC whose delay has run out leaves on its own.
    // With ESC at 0 and x at 50 ms the result is ESC, x; fed without this step they could join
    // into Alt-X.
    take(read.at_ms);
    decoder.feed(read.bytes, milliseconds(read.at_ms));
    take(read.at_ms);
    last = read.at_ms;
  }
  take(last + 1000);
  return keys;
}

// Where char is signed, '\x84' is -124; the cast makes it the 132 the key holds.
Key ch(char c) {
  return Key{static_cast<std::uint8_t>(c), 0};
}
// A character of 0 marks an extended key, told apart by its scan code alone.
Key ext(std::uint8_t scan) {
  return Key{0, scan};
}
const Key kEsc{27, 0};

TEST(KeyDecoder, DecodesWhatTerminalsSend) {
  // In the sequences ending in a tilde, the number after the semicolon is the modifier: 1 none, 2
  // Shift, 3 Alt, 5 Ctrl. Some literals are split because a hex escape takes every hex digit after
  // it: "\x1b" joined to "d" would be one escape, not ESC and d.
  const Case cases[] = {
      {"printable ASCII", {{"aZ~ 7"}}, {ch('a'), ch('Z'), ch('~'), ch(' '), ch('7')}},
      {"CR, DEL and BS", {{"\r\x7f\b"}}, {ch('\r'), ch(8), ch(8)}},
      {"control keys pass", {{"\x03\x11\t"}}, {ch(3), ch(0x11), ch('\t')}},
      {"NUL is Ctrl-@", {{std::string(1, '\0')}}, {ext(3)}},
      {"F7", {{"\x1b[18~"}}, {kKeyF7}},
      {"F10", {{"\x1b[21~"}}, {kKeyF10}},
      {"F7 split across reads", {{"\x1b", 0}, {"[1", 5}, {"8~", 10}}, {kKeyF7}},
      {"explicit plain modifier", {{"\x1b[18;1~"}}, {kKeyF7}},
      {"Shift-F7 is not F7", {{"\x1b[18;2~"}}, {ext(0x5A)}},
      {"Ctrl-F10 is not F10", {{"\x1b[21;5~"}}, {ext(0x67)}},
      {"Alt-F10 is not F10", {{"\x1b[21;3~"}}, {ext(0x71)}},
      {"rxvt Shift-F7", {{"\x1b[18$x"}}, {ext(0x5A), ch('x')}},
      {"rxvt Ctrl-F10", {{"\x1b[21^"}}, {ext(0x67)}},
      {"cursor keys, CSI",
       {{"\x1b[A\x1b[B\x1b[C\x1b[D"}},
       {ext(0x48), ext(0x50), ext(0x4D), ext(0x4B)}},
      {"cursor keys, SS3", {{"\x1bOA\x1bOH\x1bOF"}}, {ext(0x48), ext(0x47), ext(0x4F)}},
      {"editing keys",
       {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[1~\x1b[4~"}},
       {ext(0x52), ext(0x53), ext(0x49), ext(0x51), ext(0x47), ext(0x4F)}},
      {"F1..F4 as SS3, F5, F11, F12",
       {{"\x1bOP\x1bOS\x1b[15~\x1b[23~\x1b[24~"}},
       {ext(0x3B), ext(0x3E), ext(0x3F), ext(0x85), ext(0x86)}},
      {"Linux console F1", {{"\x1b[[A"}}, {ext(0x3B)}},
      {"Ctrl-Up", {{"\x1b[1;5A"}}, {ext(0x8D)}},
      {"Shift-Tab", {{"\x1b[Z"}}, {ext(0x0F)}},
      {"Alt-D both cases",
       {{"\x1b"
         "d\x1b"
         "D"}},
       {kKeyAltD, kKeyAltD}},
      {"other Alt letters", {{"\x1bx\x1bQ"}}, {ext(0x2D), ext(0x10)}},
      {"lone ESC", {{"\x1b"}}, {kEsc}},
      {"ESC, then a key after the delay", {{"\x1b", 0}, {"x", 50}}, {kEsc, ch('x')}},
      {"ESC ESC", {{"\x1b\x1b[A"}}, {kEsc, ext(0x48)}},
      {"ESC before a control", {{"\x1b\r"}}, {kEsc, ch('\r')}},
      {"unknown sequences vanish", {{"\x1b[99~\x1b[?1;2c\x1b[27;5;9~q"}}, {ch('q')}},
      {"a control cuts a sequence short", {{"\x1b[1\x03"}}, {ch(3)}},
      {"an unfinished sequence is dropped", {{"\x1b[1", 0}, {"8", 40}}, {ch('8')}},
      {"UTF-8 to CP437", {{"\xc3\xa4\xe2\x94\x80"}}, {ch('\x84'), ch('\xc4')}},
      {"UTF-8 split across reads", {{"\xe2\x94", 0}, {"\x80", 3}}, {ch('\xc4')}},
      {"no CP437 byte: dropped",
       {{"\xe2\x82\xac"
         "a"}},
       {ch('a')}},
      {"a glyph in a control position types nothing", {{"\xe2\x98\xba\xe2\x8c\x82"}}, {}},
      {"broken UTF-8 is dropped",
       {{"\x80\xc3z\xf8\xed\xa0\x80"
         "b"}},
       {ch('z'), ch('b')}},
      {"meta byte is not Alt-D in UTF-8", {{"\xe4"}}, {}},
      {"meta-d and meta-D", {{"\xe4\xc4"}}, {kKeyAltD, kKeyAltD}, false},
      {"other meta letters", {{"\xe1"}}, {ext(0x1E)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder({.utf8 = c.utf8, .f7 = "", .f10 = ""});
    EXPECT_EQ(decode(decoder, c.reads), c.keys);
  }
}

TEST(KeyDecoder, TakesFunctionKeysFromTerminfo) {
  KeyDecoder decoder({.utf8 = true, .f7 = "\x1bOv", .f10 = "\x1b[Y"});
  // The terminal's own sequences come on top of the usual ones: the last F7 is the plain 18~ form.
  EXPECT_EQ(decode(decoder, {{"\x1bOv\x1b[Y\x1b[18~"}}),
            (std::vector<Key>{kKeyF7, kKeyF10, kKeyF7}));
}

TEST(KeyDecoder, GarbageNeverGrowsItNorSwallowsLaterKeys) {
  KeyDecoder decoder({});
  // 65,538 bytes without a final byte, so the sequence stays open however much of it is dropped.
  const std::string endless = "\x1b[" + std::string(1 << 16, '1');
  decoder.feed(endless, milliseconds(0));
  EXPECT_LE(decoder.pending_size(), 32u);
  EXPECT_EQ(decoder.next(milliseconds(1)), std::nullopt);
  // Its final byte ends the garbage; what follows is typed again.
  EXPECT_EQ(decode(decoder, {{"~ok", 2}}), (std::vector<Key>{ch('o'), ch('k')}));
  // Cut off by a pause instead, the digits typed afterwards are keys.
  decoder.feed(endless, milliseconds(3000));
  EXPECT_EQ(decode(decoder, {{"12", 3100}}), (std::vector<Key>{ch('1'), ch('2')}));
}

TEST(KeyDecoder, TellsHowSoonALoneEscapeResolves) {
  KeyDecoder decoder({});
  EXPECT_EQ(decoder.time_to_resolve(milliseconds(0)), std::nullopt);
  decoder.feed("\x1b", milliseconds(100));
  EXPECT_EQ(decoder.time_to_resolve(milliseconds(105)), KeyDecoder::kEscapeDelay - milliseconds(5));
  EXPECT_EQ(decoder.next(milliseconds(105)), std::nullopt);
  // The delay counts as over at exactly its length, not just beyond it.
  EXPECT_EQ(decoder.next(milliseconds(100) + KeyDecoder::kEscapeDelay), kEsc);
  EXPECT_EQ(decoder.time_to_resolve(milliseconds(200)), std::nullopt);
}

}  // namespace
}  // namespace craps
