#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/door_files.h"
#include "support/game_world.h"
#include "support/terminal_world.h"

namespace craps::testing {
namespace {

using namespace std::string_literals;
using std::chrono::minutes;
using std::chrono::seconds;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr Key kEscapeKey{27, 0};

// The row of the local screen that starts with the text, or 0.
int row_starting(TerminalWorld& t, std::string_view text) {
  // Each look draws all console output so far on a new terminal, so the result is the screen at
  // the time of the call. The topmost match wins.
  for (int row = 1; row <= t.world.console_rows(); ++row) {
    if (t.screen_row(row).starts_with(text)) return row;
  }
  return 0;
}

TEST(SysopKeys, TheChatEchoesBothSidesAndGivesBackItsTime) {
  TerminalWorld t({.graphics = false, .minutes = "8"});  // seven minutes to go
  start_time_limit(t.visit);
  const double start = clock_now(t.visit);
  const double left = t.visit.terminal.time_deadline - start;
  t.world.sysop_presses(kKeyF7);
  t.world.caller_sends("hix\x7f\b\r", minutes(1));  // DEL erases as BS does
  t.world.sysop_presses(Key{'y', 0});
  t.world.sysop_presses(kKeyF7);  // pressed again in the chat: just a two-byte key
  t.world.sysop_presses(Key{13, 0});
  t.world.sysop_presses(kEscapeKey, minutes(9));
  t.world.caller_types({"yes"});

  std::string answer;
  EXPECT_EQ(t.run([&] { answer = read_line(t.visit); }), -1) << t.screen_dump();
  EXPECT_EQ(answer, "yes");
  EXPECT_GE(clock_now(t.visit) - start, 600);
  EXPECT_NEAR(t.visit.terminal.time_deadline - clock_now(t.visit), left, 1);
  EXPECT_THAT(t.world.caller_received(),
              HasSubstr("\r\n\r\nHello JOHN DOE\r\n\r\nhix\b \b\b \b\r\ny\0A\r\n"
                        "\r\nI'll type at you again...\r\n\r\n\r\nyes\r\n"s));

  const int row = row_starting(t, "Sysop, press ESC to exit.");
  ASSERT_NE(row, 0) << t.screen_dump();
  EXPECT_EQ(t.screen_cell(row, 1).foreground, 15);
  EXPECT_EQ(t.screen_cell(row, 14).foreground, 14);
  EXPECT_EQ(t.screen_cell(row, 18).foreground, 15);
  EXPECT_EQ(t.screen_row(row + 1), "Hello JOHN DOE");
  EXPECT_EQ(t.screen_row(row + 3), "h");
  EXPECT_EQ(t.screen_cell(row + 3, 1).foreground, 11);
  EXPECT_EQ(t.screen_row(row + 4).substr(0, 1), "y");
  EXPECT_THAT(t.screen_dump(), Not(HasSubstr("TIME LIMIT EXCEEDED!")));
}

// A CR LF line end from either side is one line end; a lone LF goes down a row in the same
// column; no control is drawn as a glyph, and BEL rings the sysop's terminal.
TEST(SysopKeys, TheChatTakesCrLfAsOneLineEndAndDrawsNoControl) {
  TerminalWorld t({.graphics = false});
  t.world.sysop_presses(kKeyF7);
  t.world.caller_sends("ab\r\ncd\nef\x07\x01\x0c!\r\n\n");
  // The sysop's CR and LF arrive as two presses 10 milliseconds apart, so the pair has to be
  // recognised across separate reads.
  for (const char key : {'s', '\r', '\n', 't', '\n', 'u'}) {
    t.world.sysop_presses(Key{static_cast<std::uint8_t>(key), 0}, std::chrono::milliseconds(10));
  }
  t.world.sysop_presses(kEscapeKey);
  t.world.caller_sends("ok\r", std::chrono::milliseconds(10));
  EXPECT_EQ(t.run([&] { read_line(t.visit); }), -1);
  EXPECT_THAT(t.world.caller_received(),
              HasSubstr("\r\n\r\nab\r\ncd\nef\x07\x01\x0c!\r\n\ns\r\nt\nu\r\n"));

  // If the greeting is missing row_starting gives 0 and this is 2, which the next check refuses.
  const int row = row_starting(t, "Hello JOHN DOE") + 2;
  ASSERT_GT(row, 2) << t.screen_dump();
  EXPECT_EQ(t.screen_row(row), "ab");
  EXPECT_EQ(t.screen_row(row + 1), "cd");
  // After cd the cursor is in column 3, and a lone LF keeps it there, so ef starts below the end
  // of cd. BEL, 0x01 and the form feed take up no cell.
  EXPECT_EQ(t.screen_row(row + 2), "  ef!");
  EXPECT_EQ(t.screen_row(row + 3), "");  // the caller's lone LF after the CR LF
  EXPECT_EQ(t.screen_row(row + 4), "s");
  EXPECT_EQ(t.screen_row(row + 5), "t");
  // The same on the sysop's side: t leaves the cursor in column 2, and the LF puts u there on the
  // next row.
  EXPECT_EQ(t.screen_row(row + 6), " u");
  EXPECT_THAT(t.world.console_output(), HasSubstr("ef\a!"));
}

TEST(SysopKeys, TheShellCanBeOpenedFromWithinTheChat) {
  TerminalWorld t({.shell = true});
  t.run([&] { start_time_limit(t.visit); });
  t.world.sysop_presses(kKeyF7);
  t.world.sysop_presses(kKeyAltD);
  t.world.sysop_presses(kEscapeKey, seconds(1));
  t.world.caller_sends("x\r", seconds(1));
  std::string answer;
  EXPECT_EQ(t.run([&] { answer = read_line(t.visit); }), -1) << t.screen_dump();
  EXPECT_EQ(answer, "x");
  EXPECT_EQ(t.world.shells_run(), 1);
  EXPECT_THAT(t.world.caller_received(), HasSubstr("Sysop has dropped to DOS."));
  EXPECT_THAT(t.world.caller_received(), HasSubstr("I'll type at you again..."));
}

TEST(SysopKeys, EscapeFromEitherSideEndsTheChat) {
  for (const bool caller_escapes : {true, false}) {
    SCOPED_TRACE(caller_escapes ? "caller" : "sysop");
    // Without graphics the door sends the caller no colour sequences, so an ESC in the received
    // bytes could only be the echo of the key.
    TerminalWorld t({.graphics = false});
    t.world.sysop_presses(kKeyF7);
    if (caller_escapes) {
      t.world.caller_sends("\x1b");
    } else {
      t.world.sysop_presses(kEscapeKey);
    }
    t.world.caller_sends("ok\r", seconds(1));
    std::string answer;
    EXPECT_EQ(t.run([&] { answer = read_line(t.visit); }), -1);
    EXPECT_EQ(answer, "ok");
    EXPECT_THAT(t.world.caller_received(), HasSubstr("I'll type at you again..."));
    EXPECT_THAT(t.world.caller_received(), Not(HasSubstr("\x1b")));
  }
}

TEST(SysopKeys, AfterAChatTheAnswerStartsAgainWithFourMinutes) {
  struct Case {
    seconds pause;
    bool answered;
  };
  // The limit after a chat is 240 seconds: 239 still gets its answer in, 241 does not. The ab
  // typed before the chat is dropped, so the answer is cd and not abcd.
  for (const auto& [pause, answered] : {Case{seconds(239), true}, Case{seconds(241), false}}) {
    SCOPED_TRACE(pause.count());
    TerminalWorld t({.graphics = false});
    t.world.caller_sends("ab");
    t.world.sysop_presses(kKeyF7);
    t.world.sysop_presses(kEscapeKey, minutes(3));
    t.world.caller_sends("cd\r", pause);
    std::string answer;
    const int code = t.run([&] { answer = read_line(t.visit); });
    if (answered) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(answer, "cd");
    } else {
      // Running out of time is an ordinary end of the visit, with exit code 0.
      EXPECT_EQ(code, 0);
      EXPECT_THAT(t.world.caller_received(),
                  EndsWith("No input in 5 minutes! You will now be returned to the BBS.\r\n"));
    }
  }
}

TEST(SysopKeys, F10AtAPromptClosesTheDoorAndWritesNothing) {
  TerminalWorld t({.graphics = false});
  t.visit.terminal.first_colour_done = true;
  t.world.caller_sends("ab");
  t.world.sysop_presses(kKeyF10);
  t.world.sysop_presses(kKeyF10);  // a second press does not start the way back again
  // Queued behind F10, so the shell must not run once the door is closing; shells_run is checked
  // for that below.
  t.world.sysop_presses(kKeyAltD);
  EXPECT_EQ(t.run([&] { read_line(t.visit); }), 0);
  // The cleared screen's status bar sends the caller a line of blanks first.
  EXPECT_EQ(t.world.caller_received(),
            "ab" + std::string(79, ' ') +
                "\r\n\r\n\r\nA CRITICAL error has occured!!!!!\r\nReturning you to TEST BBS\r\n"
                "Closing Stoopside Craps\r\nNow Returning to BBS\r\n");
  const int row = row_starting(t, "Kicking back JOHN DOE...");
  ASSERT_NE(row, 0) << t.screen_dump();
  EXPECT_EQ(t.screen_cell(row, 1).foreground, 10);
  EXPECT_EQ(t.world.shells_run(), 0);
  EXPECT_FALSE(t.world.line_open());
  // Not one file may appear, so neither the player file nor a bulletin is written on this way out.
  EXPECT_TRUE(std::filesystem::is_empty(t.world.root()));
}

TEST(SysopKeys, AltDRunsTheShellAndRedrawsTheBar) {
  for (const bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    TerminalWorld t({.remote = remote, .graphics = false, .shell = true});
    start_time_limit(t.visit);
    std::string during_shell;
    Cell type_cell{}, exit_cell{};
    t.world.on_shell = [&] {
      during_shell = t.screen_row(1);
      type_cell = t.screen_cell(1, 19);
      exit_cell = t.screen_cell(1, 25);
      t.world.write_console("\x1b[2J$ exit\r\n");  // the shell's own output
    };
    t.world.sysop_presses(kKeyAltD);
    t.world.sysop_types({"x"});
    std::string answer;
    EXPECT_EQ(t.run([&] { answer = read_line(t.visit); }), -1);
    EXPECT_EQ(answer, "x");
    EXPECT_EQ(t.world.shells_run(), 1);
    EXPECT_EQ(during_shell, std::string(18, ' ') + " Type EXIT to return to Stoopside Craps");
    EXPECT_EQ(type_cell.foreground, 14);
    EXPECT_EQ(type_cell.background, 1);
    EXPECT_EQ(exit_cell.foreground, 15);
    EXPECT_EQ(exit_cell.background, 1);

    EXPECT_THAT(t.screen_row(24), HasSubstr("JOHN DOE"));
    EXPECT_THAT(t.screen_row(25), HasSubstr("[ALT-D]=Drop to DOS"));
    EXPECT_THAT(t.screen_dump(), Not(HasSubstr("$ exit")));
    EXPECT_THAT(t.screen_dump(), HasSubstr("Sysop has returned from DOS, You may now continue..."));
    if (remote) {
      EXPECT_THAT(
          t.world.caller_received(),
          HasSubstr("\r\n\r\nSysop has dropped to DOS.  Please wait a sec...\r\n" +
                    std::string(79, ' ') +
                    "\r\n\r\nSysop has returned from DOS, You may now continue... \r\nx\r\n"));
    } else {
      EXPECT_EQ(t.world.caller_received(), "");
    }
  }
}

TEST(SysopKeys, ACallerWhoHangsUpDuringTheShellIsNoticedAfterIt) {
  TerminalWorld t({.graphics = false, .shell = true});
  t.world.on_shell = [&] { t.world.hang_up(); };
  t.world.sysop_presses(kKeyAltD);
  EXPECT_EQ(t.run([&] { read_line(t.visit); }), 0);
  EXPECT_THAT(t.screen_dump(), HasSubstr("Carrier Dropped - Returning to TEST BBS"));
  EXPECT_THAT(t.world.caller_received(), Not(HasSubstr("Sysop has returned")));
  EXPECT_EQ(t.world.sent_after_hangup(), "");
}

// TerminalWorld enables the chat only for a remote caller, so here F7 is swallowed and the x
// reaches the prompt as the whole answer.
TEST(SysopKeys, F7InLocalPlayDoesNothing) {
  TerminalWorld t({.remote = false});
  t.world.sysop_presses(kKeyF7);
  t.world.sysop_types({"x"});
  std::string answer;
  EXPECT_EQ(t.run([&] { answer = read_line(t.visit); }), -1);
  EXPECT_EQ(answer, "x");
  EXPECT_THAT(t.screen_dump(), Not(HasSubstr("Sysop, press")));
}

// Whatever the caller sends, the PC's own codes for the sysop keys and a terminal's
// sequences for them included, reaches neither a sysop key nor the shell.
TEST(SysopKeys, CallerBytesNeverRaiseASysopKey) {
  // The literal is split after \x1b and \x9b because a hex escape takes in every hex digit that
  // follows, and d or 1 would become part of it. The suffix s holds for the joined literal and
  // keeps its NULs.
  const std::string lookalikes =
      "\0D\0A\0 "s        // F10, F7 and Alt-D as the PC keyboard codes them
      "\x1b[21~\x1b[18~"  // F10 and F7 from a terminal
      "\x1b"
      "d"  // Alt-D as a meta key
      "\x1bOQ\xff\x9b"
      "1"  // a function key, 255 and an 8-bit CSI
      "\r";

  TerminalWorld prompt({.graphics = false});
  prompt.world.caller_sends(lookalikes);
  std::string answer;
  EXPECT_EQ(prompt.run([&] { answer = read_line(prompt.visit); }), -1);
  // The prompt drops NUL and ESC and keeps everything else, so of each lookalike only its
  // printable tail is left as text.
  EXPECT_EQ(answer,
            "DA [21~[18~dOQ\xff\x9b"
            "1");

  // In the chat the same bytes are echoed; its ESC ends the chat, and what follows is
  // typed into the prompt.
  TerminalWorld chat({.graphics = false});
  chat.world.sysop_presses(kKeyF7);
  chat.world.caller_sends("\0D\0A\0 \xff"s);
  chat.world.caller_sends(lookalikes);
  EXPECT_EQ(chat.run([&] { answer = read_line(chat.visit); }), -1);
  // The first ESC of the lookalikes closes the chat and is used up by that; the D, A and blank
  // before it went to the chat, so the answer starts at the bracket.
  EXPECT_EQ(answer,
            "[21~[18~dOQ\xff\x9b"
            "1");
  EXPECT_THAT(chat.world.caller_received(), HasSubstr("\0D\0A\0 \xff\0D\0A\0 "s));

  // Neither way in may have run the shell or closed the line.
  for (TerminalWorld* t : {&prompt, &chat}) {
    EXPECT_EQ(t->world.shells_run(), 0);
    EXPECT_TRUE(t->world.line_open());
    EXPECT_THAT(t->screen_dump(), Not(HasSubstr("Kicking back")));
  }
  // The greeting would mean that the caller's F7 code had opened a chat.
  EXPECT_THAT(prompt.world.caller_received(), Not(HasSubstr("Hello")));
}

// Nothing tells the door who types on its terminal, and hosts feed it from the caller:
// without --shell, Alt-D at the menu only tells the sysop, and the menu still reads.
TEST(SysopKeys, AltDOpensTheShellOnlyWithTheShellOption) {
  struct Way {
    std::string_view title;
    bool caller_on_line;  // the answers come from a caller, not the console
    std::function<int(GameWorld&, bool shell)> play;
  };
  const Way ways[] = {
      {"LOCAL", false,
       [](GameWorld& game, bool shell) {
         return run_door(game.world, game.random, "LOCAL", {.shell = shell});
       }},
      {"a socket", true,
       [](GameWorld& game, bool shell) {
         return game.play_remote({}, {.host_line = {HostLine::Kind::kSocket, 5}, .shell = shell});
       }},
      {"DOOR32.SYS comm type 0", false,
       [](GameWorld& game, bool shell) {
         game.world.write_file("DOOR.CFG", door_config("door32.sys", "DOOR32"));
         game.world.write_file("door32.sys", crlf_lines({"0", "0", "38400", "HOST", "2", "Jane",
                                                         "JANE", "10", "45", "1", "1"}));
         return run_door(game.world, game.random, "DOOR.CFG", {.shell = shell});
       }},
  };
  const std::string shell_off = "Alt-D: the shell is off; start the door with --shell to allow it";
  for (const Way& way : ways) {
    for (const bool shell : {false, true}) {
      SCOPED_TRACE(std::string(way.title) + (shell ? " --shell" : ""));
      GameWorld game;
      const auto answers = [&](const std::vector<std::string>& lines) {
        way.caller_on_line ? game.caller_answers(lines) : game.console_answers(lines);
      };
      answers({"Y", ""});
      // After the title and the socket's charset question, not among the keys typed ahead.
      game.world.sysop_presses(kKeyAltD, seconds(3));
      answers({"Q", ""});
      EXPECT_EQ(way.play(game, shell), 0) << game.console_text();
      EXPECT_TRUE(game.world.script_done());
      EXPECT_THAT(game.world.read_file("CRAPS.LOG"), HasSubstr("] end how=quit "));
      EXPECT_EQ(game.world.shells_run(), shell ? 1 : 0);
      EXPECT_EQ(game.shown(shell_off), shell ? 0 : 1);
      EXPECT_EQ(game.shown("Sysop has dropped to DOS."), shell ? 1 : 0);
      EXPECT_THAT(game.world.caller_received(), Not(HasSubstr("shell")));
      if (way.caller_on_line) {
        EXPECT_EQ(occurrences(game.world.caller_received(), "Sysop has dropped to DOS."),
                  shell ? 1 : 0);
      }
    }
  }
}

}  // namespace
}  // namespace craps::testing
