// A caller who floods the line: 2 MB of x at the menu prompt on a serial line (a pty whose
// slave side is the door's COM1), the door running in a sysop's terminal; the door's CPU time from
// the first byte to its answer to the ENTER after them, beside the CPU time a raw cat spends
// reading the same bytes from the same kind of line into /dev/null.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/goals.h"
#include "support/door_files.h"
#include "support/pty_caller.h"
#include "support/pty_runner.h"
#include "support/visit_texts.h"

namespace {

using craps::testing::HeadlessProgram;
using craps::testing::ProgramRun;
using craps::testing::PtyCaller;
using craps::testing::PtyProcess;
using craps::testing::TempFolder;
using std::chrono::milliseconds;

constexpr std::size_t kFloodBytes = 2 << 20;
constexpr milliseconds kPatience{20000};
constexpr double kFloodLimit = 3.0;
constexpr int kRuns = 3;  // times a raw cat's CPU for the same bytes

double cpu_seconds(pid_t pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The door's CPU seconds for the flood and the ENTER after it, or a negative number.
double door_flood_cpu(benchmark::State& state) {
  TempFolder folder;
  folder.write("DOOR.CFG", craps::testing::door_config("DOOR.SYS", "DOOR.SYS"));
  folder.write("DOOR.SYS", craps::testing::door_sys_file());
  PtyCaller caller;
  caller.link_as(folder.path(), "COM1");
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = {"DOOR.CFG"};
  run.folder = folder.path();
  PtyProcess craps(run);
  caller.also_while_waiting([&] { craps.read_for(milliseconds(1)); });
  const auto step = [&](std::string_view text, std::string_view answer) {
    if (!caller.next(text, kPatience)) return false;
    caller.send(answer);
    return true;
  };
  if (!step(craps::testing::kGraphicsQuestion, "Y\r") || !step(craps::testing::kPressEnter, "\r") ||
      !caller.next(craps::testing::kMenuPrompt, kPatience)) {
    state.SkipWithError("the door never reached its menu");
    return -1;
  }
  const double before = cpu_seconds(craps.pid());
  caller.send(std::string(kFloodBytes, 'x') + "\r");
  // The answer the menu gives a choice it does not know: the menu again.
  if (!caller.next(craps::testing::kMenuPrompt, kPatience)) {
    state.SkipWithError("the door never answered after the flood");
    return -1;
  }
  return cpu_seconds(craps.pid()) - before;
}

// A raw cat's CPU seconds reading the same bytes from the same kind of line.
double cat_flood_cpu(benchmark::State& state) {
  TempFolder folder;
  PtyCaller caller;
  caller.link_as(folder.path(), "COM1");
  ProgramRun run;
  run.program = "/bin/sh";
  run.arguments = {"-c", "stty raw -echo <COM1 && echo >READY && exec cat COM1 >/dev/null"};
  run.folder = folder.path();
  HeadlessProgram cat(run);
  for (int wait = 0; !folder.read("READY"); ++wait) {
    if (wait == 2000) {
      state.SkipWithError("cat never started");
      return -1;
    }
    usleep(1000);
  }
  usleep(50'000);  // the exec after READY
  const double before = cpu_seconds(cat.pid());
  caller.send(std::string(kFloodBytes, 'x') + "\r");
  // What the line still holds is read within moments.
  caller.read_for(milliseconds(200));
  return cpu_seconds(cat.pid()) - before;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void FloodAtTheMenu(benchmark::State& state) {
  for (auto _ : state) {
    // Taken in turn, the median of each: a pty's pace varies from run to run.
    std::vector<double> doors, cats;
    for (int run = 0; run < kRuns; ++run) {
      doors.push_back(door_flood_cpu(state));
      cats.push_back(cat_flood_cpu(state));
      if (doors.back() < 0 || cats.back() <= 0) return;
    }
    const double door = median_of(doors), cat = median_of(cats);
    state.counters["door_cpu_ms"] = door * 1e3;
    state.counters["cat_cpu_ms"] = cat * 1e3;
    craps::bench::context("2 MB flood at the menu on a serial line, door CPU, median, ms",
                          door * 1e3, "%.1f");
    craps::bench::context("The same bytes read by a raw cat, CPU, median, ms", cat * 1e3, "%.1f");
    craps::bench::goal("Flood: door CPU / raw cat CPU", door / cat, kFloodLimit);
  }
}
BENCHMARK(FloodAtTheMenu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
