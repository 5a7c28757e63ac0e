// A visit built by hand around the fake platform, for testing the terminal layer and the
// ways out of the door without going through start-up.
#pragma once

#include <string>

#include "support/fake_platform.h"
#include "support/screen.h"
#include "support/scripted_random.h"
#include "terminal/terminal.h"
#include "visit/leaving.h"
#include "visit/visit.h"

namespace craps::testing {

struct CallerSetup {
  bool remote = true;
  bool graphics = true;
  std::string name = "JOHN DOE";
  std::string minutes = "30";
  bool shell = false;  // --shell
  FakeOptions console{};
};

class TerminalWorld {
 public:
  explicit TerminalWorld(CallerSetup setup = {}) : world(setup.console), visit(world, random) {
    CallerInfo& caller = visit.caller;
    caller.caller_name = setup.name;
    caller.bbs_name = "TEST BBS";
    caller.minutes_left = setup.minutes;
    caller.local_mode = setup.remote ? 0 : 1;
    caller.line_feed_after_cr = setup.remote ? 1 : 0;
    caller.connect_speed = setup.remote ? "2400" : "Local";
    caller.ansi_graphics = setup.graphics ? 1 : 0;
    if (setup.graphics) enable_graphics(visit.terminal);
    if (setup.remote) world.open_serial("COM1:2400,N,8,1,CS,DS,CD");
    visit.terminal.sysop_keys_installed = true;
    visit.terminal.chat_enabled = setup.remote;
    visit.terminal.shell_allowed = setup.shell;
  }

  // Runs part of a visit; gives the exit code if the door ended inside it, else -1.
  template <typename Steps>
  int run(Steps&& steps) {
    try {
      steps();
    } catch (const VisitEnded& end) {
      return end.exit_code;
    }
    return -1;
  }

  // The local screen as a terminal shows everything written to it so far.
  std::string screen_row(int row) {
    Screen screen(world.console_rows());
    screen.feed(world.console_output());
    return screen.row(row);
  }
  Cell screen_cell(int row, int column) {
    Screen screen(world.console_rows());
    screen.feed(world.console_output());
    return screen.cell(row, column);
  }
  std::string screen_dump() {
    Screen screen(world.console_rows());
    screen.feed(world.console_output());
    return screen.dump();
  }

  FakePlatform world;
  ScriptedRandom random;
  Visit visit;
};

}  // namespace craps::testing
