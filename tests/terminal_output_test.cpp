/*
 * Sends text through the terminal functions and checks its two destinations, the bytes on the
 * caller's line and the cells of the local screen. The first colour of a visit is handled apart
 * from later ones, so tests that are not about it set first_colour_done beforehand to keep the
 * reset and bold codes out of their expected bytes. The closing tests take the CP437 conversions
 * on their own, down to the plain ASCII look-alikes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/cp437.h"
#include "support/terminal_world.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBlanks79(79, ' ');

TEST(Output, FirstColourIsNormalBetweenAResetAndBold) {
  TerminalWorld t;
  t.run([&] { start_time_limit(t.visit); });
  // The status bar's yellow blanks are the first colour operation of the run.
  EXPECT_EQ(t.world.caller_received(), "\x1b[0m\x1b[33;40m" + kBlanks79 + "\x1b[1m" + "\r\n");
  // The status bar has used up the first colour, so this yellow is already the bright one, 14.
  send_coloured(t.visit, TextColour::kYellow, "x");
  EXPECT_EQ(t.visit.console.foreground(), 14);
}

TEST(Output, FirstColourShowsInNormalIntensityLocally) {
  TerminalWorld t;
  send_coloured(t.visit, TextColour::kYellow, "first");
  // 6 is yellow at normal intensity; the bright form is 8 higher, 14.
  EXPECT_EQ(t.screen_cell(1, 1).foreground, 6);
  send_coloured(t.visit, TextColour::kYellow, "second");
  // "first" fills columns 1 to 5, so the second text starts at column 6.
  EXPECT_EQ(t.screen_cell(1, 6).foreground, 14);
  EXPECT_EQ(t.screen_cell(1, 6).text, "s");
}

TEST(Output, LinesInSeveralColoursReachTheCaller) {
  struct Case {
    bool graphics;
    int line_feed;
    std::string expected;
  };
  // Without graphics the colour codes drop out and the text stays. With line_feed 0 a line ends in
  // CR alone, so two line ends give two CRs.
  for (const auto& [graphics, line_feed, expected] :
       {Case{true, 1, "\x1b[31;40mRed\x1b[37;40mWhite\r\n\r\n"}, Case{false, 1, "RedWhite\r\n\r\n"},
        Case{false, 0, "RedWhite\r\r"}}) {
    SCOPED_TRACE(expected);
    TerminalWorld t({.graphics = graphics});
    t.visit.terminal.first_colour_done = true;
    t.visit.caller.line_feed_after_cr = line_feed;
    // An hour is left and its text already counts as shown, so no status bar update mixes with the
    // expected bytes.
    t.visit.terminal.time_deadline = clock_now(t.visit) + 3600;
    t.visit.terminal.last_shown_minutes = minutes_text(t.visit);
    send_coloured(t.visit, TextColour::kRed, "Red");
    send_coloured(t.visit, TextColour::kWhite, "White");
    send_line(t.visit);
    send_line(t.visit);
    EXPECT_EQ(t.world.caller_received(), expected);
  }
}

TEST(Output, ClearScreenClearsTheCallerOnlyWithGraphics) {
  for (bool graphics : {true, false}) {
    TerminalWorld t({.graphics = graphics});
    t.visit.terminal.first_colour_done = true;
    t.run([&] { start_time_limit(t.visit); });
    // Marks where the earlier output ends, so that only the bytes sent by clear_screen are
    // compared.
    const std::size_t before = t.world.caller_received().size();
    clear_screen(t.visit);
    const std::string sent = t.world.caller_received().substr(before);
    // A caller without graphics gets no clear code and no colour, but still the bar's blanks and
    // line end.
    EXPECT_EQ(sent, graphics ? "\x1b[2J\x1b[33;40m" + kBlanks79 + "\r\n" : kBlanks79 + "\r\n");
  }
}

TEST(Output, LocalModeSendsNothingToALine) {
  TerminalWorld t({.remote = false});
  t.world.open_serial("COM1:2400,N,8,1,CS,DS,CD");  // even with a line open
  t.run([&] {
    start_time_limit(t.visit);
    send_coloured(t.visit, TextColour::kGreen, "hello");
    send_line(t.visit);
  });
  EXPECT_EQ(t.world.caller_received(), "");
  EXPECT_EQ(t.screen_row(1), "hello");
}

TEST(Output, CallerBytesNeverActAsControlsOnTheSysopsScreen) {
  TerminalWorld t;
  t.visit.terminal.first_colour_done = true;
  t.visit.terminal.time_deadline = clock_now(t.visit) + 3600;
  t.visit.terminal.last_shown_minutes = minutes_text(t.visit);
  // The literal is split because \x9b followed by 31 would be read as one long hex escape. The
  // length is 7 bytes before the split and 3 after it.
  send_line(t.visit, std::string("\x1b[2J\x01\x07\x9b"
                                 "31m",
                                 10));
  EXPECT_THAT(t.world.console_output(), Not(HasSubstr("\x1b[2J")));
  // Control bytes show as their CP437 glyphs: 1B as an arrow, 01 as a face, 07 as a bullet and 9B
  // as a cent sign.
  EXPECT_EQ(t.screen_row(1), "←[2J☺•¢31m");
}

TEST(Output, Cp437LiteralsConvertAtCompileTime) {
  // A wrong mapping stops the build instead of failing a run. Each of these characters takes three
  // bytes in UTF-8 and one in CP437.
  static_assert(u8"┌─┐│└┘█▀"_cp437 == "\xDA\xC4\xBF\xB3\xC0\xD9\xDB\xDF");
  static_assert(u8"plain"_cp437 == "plain");
  EXPECT_EQ(cp437::glyph_utf8(0xB3), "│");
  EXPECT_EQ(cp437::glyph_ascii(0xC4), '-');
}

TEST(Output, Utf8TakesOneToFourBytesByCodePoint) {
  struct Case {
    char32_t code_point;
    std::string_view bytes;
  };
  for (const auto& [code_point, bytes] :
       {Case{U'A', "A"}, Case{U'\u00E9', "\xC3\xA9"}, Case{U'\u2502', "\xE2\x94\x82"},
        Case{U'\U0001F3B2', "\xF0\x9F\x8E\xB2"}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(code_point));
    // Starting with a letter shows that append_utf8 adds to the string and does not replace it.
    std::string out = "x";
    cp437::append_utf8(out, code_point);
    EXPECT_EQ(out, "x" + std::string(bytes));
  }
}

TEST(Output, AsciiTerminalsGetLookalikesForBoxCharacters) {
  TerminalWorld t({.remote = false, .console = {.utf8 = false}});
  t.visit.console.write(u8"┌─┐ é"_cp437);
  EXPECT_EQ(t.screen_row(1), "+-+ e");
}

}  // namespace
}  // namespace craps::testing
