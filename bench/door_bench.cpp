// The door as the sysop meets it, measured on this machine: CPU used while one door and 64
// doors wait at a prompt, how fast a key comes back as an echo (beside a raw-mode cat on
// the same kind of pty), and how long start-up takes to reach the first question (beside
// an exec of /bin/true on a pty). Each figure is a benchmark counter and, at the end, one
// line of a table beside its goal.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/goals.h"
#include "support/pty_runner.h"

namespace {

using craps::testing::ProgramRun;
using craps::testing::PtyProcess;
using craps::testing::TempFolder;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kQuestion = "Do you wish to use ANSI graphics? (Y/N):";
constexpr milliseconds kPatience{10000};
constexpr auto kIdleLength = std::chrono::seconds(10);
constexpr auto kCrowdIdleLength = std::chrono::seconds(30);
constexpr int kCrowd = 64;
constexpr int kKeystrokes = 2000;
constexpr int kStartRuns = 201;
// The limits: for echo and start, multiples of a plain program doing the same on the same
// kind of pty; for waiting, a share of one core in per cent. Start-up loads the shared C++
// runtime and terminfo library a Debian package links, a millisecond or two no caller can
// tell from none.
constexpr double kEchoMedianLimit = 1.2, kEchoP99Limit = 1.5, kStartLimit = 2.5;
constexpr double kIdlePercentLimit = 0.1;

using craps::bench::context;
using craps::bench::goal;

ProgramRun door_run(const TempFolder& folder) {
  ProgramRun run;
  run.program = CRAPS_BINARY;
  run.arguments = {"LOCAL"};
  run.folder = folder.path();
  return run;
}

// Waits for `text` from a program; without it the benchmark is skipped, saying `otherwise`.
bool shows_in_time(benchmark::State& state, PtyProcess& program, std::string_view text,
                   const char* otherwise) {
  if (program.wait_for_text(text, kPatience)) return true;
  state.SkipWithError(otherwise);
  return false;
}

bool asks_the_question(benchmark::State& state, PtyProcess& door) {
  return shows_in_time(state, door, kQuestion, "the door never asked the graphics question");
}

// The CPU time a running process has used, to the nanosecond.
double cpu_seconds(pid_t pid) {
  clockid_t clock;
  timespec used{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// utime + stime from /proc/PID/stat, in clock ticks.
long cpu_ticks(pid_t pid) {
  const auto stat = craps::testing::read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return -1;
  const std::size_t after_name = stat->rfind(')');
  // Fields 14 and 15 of the line; the name (field 2) may hold blanks, so count after it.
  std::size_t position = after_name + 2;
  for (int field = 3; field < 14; ++field) position = stat->find(' ', position) + 1;
  char* end = nullptr;
  const long user = std::strtol(stat->c_str() + position, &end, 10);
  const long system = std::strtol(end, nullptr, 10);
  return user + system;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const std::size_t index =
      std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()));
  return values[index];
}

void IdleCpuAtPrompt(benchmark::State& state) {
  for (auto _ : state) {
    TempFolder folder;
    PtyProcess craps(door_run(folder));
    if (!asks_the_question(state, craps)) return;
    const double cpu_before = cpu_seconds(craps.pid());
    const long ticks_before = cpu_ticks(craps.pid());
    if (cpu_before < 0 || ticks_before < 0) {
      state.SkipWithError("cannot read the door's CPU time");
      return;
    }
    const auto start = Clock::now();
    craps.read_for(std::chrono::duration_cast<milliseconds>(kIdleLength));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpu_seconds(craps.pid()) - cpu_before;
    const long ticks = cpu_ticks(craps.pid()) - ticks_before;
    if (!craps.running()) {
      state.SkipWithError("the door ended while waiting");
      return;
    }
    const double percent = 100 * cpu / wall;
    const double tick_percent =
        100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    state.counters["cpu_us"] = cpu * 1e6;
    state.counters["cpu_%"] = percent;
    state.counters["cpu_%_by_ticks"] = tick_percent;
    goal("One door at a prompt for 10 s, % of one core", percent, kIdlePercentLimit, "%.4f");
    context("  CPU time it used meanwhile, us", cpu * 1e6, "%.0f");
    context("  the same from /proc/PID/stat utime+stime, %", tick_percent, "%.2f");
  }
}
BENCHMARK(IdleCpuAtPrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The door and 63 more at the graphics question together, for 30 s: the CPU all of them
// use as a share of one core.
void CrowdIdleAtPrompts(benchmark::State& state) {
  for (auto _ : state) {
    TempFolder folder;
    std::vector<std::unique_ptr<PtyProcess>> doors;
    for (int i = 0; i < kCrowd; ++i)
      doors.push_back(std::make_unique<PtyProcess>(door_run(folder)));
    for (auto& door : doors) {
      if (!asks_the_question(state, *door)) return;
    }
    double before = 0;
    for (auto& door : doors) before += cpu_seconds(door->pid());
    const auto start = Clock::now();
    doors.front()->read_for(std::chrono::duration_cast<milliseconds>(kCrowdIdleLength));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double after = 0;
    for (auto& door : doors) {
      if (!door->running()) {
        state.SkipWithError("a door ended while waiting");
        return;
      }
      after += cpu_seconds(door->pid());
    }
    const double percent = 100 * (after - before) / wall;
    state.counters["cpu_%"] = percent;
    goal("64 doors at prompts for 30 s together, % of one core", percent, kIdlePercentLimit,
         "%.4f");
  }
}
BENCHMARK(CrowdIdleAtPrompts)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One key or backspace to a program, timed until its echo is on the screen: the cursor
// stands one column past `home` after a key and on `home` after a backspace.
struct EchoTimer {
  PtyProcess& program;
  int home;
  std::vector<double> latencies_us{};

  bool type(bool key, bool keep) {
    const auto start = Clock::now();
    program.send(key ? "x" : "\b");
    const int column = key ? home + 1 : home;
    if (!program.wait_until([&] { return program.screen().cursor_column() == column; },
                            kPatience)) {
      return false;
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (keep) latencies_us.push_back(us);
    return true;
  }
};

// A program started in a pty of its own, once it says it is ready for keys.
std::unique_ptr<PtyProcess> echo_program(benchmark::State& state, const TempFolder& folder,
                                         std::vector<std::string> command) {
  ProgramRun run;
  run.program = command.front();
  run.arguments.assign(command.begin() + 1, command.end());
  run.folder = folder.path();
  auto program = std::make_unique<PtyProcess>(run);
  if (!shows_in_time(state, *program, "READY", "an echo program did not start")) return nullptr;
  return program;
}

// The door, a raw cat and the least poll() loop take their keys in turn, so that whatever
// else the machine does meanwhile weighs on all alike.
void KeyToEcho(benchmark::State& state) {
  for (auto _ : state) {
    TempFolder folder;
    PtyProcess craps(door_run(folder));
    if (!asks_the_question(state, craps)) return;
    auto cat =
        echo_program(state, folder, {"/bin/sh", "-c", "stty raw -echo && echo READY && exec cat"});
    auto polling = echo_program(state, folder, {POLL_ECHO_BINARY});
    if (!cat || !polling) return;

    EchoTimer door{craps, craps.screen().cursor_column()};
    EchoTimer limit{*cat, cat->screen().cursor_column()};
    EchoTimer least{*polling, polling->screen().cursor_column()};
    for (int i = 0; i < kKeystrokes + 20; ++i) {
      const bool key = i % 2 == 0, keep = i >= 20;  // the first few warm the path up
      if (!door.type(key, keep) || !limit.type(key, keep) || !least.type(key, keep)) {
        state.SkipWithError("an echo never came");
        return;
      }
    }
    const double door_median = percentile(door.latencies_us, 0.5);
    const double door_p99 = percentile(door.latencies_us, 0.99);
    const double cat_median = percentile(limit.latencies_us, 0.5);
    const double cat_p99 = percentile(limit.latencies_us, 0.99);
    const double poll_median = percentile(least.latencies_us, 0.5);
    state.counters["door_median_us"] = door_median;
    state.counters["door_p99_us"] = door_p99;
    state.counters["cat_median_us"] = cat_median;
    state.counters["cat_p99_us"] = cat_p99;
    state.counters["poll_loop_median_us"] = poll_median;
    context("Key to echo, door median, us", door_median);
    context("Key to echo, raw cat median, us", cat_median);
    context("Key to echo, least poll() loop median, us", poll_median);
    goal("Key to echo, door median / cat median", door_median / cat_median, kEchoMedianLimit);
    context("Key to echo, door median / least poll() loop median", door_median / poll_median,
            "%.2f");
    context("Key to echo, door 99th percentile, us", door_p99);
    context("Key to echo, raw cat 99th percentile, us", cat_p99);
    goal("Key to echo, door p99 / cat p99", door_p99 / cat_p99, kEchoP99Limit);
  }
}
BENCHMARK(KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the start of the door in a fresh folder to the graphics question on its screen,
// beside an exec of /bin/true on a pty to its end, taken in turn.
void StartToQuestion(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> door_ms, true_ms;
    for (int run = 0; run < kStartRuns; ++run) {
      TempFolder folder;
      auto start = Clock::now();
      {
        PtyProcess craps(door_run(folder));
        if (!asks_the_question(state, craps)) return;
        door_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
      ProgramRun true_run;
      true_run.program = "/bin/true";
      true_run.folder = folder.path();
      start = Clock::now();
      PtyProcess nothing(true_run);
      if (!nothing.wait_exit(kPatience)) {
        state.SkipWithError("/bin/true did not end");
        return;
      }
      true_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const double door = percentile(door_ms, 0.5), nothing = percentile(true_ms, 0.5);
    state.counters["median_ms"] = door;
    state.counters["true_median_ms"] = nothing;
    context("Start to the graphics question in LOCAL, median, ms", door, "%.2f");
    context("Exec of /bin/true on a pty, median, ms", nothing, "%.2f");
    goal("Start to the question / exec of /bin/true", door / nothing, kStartLimit);
  }
}
BENCHMARK(StartToQuestion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return craps::bench::print_figures() == 0 ? 0 : 1;
}
