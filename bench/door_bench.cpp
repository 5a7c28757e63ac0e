// The door as the sysop meets it, measured on this machine: CPU used while it waits at a
// prompt, how fast a key comes back as an echo (beside a raw-mode cat on the same kind of
// pty), and how long start-up takes to reach the first question. Each figure is a
// benchmark counter and, at the end, one line of a summary table.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
constexpr int kKeystrokes = 400;
constexpr int kStartRuns = 15;

// name -> text, printed after the benchmarks in the order they ran
std::vector<std::pair<std::string, std::string>> summary;

void note(const std::string& name, const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  summary.emplace_back(name, text);
}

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
    note("CPU at a prompt for 10 s, % of one core (goal <= 0.1)", "%.4f", percent);
    note("  CPU time used meanwhile, us", "%.0f", cpu * 1e6);
    note("  the same from /proc/PID/stat utime+stime, %", "%.2f", tick_percent);
  }
}
BENCHMARK(IdleCpuAtPrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Types a key and backspace in turn, and times each until its echo is on the screen.
// `home` is the cursor column before the first key.
std::vector<double> echo_latencies_us(PtyProcess& program, int home) {
  std::vector<double> latencies;
  for (int i = 0; i < kKeystrokes + 20; ++i) {
    const bool key = i % 2 == 0;
    const int column = key ? home + 1 : home;
    const auto start = Clock::now();
    program.send(key ? "x" : "\b");
    if (!program.wait_until([&] { return program.screen().cursor_column() == column; },
                            kPatience)) {
      return {};
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (i >= 20) latencies.push_back(us);  // the first few warm the path up
  }
  return latencies;
}

void KeyToEcho(benchmark::State& state) {
  for (auto _ : state) {
    TempFolder folder;
    PtyProcess craps(door_run(folder));
    if (!asks_the_question(state, craps)) return;
    const std::vector<double> door = echo_latencies_us(craps, craps.screen().cursor_column());

    ProgramRun cat_run;
    cat_run.program = "/bin/sh";
    cat_run.arguments = {"-c", "stty raw -echo && echo READY && exec cat"};
    cat_run.folder = folder.path();
    PtyProcess cat(cat_run);
    if (!shows_in_time(state, cat, "READY", "cat did not start")) return;
    const std::vector<double> limit = echo_latencies_us(cat, cat.screen().cursor_column());
    if (door.empty() || limit.empty()) {
      state.SkipWithError("an echo never came");
      return;
    }
    const double door_median = percentile(door, 0.5);
    const double cat_median = percentile(limit, 0.5);
    state.counters["door_median_us"] = door_median;
    state.counters["door_p99_us"] = percentile(door, 0.99);
    state.counters["cat_median_us"] = cat_median;
    state.counters["cat_p99_us"] = percentile(limit, 0.99);
    state.counters["median_ratio"] = door_median / cat_median;
    note("Key to echo, door median, us", "%.1f", door_median);
    note("Key to echo, door 99th percentile, us", "%.1f", percentile(door, 0.99));
    note("Key to echo, raw cat median, us", "%.1f", cat_median);
    note("Key to echo, raw cat 99th percentile, us", "%.1f", percentile(limit, 0.99));
    note("Door median / cat median (goal <= 2)", "%.2f", door_median / cat_median);
  }
}
BENCHMARK(KeyToEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void StartToQuestion(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> times;
    for (int run = 0; run < kStartRuns; ++run) {
      TempFolder folder;
      const auto start = Clock::now();
      PtyProcess craps(door_run(folder));
      if (!asks_the_question(state, craps)) return;
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["max_ms"] = percentile(times, 1.0);
    note("Start to the graphics question in LOCAL, median, ms", "%.2f", percentile(times, 0.5));
  }
}
BENCHMARK(StartToQuestion)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!summary.empty()) {
    std::printf("\nThe door on this machine\n");
    for (const auto& [name, value] : summary)
      std::printf("  %-56s %10s\n", name.c_str(), value.c_str());
  }
  return 0;
}
