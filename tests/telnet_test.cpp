/*
 * Feeds raw byte strings to TelnetSession and compares what comes out: the decoded keys, the
 * answers owed to the far side and the option state. The table of byte shapes runs through a fresh
 * session for each feed, first in one read and then in smaller pieces, so a half-read command or a
 * pending CR has to survive from one receive call to the next. Further tests cover the opening
 * offer, two sessions wired to each other, a sub-negotiation without an end, and encoding checked
 * by decoding it again.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace craps {
namespace {

using namespace telnet;

// Takes ints because values such as 255 do not fit a signed char in a braced list. Appending one
// at a time also keeps zero bytes, which would end a plain C string.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

struct Decoded {
  std::string data, answers;
};

// A session that has made its opening offer, fed `input` in pieces cut at the given points.
Decoded feed(std::string_view input, std::size_t piece = 0) {
  TelnetSession session;
  (void)session.opening();
  Decoded out;
  // A piece of 0 means one uncut read: the step is larger than the input, so the loop runs once.
  if (piece == 0) piece = input.size() + 1;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    // The session adds to both strings, so they build up over the reads. With 4 bytes and a piece
    // of 3 the reads are 3 bytes and 1, as substr stops at the end.
    session.receive(input.substr(at, piece), out.data, out.answers);
  }
  return out;
}

struct Case {
  std::string_view shape;
  std::string input, data, answers;
};

const std::vector<Case>& shapes() {
  // Answers are due only when a request changes something or is refused for the first time. Three
  // DO 5 in a row bring a single WONT 5. Echo was already offered in the opening, so DO 1 is
  // silent, the first DONT 1 brings WONT 1 and the second brings nothing.
  static const std::vector<Case> cases = {
      {"plain keys", "Y\r", "Y\r", ""},
      {"CR LF folds to CR", "100\r\nP\r\n", "100\rP\r", ""},
      {"CR NUL folds to CR", bytes({'1', 13, 0, 'Q', 13, 0}), "1\rQ\r", ""},
      {"LF or NUL not after CR stay", bytes({10, 'a', 0}), bytes({10, 'a', 0}), ""},
      {"CR CR LF", "\r\r\n", "\r\r", ""},
      {"IAC IAC is one 0xFF", bytes({'a', 255, 255, 'b'}), bytes({'a', 255, 'b'}), ""},
      {"IAC IAC after CR is kept", bytes({13, 255, 255}), bytes({13, 255}), ""},
      {"a command between CR and LF", bytes({13, 255, 241, 10, 'x'}), "\rx", ""},
      {"two-byte commands vanish", bytes({'a', 255, 241, 'b', 255, 249, 255, 246, 'c'}), "abc", ""},
      {"confirmations of the offer get no answer",
       bytes({255, kDo, kEcho, 255, kDo, kBinary, 255, kWill, kBinary, 255, kDo, 3, 'Y'}), "Y", ""},
      {"a request the door refuses", bytes({255, kDo, 24, 'a', 255, kWill, 31, 'b'}), "ab",
       bytes({255, kWont, 24, 255, kDont, 31})},
      {"the same refused request again and again", bytes({255, kDo, 5, 255, kDo, 5, 255, kDo, 5}),
       "", bytes({255, kWont, 5})},
      {"the far side may suppress go-ahead", bytes({255, kWill, 3}), "", bytes({255, kDo, 3})},
      {"the far side turns echo off", bytes({255, kDo, 1, 255, kDont, 1, 255, kDont, 1}), "",
       bytes({255, kWont, 1})},
      {"a refused offer is not argued", bytes({255, kDont, kEcho, 255, kWont, kBinary}), "", ""},
      {"a sub-negotiation vanishes", bytes({'a', 255, kSb, 31, 0, 80, 0, 24, 255, kSe, 'b'}), "ab",
       ""},
      {"0xFF doubled inside a sub-negotiation",
       bytes({255, kSb, 31, 255, 255, 255, 255, 255, kSe, 'z'}), "z", ""},
      {"a sub-negotiation cut short by a command", bytes({255, kSb, 24, 1, 255, kWill, 3, 'k'}),
       "k", bytes({255, kDo, 3})},
      {"stray SE", bytes({255, kSe, 'q'}), "q", ""},
      {"IAC as the last byte", bytes({'a', 255}), "a", ""},
      {"an option cut off", bytes({'a', 255, kDo}), "a", ""},
  };
  return cases;
}

TEST(Telnet, DecodesEveryShapeAlikeWhereverTheReadsAreCut) {
  for (const Case& c : shapes()) {
    SCOPED_TRACE(c.shape);
    const Decoded whole = feed(c.input);
    EXPECT_EQ(whole.data, c.data);
    EXPECT_EQ(whole.answers, c.answers);
    // A piece of n bytes puts its first cut right after byte n, so the loop reaches every boundary
    // inside the input. The uncut read above covers the full length.
    for (std::size_t piece = 1; piece < c.input.size(); ++piece) {
      SCOPED_TRACE(piece);
      const Decoded cut = feed(c.input, piece);
      EXPECT_EQ(cut.data, c.data);
      EXPECT_EQ(cut.answers, c.answers);
    }
  }
}

TEST(Telnet, OffersBinaryBothWaysEchoAndNoGoAheadOnce) {
  TelnetSession session;
  EXPECT_EQ(session.opening(), bytes({255, kWill, 0, 255, kWill, 1, 255, kWill, 3, 255, kDo, 0}));
  // The offer goes out once per session; a repeat could set off another round of answers.
  EXPECT_EQ(session.opening(), "");

  std::string data, answers;
  // These four replies match the four offers one for one. They switch the options on but must not
  // be answered, since a confirmation that is itself confirmed could go back and forth without
  // end.
  session.receive(bytes({255, kDo, 0, 255, kDo, 1, 255, kDo, 3, 255, kWill, 0}), data, answers);
  EXPECT_TRUE(session.we_do(kBinary));
  EXPECT_TRUE(session.we_do(kEcho));
  EXPECT_TRUE(session.we_do(kSuppressGoAhead));
  EXPECT_TRUE(session.they_do(kBinary));
  EXPECT_EQ(answers, "");

  // Options the far side settled before the offer are not offered again.
  TelnetSession early;
  // DO ECHO arrives before the offer and settles echo, so WILL 1 is missing from the opening
  // below.
  early.receive(bytes({255, kDo, kEcho}), data, answers);
  EXPECT_EQ(early.opening(), bytes({255, kWill, 0, 255, kWill, 3, 255, kDo, 0}));
}

TEST(Telnet, TwoSessionsFallSilentAfterTheirOffers) {
  TelnetSession a, b;
  std::string to_b = a.opening(), to_a = b.opening();
  int rounds = 0;
  while (!to_a.empty() || !to_b.empty()) {
    // Sessions that answer confirmations would never empty both strings. The bound turns that
    // endless loop into a failure after four full rounds.
    ASSERT_LT(++rounds, 5) << "the sessions keep negotiating";
    std::string data, from_a, from_b;
    a.receive(to_a, data, from_a);
    b.receive(to_b, data, from_b);
    EXPECT_EQ(data, "");
    // Both sides have read their input by now, so this round's answers become the next round's
    // input, crossed over.
    to_a = std::move(from_b);
    to_b = std::move(from_a);
  }
  EXPECT_TRUE(a.we_do(kBinary) && a.they_do(kBinary));
  EXPECT_FALSE(a.we_do(kEcho));  // neither lets the other echo
}

TEST(Telnet, ASubNegotiationThatNeverEndsGivesTheKeysBack) {
  TelnetSession session;
  std::string data, answers;
  session.receive(bytes({255, kSb, 24}), data, answers);
  // Each filler is exactly as long as the limit. The size expected below therefore means that one
  // filler's worth is lost, and the other 999 and the two keys arrive.
  const std::string filler(kMaxSubnegotiation, 'x');
  for (int i = 0; i < 1000; ++i) session.receive(filler, data, answers);
  session.receive("Y\r", data, answers);
  // The option byte and what follows it up to the limit are the dropped sub-negotiation.
  EXPECT_EQ(data.size(), filler.size() * 1000 - kMaxSubnegotiation + 2);
  EXPECT_EQ(data.substr(data.size() - 2), "Y\r");
  EXPECT_EQ(answers, "");
}

TEST(Telnet, EncodingDoublesOnly0xFF) {
  // Eight bytes become eleven, as each of the three 255s is doubled. CR, LF and 250, which is a
  // command code only after a 255, pass through unchanged.
  EXPECT_EQ(TelnetSession::encode(bytes({'a', 255, 0, 13, 10, 250, 255, 255})),
            bytes({'a', 255, 255, 0, 13, 10, 250, 255, 255, 255, 255}));
  EXPECT_EQ(TelnetSession::encode(""), "");
  // What goes out encoded comes back as it was.
  std::string all;
  // Ascending order matters for the round trip: 13 is followed by 14, not by LF or NUL, so the
  // decoder has nothing to fold. An encoded CR LF would come back as CR alone.
  for (int v = 0; v < 256; ++v) all += static_cast<char>(v);
  const Decoded back = feed(TelnetSession::encode(all));
  EXPECT_EQ(back.data, all);
}

}  // namespace
}  // namespace craps
