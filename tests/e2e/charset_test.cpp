// The real door on a telnet socket, with no option given, against terminals as callers
// have them: one that decodes UTF-8, one that decodes code page 437 (both answer where
// their cursor is, as real terminals do), and one that never answers. Each must see the
// title, the menu box and the dice as the sysop's console draws them.
#include <unistd.h>

#include <chrono>
#include <iostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/cp437.h"
#include "game/dice.h"
#include "support/door_files.h"
#include "support/host_runner.h"
#include "support/pty_runner.h"
#include "support/visit_texts.h"

namespace craps::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kStep{10000};  // generous: ctest runs many tests side by side
constexpr std::string_view kBet = "Enter bet,";
constexpr std::string_view kRule = u8"────────"_cp437;  // a piece of the title's rule

std::string utf8(std::u8string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// CP437 text as the sysop's console draws it.
std::string as_console_draws(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) out += cp437::glyph_utf8(static_cast<unsigned char>(c));
  return out;
}

// A caller's terminal at the far end of the socket: takes the door's telnet commands out,
// shows the rest and, unless it is a silent one, answers a request for the cursor's place.
class CallerTerminal {
 public:
  enum class Kind { kUtf8, kCp437, kSilent };

  CallerTerminal(int fd, Kind kind) : wire_(fd), kind_(kind) {}

  // Reads until the screen shows `text`; gives whether it came within the timeout.
  bool wait_for(std::string_view text, milliseconds timeout = kStep) {
    const auto until = Clock::now() + timeout;
    for (;;) {
      take();
      if (shows(text)) return true;
      if (Clock::now() >= until || wire_.ended()) return false;
      wire_.read_for(milliseconds(10));
    }
  }
  // The time from now until the wire carries `bytes` after the telnet commands.
  std::optional<double> seconds_until(std::string_view bytes, milliseconds timeout = kStep) {
    const auto start = Clock::now();
    while (data_.find(bytes) == std::string::npos) {
      if (Clock::now() - start >= timeout || wire_.ended()) return std::nullopt;
      wire_.read_for(milliseconds(5));
      take();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  void type(std::string_view keys) { wire_.send(keys); }
  bool shows(std::string_view text) const { return row_of(text) != 0; }
  int row_of(std::string_view text) const {
    text = text.substr(0, text.find_last_not_of(' ') + 1);  // rows end at their last glyph
    for (int row = 1; row <= 24; ++row) {
      if (screen_.row(row).find(text) != std::string::npos) return row;
    }
    return 0;
  }
  std::string dump() const { return screen_.dump(); }
  const std::string& data() const { return data_; }  // the door's bytes, telnet taken out
  WireEnd& wire() { return wire_; }

 private:
  void take() {
    const std::string& received = wire_.received();
    std::string fresh;
    for (; taken_ < received.size(); ++taken_) {
      const auto byte = static_cast<unsigned char>(received[taken_]);
      if (skip_ > 0) {
        --skip_;
      } else if (in_command_) {
        in_command_ = false;
        if (byte == 0xFF) fresh += '\xff';
        if (byte >= 251 && byte <= 254) skip_ = 1;  // an option's number follows
      } else if (byte == 0xFF) {
        in_command_ = true;
      } else {
        fresh += static_cast<char>(byte);
      }
    }
    data_ += fresh;
    std::string shown;
    for (const char c : fresh) {
      const auto byte = static_cast<unsigned char>(c);
      if (kind_ != Kind::kUtf8 && byte >= 0x80) {
        shown += cp437::glyph_utf8(byte);
      } else {
        shown += c;
      }
      // A BBS terminal homes the cursor on a clear screen, as ANSI.SYS did.
      if (kind_ != Kind::kUtf8 && shown.ends_with("\x1b[2J")) shown += "\x1b[H";
    }
    screen_.feed(shown);
    const std::string answers = screen_.take_answers();
    if (kind_ != Kind::kSilent && !answers.empty()) wire_.send(answers);
  }

  WireEnd wire_;
  Kind kind_;
  Screen screen_{24, 80};
  std::size_t taken_ = 0;
  bool in_command_ = false;
  int skip_ = 0;
  std::string data_;
};

struct SocketDoor {
  TempFolder folder;
  std::optional<HostedDoor> door;
  std::optional<CallerTerminal> caller;

  explicit SocketDoor(CallerTerminal::Kind kind, std::vector<std::string> options = {}) {
    folder.write("DOOR.CFG", door_config("DROP.SYS", "DOOR.SYS"));
    folder.write("DROP.SYS", door_sys_file({{1, "COM1:"}, {2, "38400"}, {10, "JANE"}}));
    const auto [door_end, caller_end] = socket_pair();
    HostedRun run;
    run.program = CRAPS_BINARY;
    run.arguments = std::move(options);
    for (const char* word : {"--socket", "5", "DOOR.CFG"}) run.arguments.emplace_back(word);
    run.folder = folder.path();
    run.descriptors = {{5, door_end}};
    door.emplace(run);
    close(door_end);
    caller.emplace(caller_end, kind);
  }
};

TEST(CallerCharsetEndToEnd, EachTerminalSeesTheScreensAsTheSysopsConsoleDrawsThem) {
  using Kind = CallerTerminal::Kind;
  const std::string title = utf8(u8"┌──── ──┬── ┌───┐ ┌───┐ ┌───┐ ┌──── ──┬── ─┬──┐ ┌────");
  const std::string menu_top = utf8(u8"┌────────────────────┐");
  const std::string menu_shadow = utf8(u8"└────────────────────┘ █");
  const std::string die_top = as_console_draws(dice_lines::kTop.substr(34));
  const std::string die_bottom = as_console_draws(dice_lines::kBottom.substr(34));
  int title_row = 0;
  for (const Kind kind : {Kind::kUtf8, Kind::kCp437, Kind::kSilent}) {
    const char* name = kind == Kind::kUtf8 ? "UTF-8" : kind == Kind::kCp437 ? "CP437" : "silent";
    SCOPED_TRACE(name);
    SocketDoor door(kind);
    CallerTerminal& caller = *door.caller;
    ASSERT_TRUE(caller.wait_for(kGraphicsQuestion)) << caller.dump();
    // The probe is gone; nothing of it is left on the screen.
    EXPECT_THAT(caller.dump(), Not(HasSubstr(utf8(u8"Ạ"))));
    EXPECT_THAT(caller.dump(), Not(HasSubstr(utf8(u8"ß║á"))));
    EXPECT_THAT(caller.dump(), Not(HasSubstr("[6n")));
    caller.type("Y\r");
    ASSERT_TRUE(caller.wait_for(kPressEnter)) << caller.dump();
    ASSERT_TRUE(caller.shows(title)) << caller.dump();
    // The title starts where it does on a BBS terminal, which homes on a clear screen.
    if (title_row == 0) title_row = caller.row_of(title);
    EXPECT_EQ(caller.row_of(title), title_row) << caller.dump();
    caller.type("\r");
    ASSERT_TRUE(caller.wait_for(kMenuPrompt)) << caller.dump();
    EXPECT_TRUE(caller.shows(menu_top)) << caller.dump();
    EXPECT_TRUE(caller.shows(menu_shadow)) << caller.dump();
    EXPECT_TRUE(caller.shows(utf8(u8"│ <P>lay the Game    │ █"))) << caller.dump();
    caller.type("P\r");
    ASSERT_TRUE(caller.wait_for(kBet)) << caller.dump();
    caller.type("100\r");
    ASSERT_TRUE(caller.wait_for(die_top)) << caller.dump();
    ASSERT_TRUE(caller.wait_for(die_bottom)) << caller.dump();
    const bool utf8_bytes = caller.data().find(die_top) != std::string::npos;
    EXPECT_EQ(utf8_bytes, kind == Kind::kUtf8) << "UTF-8 goes only to a UTF-8 terminal";
    caller.wire().hang_up();
    EXPECT_TRUE(door.door->wait_exit(kStep));
  }
}

TEST(CallerCharsetEndToEnd, ATerminalThatNeverAnswersGetsTheCp437BytesInTime) {
  SocketDoor door(CallerTerminal::Kind::kSilent);
  CallerTerminal& caller = *door.caller;
  // Connected: the door's telnet offer is the first thing on the wire.
  ASSERT_TRUE(caller.wire().next("\xff\xfb", kStep));
  const std::optional<double> took =
      caller.seconds_until("\x1b[0m\x1b[33;40m" + std::string(79, ' '));
  ASSERT_TRUE(took) << caller.dump();
  std::cout << "[ figures  ] a terminal that never answers: the first screen after " << *took
            << " s\n";
  EXPECT_LT(*took, 1.5);
  ASSERT_TRUE(caller.wait_for(kGraphicsQuestion)) << caller.dump();
  caller.type("Y\r");
  ASSERT_TRUE(caller.wait_for(kPressEnter)) << caller.dump();
  EXPECT_THAT(caller.data(), HasSubstr(kRule));
}

TEST(CallerCharsetEndToEnd, KeysTypedBeforeTheAnswerWaitForTheFirstPrompt) {
  // The caller answers the graphics question at once, before the terminal's report.
  SocketDoor door(CallerTerminal::Kind::kUtf8);
  CallerTerminal& caller = *door.caller;
  caller.type("N\r");
  ASSERT_TRUE(caller.wait_for(kPressEnter)) << caller.dump();
  EXPECT_THAT(caller.data(), HasSubstr(std::string(kGraphicsQuestion) + "\x1b[37;40mN\r\n"));
  EXPECT_THAT(caller.data(), Not(HasSubstr("R\r\n")));  // no report reached the prompt
}

TEST(CallerCharsetEndToEnd, AnUnknownCharsetIsAUsageError) {
  TempFolder folder;
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = {"--charset", "latin1", "DOOR.CFG"};
  run.folder = folder.path();
  const std::optional<ExitStatus> status = run_headless(run, kStep);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 2);
  EXPECT_FALSE(folder.read("door.ERR"));
}

}  // namespace
}  // namespace craps::testing
