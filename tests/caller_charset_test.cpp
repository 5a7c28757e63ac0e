// The caller's character set: code page 437 glyphs as UTF-8 and UTF-8 typed back, the
// probe that finds out which one a terminal wants, and the defaults on each kind of line.
#include "door/caller_charset.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "common/clock.h"
#include "common/cp437.h"
#include "door/start.h"
#include "game/scoreboard.h"
#include "support/door_files.h"
#include "support/terminal_world.h"
#include "support/visit_texts.h"

namespace craps::testing {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A u8 literal is made of char8_t, which does not convert to std::string; the bytes are copied
// unchanged into a string that can be compared with what was sent.
std::string utf8(std::u8string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// Counts matches that do not overlap, going on after the end of each one. The part must not be
// empty: the search would then find the same place forever.
int occurrences(std::string_view text, std::string_view part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// Every byte from 128 up belongs to a well-formed UTF-8 sequence of a CP437 character.
bool well_formed_utf8(std::string_view bytes) {
  // The decoder puts a question mark for a broken sequence and for a character CP437 lacks, so the
  // text passes when decoding adds none to those already in it. A real question mark counts on
  // both sides and does no harm.
  std::string decoded;
  Utf8Decoder decoder;
  for (const char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), decoded);
  // A sequence still open at the end is reported only when another byte cuts it: a lone E2 gives
  // nothing by itself, but the full stop after it brings out the question mark.
  decoder.feed('.', decoded);
  return std::count(decoded.begin(), decoded.end(), '?') ==
         std::count(bytes.begin(), bytes.end(), '?');
}

// A piece of the title's rule, as the door holds it.
constexpr std::string_view kRule = u8"────────"_cp437;

// Boxes of each line style, with letters, blocks and signs between.
constexpr std::string_view kBoxTop = u8"┌──┬──┐ ╔══╦══╗ ░▒▓█"_cp437;
constexpr std::string_view kBoxMiddle = u8"│é │ß │ ║ü ║½ ║ ▀▄▌▐"_cp437;
constexpr std::string_view kBoxRule = u8"├──┼──┤ ╠══╬══╣ ■±≥÷"_cp437;
constexpr std::string_view kBoxBottom = u8"└──┴──┘ ╚══╩══╝ ╒╕╘╛"_cp437;

// The CR puts the letters at column 1, so the column in the report tells how wide they came out.
// Two characters leave the cursor at column 3, while a terminal that shows their six bytes one by
// one leaves it at 7.
const std::string kProbe = "\r"s + std::string(kProbeText) + "\x1b[6n";

// The fraction is added so that spans below a second, such as the 0.1 and 0.99 limits further
// down, can be measured.
double seconds_now(FakePlatform& world) {
  const LocalTime now = world.now();
  return deadline_clock(now) + now.fraction;
}

// The three charsets get the same calls, so the expected bytes differ only in the text and in the
// clear. ESC [ 2 J homes the cursor under ANSI.SYS but leaves it where it is on a modern terminal,
// hence the added ESC [ H for the UTF-8 and ASCII callers.
TEST(CallerCharset, TheOutputLayerSendsGlyphsAsUtf8AndEverythingBelow128AsItIs) {
  struct Case {
    Charset charset;
    std::string text, clear;
  };
  const std::string_view cp437 = u8"┌─┐ ░▒▓ é ß ▄ ≡ ²"_cp437;
  std::vector<std::string> consoles;
  for (const auto& [charset, text, clear] :
       {Case{Charset::kCp437, std::string(cp437), "\x1b[2J"},
        Case{Charset::kUtf8, utf8(u8"┌─┐ ░▒▓ é ß ▄ ≡ ²"), "\x1b[2J\x1b[H"},
        Case{Charset::kAscii, "+-+ ::# e B # = 2", "\x1b[2J\x1b[H"}}) {
    SCOPED_TRACE(static_cast<int>(charset));
    TerminalWorld t;
    t.visit.terminal.line.use(charset);
    t.visit.terminal.first_colour_done = true;
    send_coloured(t.visit, TextColour::kYellow, cp437);
    send_line(t.visit);
    // Rubbing out and the bell are controls below 128 and must pass through all three encoders
    // untouched.
    send_to_caller(t.visit, "\b \b\a");
    clear_screen(t.visit);
    // The match runs on past the clear to the colour, which has to be sent again after it.
    EXPECT_THAT(t.world.caller_received(),
                StartsWith("\x1b[33;40m" + text + "\r\n\b \b\a" + clear + "\x1b[33;40m"));
    consoles.push_back(t.world.console_output());
  }
  EXPECT_EQ(consoles[0], consoles[1]) << "the sysop's console is the same for either caller";
}

// A full round trip: the bytes go out as UTF-8, the caller types back what they got, and the
// prompt must return the original 128 bytes.
TEST(CallerCharset, EveryByteFrom128UpGoesOutAsItsGlyphAndComesBackAsItself) {
  // With graphics off no colour sequence gets in, so what was sent is just the text and its line
  // end and can be typed back.
  TerminalWorld t({.graphics = false});
  t.visit.terminal.line.use(Charset::kUtf8);
  std::string high;
  for (int byte = 128; byte < 256; ++byte) high += static_cast<char>(byte);
  send_line(t.visit, high);
  const std::string sent = t.world.caller_received();
  ASSERT_TRUE(well_formed_utf8(sent));
  // The caller's UTF-8 screen shows what the sysop's screen shows.
  Screen caller(25, 80);
  caller.feed(sent);
  // The 128 characters wrap at column 80, leaving 80 on the first row and 48 on the second; both
  // are compared.
  EXPECT_EQ(caller.row(1), t.screen_row(1));
  EXPECT_EQ(caller.row(2), t.screen_row(2));

  // The two bytes cut off are the CR LF of send_line, and the lone CR stands for ENTER. The
  // prompt's echo ends in CR LF again, so the caller has received the same string twice.
  t.world.caller_sends(sent.substr(0, sent.size() - 2) + "\r");
  std::string answer;
  // In these tests run gives -1 when its work returns, and 0 when a hang-up ends the door.
  EXPECT_EQ(t.run([&] { answer = read_line(t.visit); }), -1);
  EXPECT_EQ(answer, high);
  EXPECT_EQ(t.world.caller_received(), sent + sent);  // the echo, character for character
}

TEST(CallerCharset, AnAsciiCallerGetsOnePrintableCharacterForEachByteAndTypesQuestionMarks) {
  // One printable character for each byte keeps columns lined up; 127 is left out because DEL
  // prints nothing.
  for (int byte = 128; byte < 256; ++byte) {
    const char c = ascii_lookalike(static_cast<unsigned char>(byte));
    EXPECT_TRUE(c >= 32 && c < 127) << byte;
  }
  TerminalWorld t({.graphics = false});
  t.visit.terminal.line.use(Charset::kAscii);
  // A box of each line style, and every byte from 128 up on one row.
  std::string high;
  for (int byte = 128; byte < 256; ++byte) high += static_cast<char>(byte);
  const std::vector<std::string> rows = {std::string(kBoxTop), std::string(kBoxMiddle),
                                         std::string(kBoxRule), std::string(kBoxBottom), high};
  for (const std::string& row : rows) send_line(t.visit, row);
  const std::string sent = t.world.caller_received();
  // Where char is signed, a byte from 128 up is negative, so this refuses those along with NUL.
  EXPECT_TRUE(std::all_of(sent.begin(), sent.end(), [](char c) { return c > 0; }));
  EXPECT_THAT(sent, HasSubstr("+--+--+ +==+==+ ::##\r\n|e |B | |u |% | ####\r\n"));
  Screen caller(25, 80);
  caller.feed(sent);
  for (int row = 1; row <= static_cast<int>(rows.size()); ++row) {
    SCOPED_TRACE(row);
    const std::string shown = caller.row(row);
    // A row as long as its source shows that no glyph became two characters or none. The last
    // source row has 128 bytes and wraps, so its first screen row is full at 80.
    EXPECT_EQ(shown.size(), rows[row - 1].size() < 80 ? rows[row - 1].size() : 80u);
  }
  // What such a caller sends from 128 up is no character of theirs.
  t.world.caller_sends("caf\xE9 \xC3\xA9\r");
  std::string answer;
  EXPECT_EQ(t.run([&] { answer = read_line(t.visit); }), -1);
  // The bytes are judged one by one: E9 gives one question mark, and a UTF-8 é, being two bytes,
  // gives two.
  EXPECT_EQ(answer, "caf? ??");
}

// The answer holds CP437 bytes while the echo is encoded again for the caller, so é is stored as
// 82 and goes back as C3 A9. What could not be read is echoed as the question mark that was
// stored.
TEST(CallerCharset, WhatAUtf8CallerTypesReachesThePromptAsCp437) {
  struct Case {
    std::string_view shape;
    std::vector<std::string> reads;  // one after another, 10 ms apart
    std::string answer, echo;
  };
  // A sequence that is cut costs one question mark, and the byte that cut it is then read afresh:
  // E2 94 C3 A9 gives a question mark and é. Overlong forms and surrogates count once as a whole,
  // stray bytes once each. The smiley is CP437's glyph for byte 1, which would reach the prompt as
  // a control, so it is refused. One BS removes é although it was typed as two bytes.
  const Case cases[] = {
      {"a letter CP437 has", {"\xC3\xA9\r"}, "\x82", "\xC3\xA9"},
      {"a box character", {"\xE2\x94\x80\r"}, "\xC4", "\xE2\x94\x80"},
      {"cut at the end of a read", {"a\xC3", "\xA9\r"}, "a\x82", "a\xC3\xA9"},
      {"cut and never finished", {"a\xE2\x94", "\r"}, "a?", "a?"},
      {"cut by a letter", {"\xC3z\r"}, "?z", "?z"},
      {"cut by a new lead byte", {"\xE2\x94\xC3\xA9\r"}, "?\x82", "?\xC3\xA9"},
      {"the no-break space, CP437's last byte", {"\xC2\xA0\r"}, "\xFF", "\xC2\xA0"},
      {"overlong, two bytes", {"\xC0\xAF\r"}, "?", "?"},
      {"overlong, three bytes", {"\xE0\x80\xAF\r"}, "?", "?"},
      {"a character CP437 lacks", {"\xE2\x82\xAC\r"}, "?", "?"},
      {"four bytes CP437 lacks", {"\xF0\x9F\x98\x80\r"}, "?", "?"},
      {"the smiley glyph is no control", {"\xE2\x98\xBA\r"}, "?", "?"},
      {"a C1 control", {"\xC2\x9B\r"}, "?", "?"},
      {"stray continuation bytes", {"\x80\xBF\r"}, "??", "??"},
      {"a surrogate", {"\xED\xA0\x80\r"}, "?", "?"},
      {"past U+10FFFF", {"\xF4\x90\x80\x80\r"}, "?", "?"},
      {"bytes no sequence starts with", {"\xFE\xFF\r"}, "??", "??"},
      {"typed and rubbed out", {"x\xC3\xA9\b\r"}, "x", "x\xC3\xA9\b \b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    TerminalWorld t({.graphics = false});
    t.visit.terminal.line.use(Charset::kUtf8);
    // The pieces arrive as separate reads, so a half sequence has to be kept from one read to the
    // next: C3, then A9 10 ms later, still makes one letter.
    for (const std::string& read : c.reads) t.world.caller_sends(read, milliseconds(10));
    std::string answer;
    EXPECT_EQ(t.run([&] { answer = read_line(t.visit); }), -1);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(t.world.caller_received(), c.echo + "\r\n");
  }
}

// F7 opens the chat while the prompt waits, the ESC at the end of the caller's bytes closes it,
// and the ok line then answers the prompt.
TEST(CallerCharset, TheChatShowsAUtf8LetterAsOneCharacterAndEchoesItOnce) {
  TerminalWorld t({.graphics = false});
  t.visit.terminal.line.use(Charset::kUtf8);
  t.world.sysop_presses(kKeyF7);
  t.world.caller_sends("caf\xC3\xA9 \xE2\x94\x80\x1b");
  t.world.caller_types({"ok"});
  EXPECT_EQ(t.run([&] { read_line(t.visit); }), -1);
  // The CR LF is the one the chat sends on closing. With nothing between it and the typed text, no
  // character can have been echoed twice or split.
  EXPECT_THAT(t.world.caller_received(), HasSubstr("caf\xC3\xA9 \xE2\x94\x80\r\n"));
  EXPECT_THAT(t.screen_dump(), HasSubstr(utf8(u8"café ─")));
}

// The bulletins are written to files first and then shown, so this covers text that reaches the
// caller by way of a file and not straight from the program.
TEST(CallerCharset, TheBulletinLinesGoOutAsUtf8WithTheCursorHomedAfterTheClear) {
  TerminalWorld t;
  t.visit.caller.ansi_bulletin_path = "CRAPS.SCR";
  t.visit.caller.plain_bulletin_path = "CRAPS.BBS";
  t.visit.terminal.line.use(Charset::kUtf8);
  write_bulletins(t.visit, TopFive{});
  // An empty line answers the wait at the end of the scoreboard.
  t.world.caller_types({""});
  EXPECT_EQ(t.run([&] { show_scores(t.visit); }), -1);
  const std::string& sent = t.world.caller_received();
  EXPECT_THAT(sent, StartsWith("\x1b[2J\x1b[H\r\n\r"));
  EXPECT_THAT(sent, HasSubstr(utf8(u8"────────") + "\x1b[1;31m TOURNAMENTAL"));
  EXPECT_TRUE(well_formed_utf8(sent));
}

// --- The probe.

struct Answer {
  std::string bytes;
  // Left out, it is zero, and the bytes follow without a pause.
  milliseconds after{};
};

struct Probed {
  Charset charset = Charset::kCp437;
  double seconds = 0;        // from the start of the probe to its decision
  std::string sent;          // what the caller got
  std::string first_answer;  // the next prompt's answer
};

// Probes a telnet caller whose terminal answers as given, then reads one prompt, which
// the caller answers with "ok" two seconds later.
Probed probe(const std::vector<Answer>& answers) {
  // All input is scripted before the probe starts, since settle_caller_charset and read_line each
  // run to their end on the fake clock.
  TerminalWorld t({.graphics = false});
  t.visit.caller.telnet_line = true;
  for (const Answer& answer : answers) t.world.caller_sends(answer.bytes, answer.after);
  // Two seconds lie beyond the probe's one, so this line cannot be taken for an early answer, and
  // whatever the probe kept must stand in front of it.
  t.world.caller_sends("ok\r", milliseconds(2000));
  Probed out;
  const double start = seconds_now(t.world);
  EXPECT_EQ(t.run([&] { settle_caller_charset(t.visit); }), -1);
  // Taken before the prompt is read; the wait for the ok line would otherwise count as probe time.
  out.seconds = seconds_now(t.world) - start;
  out.charset = t.visit.terminal.line.encoder.charset();
  // Copied before the prompt runs, so it holds the probe and its wiping but no echo.
  out.sent = t.world.caller_received();
  EXPECT_EQ(t.run([&] { out.first_answer = read_line(t.visit); }), -1);
  return out;
}

// Each row checks both halves of the probe: the charset it settles on, and that the next prompt
// gets the keys typed meanwhile but no part of a report.
TEST(CallerCharset, TheProbeDecidesByTheColumnOfTheReportWithinASecond) {
  struct Case {
    std::string_view terminal;
    std::vector<Answer> answers;
    Charset charset;
    std::string typed_ahead;
  };
  // Columns 3 and 5 mean two characters, narrow or two cells wide, hence UTF-8; 7 means six single
  // bytes, and any other column leaves CP437. The late report comes after 1.5 seconds: it no
  // longer changes the charset, yet must still be kept out of the prompt. In the keys around it
  // row, P and Q come through in order as PQ. An echoed request ends in n, not R, and is neither a
  // report nor typing.
  const Case cases[] = {
      {"never answers", {}, Charset::kCp437, ""},
      {"UTF-8", {{"\x1b[24;3R"}}, Charset::kUtf8, ""},
      {"UTF-8 with wide letters", {{"\x1b[24;5R"}}, Charset::kUtf8, ""},
      {"CP437", {{"\x1b[24;7R"}}, Charset::kCp437, ""},
      {"a column nothing explains", {{"\x1b[1;1R"}}, Charset::kCp437, ""},
      {"late", {{"\x1b[24;3R", milliseconds(1500)}}, Charset::kCp437, ""},
      {"split across reads", {{"\x1b[2"}, {"4;3R", milliseconds(300)}}, Charset::kUtf8, ""},
      {"keys around it", {{"P\x1b[24;3RQ"}}, Charset::kUtf8, "PQ"},
      {"keys around a split one",
       {{"x\x1b[24;"}, {"3Ry", milliseconds(300)}},
       Charset::kUtf8,
       "xy"},
      {"a UTF-8 key typed before it", {{"\xC3\xA9\x1b[24;3R"}}, Charset::kUtf8, "\x82"},
      {"no numbers", {{"\x1b[;R"}}, Charset::kCp437, ""},
      {"no column", {{"\x1b[24R"}}, Charset::kCp437, ""},
      {"a huge number", {{"\x1b[1;99999999999999999999R"}}, Charset::kCp437, ""},
      {"echoes the request", {{"\x1b[6n"}}, Charset::kCp437, ""},
      {"echoes the whole probe", {{kProbe}}, Charset::kCp437, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    const Probed got = probe(c.answers);
    EXPECT_EQ(got.charset, c.charset);
    // The hundredth above one second is slack for the measurement.
    EXPECT_LE(got.seconds, 1.01);
    EXPECT_EQ(got.first_answer, c.typed_ahead + "ok");
    EXPECT_THAT(got.sent, StartsWith(kProbe));

    // Only printable characters, CR, BS, blanks, ESC [ 6 n and ESC [ K.
    std::string rest = got.sent;
    for (const std::string_view allowed : {"\x1b[6n", "\x1b[K"}) {
      for (std::size_t at; (at = rest.find(allowed)) != std::string::npos;) {
        rest.erase(at, allowed.size());
      }
    }
    // The cast makes bytes from 128 up compare as large numbers; as a signed char the probe's
    // letters would be negative and fail.
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](char ch) {
      return static_cast<unsigned char>(ch) >= 32 || ch == '\r' || ch == '\b';
    })) << ::testing::PrintToString(got.sent);

    // Wiped: a UTF-8 screen and a CP437 one are left as blank as they were.
    for (const bool cp437_screen : {false, true}) {
      // The same bytes are played to a fresh screen of each sort, because the letters fill two
      // cells on one and six on the other, and the wiping has to clear the wider.
      Screen screen(24, 80);
      std::string shown;
      for (const char ch : got.sent) {
        const auto byte = static_cast<unsigned char>(ch);
        // The test screen reads UTF-8, so a CP437 terminal is imitated by turning each byte into
        // its own glyph first. Controls stay as they are, or the ESC sequences would not work.
        if (cp437_screen && byte >= 32) {
          shown += cp437::glyph_utf8(byte);
        } else {
          shown += ch;
        }
      }
      screen.feed(shown);
      EXPECT_EQ(screen.row(1), "") << screen.dump();
      // The first screen of the door must start from column 1, as if nothing had been sent.
      EXPECT_EQ(screen.cursor_column(), 1);
    }
  }
  EXPECT_GE(probe({}).seconds, 0.99);  // a terminal that cannot answer is given the second
  EXPECT_LE(probe({{"\x1b[;R"}}).seconds, 0.01);  // a broken answer is an answer
}

// The answer is due after half a second, but the door must be over within a tenth: the hang-up has
// to break the wait rather than be noticed after it.
TEST(CallerCharset, AHangUpDuringTheProbeEndsTheDoorAtOnce) {
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "SIGHUP" : "carrier");
    TerminalWorld t;
    t.visit.caller.telnet_line = true;
    t.world.caller_sends("\x1b[24;3R", milliseconds(500));
    if (signal) {
      // Raised before the probe starts, while the lost carrier comes after its first write, so
      // both moments are covered.
      t.world.raise_hangup_signal();
    } else {
      t.world.drop_carrier_after_writes(1);  // gone right after the probe went out
    }
    const double start = seconds_now(t.world);
    EXPECT_EQ(t.run([&] { settle_caller_charset(t.visit); }), 0);
    EXPECT_LT(seconds_now(t.world) - start, 0.1);
    // The closing text may appear on the sysop's screen only; nothing goes out on a dead line.
    EXPECT_EQ(t.world.sent_after_hangup(), "");
    EXPECT_THAT(t.screen_dump(), HasSubstr("Carrier Dropped"));
  }
}

// --- Each kind of line, the whole door: the probe comes before the first screen's first
// byte, or the bytes are today's.

TEST(CallerCharset, TheDefaultsOnEachKindOfLineAndTheOptionOverThem) {
  const HostLine kStdio{HostLine::Kind::kStdio};
  const HostLine kSocket{HostLine::Kind::kSocket, 4};
  // The first line of DOOR32.SYS gives the line type, 2 for telnet and 1 for serial; the two files
  // differ in nothing else.
  const std::string door32 = crlf_lines(
      {"2", "5", "38400", "Host BBS", "17", "Jane Q Public", "JANE", "20", "45", "1", "1"});
  const std::string door32_serial = crlf_lines(
      {"1", "5", "38400", "Host BBS", "17", "Jane Q Public", "JANE", "20", "45", "1", "1"});
  struct Case {
    std::string_view line;
    std::string_view type;
    std::string drop;
    HostLine host;
    bool answers;  // the terminal answers as a UTF-8 one does
    bool probed;
    Charset charset;
  };
  // Works on a copy, so one line can serve several rows with different choices.
  const auto with = [](HostLine host, CharsetChoice charset) {
    host.charset = charset;
    return host;
  };
  // Left to itself, the door probes telnet and --socket lines only; serial, COM1 and --stdio get
  // CP437 unasked. Choosing auto brings the probe to --stdio, and naming a charset settles it
  // without one, even on telnet.
  const Case cases[] = {
      {"DOOR32 telnet", "DOOR32", door32, {}, false, true, Charset::kCp437},
      {"DOOR32 telnet, UTF-8", "DOOR32", door32, {}, true, true, Charset::kUtf8},
      {"DOOR32 serial", "DOOR32", door32_serial, {}, false, false, Charset::kCp437},
      {"--socket", "DOOR.SYS", door_sys_file(), kSocket, true, true, Charset::kUtf8},
      {"--stdio", "DOOR.SYS", door_sys_file(), kStdio, false, false, Charset::kCp437},
      {"COM1", "DOOR.SYS", door_sys_file(), {}, false, false, Charset::kCp437},
      {"COM1, utf8", "DOOR.SYS", door_sys_file(), with({}, CharsetChoice::kUtf8), false, false,
       Charset::kUtf8},
      {"--stdio, auto", "DOOR.SYS", door_sys_file(), with(kStdio, CharsetChoice::kAuto), true, true,
       Charset::kUtf8},
      {"DOOR32 telnet, cp437", "DOOR32", door32, with({}, CharsetChoice::kCp437), false, false,
       Charset::kCp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // With --stdio the standard streams belong to the caller, so that world has no console for the
    // sysop.
    FakePlatform world(FakeOptions{.console = c.host.kind != HostLine::Kind::kStdio});
    ScriptedRandom random;
    world.write_file("DOOR.CFG", door_config("DROP.SYS", c.type));
    world.write_file("DROP.SYS", c.drop);
    // Scripted only where the door will probe; on any other line the report would arrive as
    // typing.
    if (c.answers) world.caller_sends("\x1b[24;3R", milliseconds(50));
    world.caller_types({"Y", "", "Q", ""});
    EXPECT_EQ(run_door(world, random, "DOOR.CFG", {.host_line = c.host}), 0);
    // All four answers were used up, so the probe swallowed none of them.
    EXPECT_TRUE(world.script_done());
    const std::string& sent = world.caller_received();
    EXPECT_EQ(sent.starts_with(kProbe), c.probed);
    // The status bar's line is the first screen's first byte.
    const std::size_t bar = sent.find("\x1b[0m\x1b[33;40m" + std::string(79, ' '));
    EXPECT_EQ(bar == 0, !c.probed);
    EXPECT_THAT(sent, HasSubstr(kReturning));
    const std::size_t clears = occurrences(sent, "\x1b[2J");
    // Without this, a door that never cleared the screen would pass the UTF-8 count below as 0
    // equal to 0.
    EXPECT_GT(clears, 0u);
    if (c.charset == Charset::kUtf8) {
      // The probe's letters are no CP437 characters; everything after it is.
      EXPECT_TRUE(well_formed_utf8(sent.substr(c.probed ? kProbe.size() : 0)));
      EXPECT_THAT(sent, HasSubstr(utf8(u8"────────")));
      // Equal counts mean that no clear went out without the homing right behind it.
      EXPECT_EQ(occurrences(sent, "\x1b[2J\x1b[H"), clears);
    } else {
      EXPECT_THAT(sent, HasSubstr(kRule));
      // A CP437 caller gets no homing anywhere, not just none after a clear.
      EXPECT_EQ(occurrences(sent, "\x1b[H"), 0);
    }
  }
}

}  // namespace
}  // namespace craps::testing
