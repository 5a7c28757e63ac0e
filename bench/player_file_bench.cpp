// The player file at its largest: ranking it, and searching it for a caller who is not in
// it, in a file of a million records (59 MB). Each is a benchmark counter as a multiple of
// the time one plain sequential read of the same file takes (as `cat FILE > /dev/null`
// does: 128 KiB at a time), with the peak memory it added.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/goals.h"
#include "common/random.h"
#include "game/player_file.h"
#include "game/scoreboard.h"
#include "platform/posix_platform.h"
#include "support/folder_platform.h"
#include "sysop/player_list.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kRecords = 1'000'000;
constexpr int kReadRuns = 9;
// The limits: a multiple of one read of the file, and memory that stays flat however
// many records there are (the file itself is some 57,000 KiB).
constexpr double kReadLimit = 2;
constexpr double kPeakAddedLimitKib = 1024;
// The listing holds one part of its records and their keys at a time, whatever the file,
// and grows no faster than the file: four times the records, at most five times the time.
constexpr double kListingPeakLimitKib = 4096;
constexpr double kListingGrowthLimit = 5;

// The folder with the big player file, made once and removed at exit.
struct BigPlayerFile {
  BigPlayerFile() {
    char pattern[] = "/tmp/craps-bench-XXXXXX";
    folder = mkdtemp(pattern);
    path = folder + "/CRAPSUSR.DAT";
    std::ofstream out(path, std::ios::binary);
    std::string chunk;
    std::uint64_t state = 12345;
    for (std::uint64_t n = 1; n <= kRecords; ++n) {
      char name[31], money[16];
      std::snprintf(name, sizeof name, "%-30s", ("PLAYER " + std::to_string(n)).c_str());
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const unsigned amount = static_cast<unsigned>(state >> 40) % 100000;
      std::snprintf(money, sizeof money, "%-15s",
                    amount == 0 ? "0" : (" " + std::to_string(amount)).c_str());
      chunk.append(name, 30).append("12-20-1990").append(4, '\0').append(money, 15);
      if (chunk.size() >= (1 << 20)) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  ~BigPlayerFile() { fs::remove_all(folder); }
  std::string folder, path;
};

BigPlayerFile& big_file() {
  static BigPlayerFile file;
  return file;
}

// One plain front-to-back read of the file, as cat makes it.
double read_once_seconds(const std::string& path) {
  std::vector<char> buffer(128 * 1024);
  const auto start = Clock::now();
  const int fd = open(path.c_str(), O_RDONLY);
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  close(fd);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double read_once_median(const std::string& path) {
  std::vector<double> runs;
  for (int i = 0; i < kReadRuns; ++i) runs.push_back(read_once_seconds(path));
  return median(runs);
}

// The process's peak resident memory in KiB, and a way to start counting it afresh.
long peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}
long current_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return peak_kib();
}
void restart_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Counts the lines of what it is given and keeps none of it.
struct CountingBuffer final : std::streambuf {
  std::uint64_t lines = 0;
  int_type overflow(int_type c) override {
    if (c == '\n') ++lines;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    lines += static_cast<std::uint64_t>(std::count(bytes, bytes + count, '\n'));
    return count;
  }
};

struct Door {
  Door()
      : platform(big_file().folder, craps::LocalTime{.year = 1990, .month = 12, .day = 21}),
        visit(platform, random) {
    visit.caller.local_mode = 1;
  }
  craps::testing::FolderPlatform platform;
  craps::SeededRandom random;
  craps::Visit visit;
};

// Runs `task` under the benchmark's loop and reports its median time as a multiple of
// one read of the file, and the peak memory it added.
template <typename Task, typename Undo>
void measure(benchmark::State& state, const std::string& what, Task&& task, Undo&& undo) {
  const std::string& path = big_file().path;
  const double read_seconds = read_once_median(path);
  const long before = current_kib();
  restart_peak();
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = Clock::now();
    task();
    runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    undo();
    state.ResumeTiming();
  }
  const double ratio = median(runs) / read_seconds;
  const auto added = static_cast<double>(peak_kib() - before);
  state.counters["read_once_ms"] = read_seconds * 1e3;
  state.counters["x_read_once"] = ratio;
  state.counters["peak_added_KiB"] = added;
  state.counters["peak_rss_KiB"] = static_cast<double>(peak_kib());  // the whole process
  craps::bench::context(what + ", median, ms", median(runs) * 1e3);
  craps::bench::context(what + ", one read of the file, median, ms", read_seconds * 1e3);
  craps::bench::goal(what + " / one read", ratio, kReadLimit);
  craps::bench::goal(what + ", peak memory added, KiB", added, kPeakAddedLimitKib, "%.0f");
}

void RankMillionPlayers(benchmark::State& state) {
  Door door;
  measure(
      state, "Rank 1M records", [&] { benchmark::DoNotOptimize(craps::rank_players(door.visit)); },
      [] {});
}
BENCHMARK(RankMillionPlayers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void SearchForAMissingCaller(benchmark::State& state) {
  Door door;
  const auto size = fs::file_size(big_file().path);
  measure(
      state, "Search 1M records (a new caller)",
      [&] {
        door.visit.caller.caller_name = "NOBODY BY THIS NAME";
        benchmark::DoNotOptimize(craps::load_player(door.visit));
      },
      // The new caller's record goes again, so every search reads the same million.
      [&] { fs::resize_file(big_file().path, size); });
}
BENCHMARK(SearchForAMissingCaller)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The sysop's listing of the million records and of a quarter of them: every row written,
// the file read once in parts. Four times the records may take at most five times as long,
// and the memory it adds stays flat, the ranking's parts going through a scratch file.
double list_seconds(const std::string& folder, std::uint64_t& rows) {
  const auto files = craps::make_posix_files(folder);
  CountingBuffer counting;
  std::ostream out(&counting);
  const auto start = Clock::now();
  craps::write_player_listing(*files, out, true);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  rows = counting.lines;
  return seconds;
}

void ListingGrowth(benchmark::State& state) {
  char pattern[] = "/tmp/craps-bench-XXXXXX";
  const std::string quarter = mkdtemp(pattern);
  fs::copy_file(big_file().path, quarter + "/CRAPSUSR.DAT");
  fs::resize_file(quarter + "/CRAPSUSR.DAT", kRecords / 4 * craps::kPlayerRecordSize);
  std::uint64_t rows = 0;
  list_seconds(big_file().folder, rows);  // the file in the page cache, as for the others
  const long before = current_kib();
  restart_peak();
  std::vector<double> whole_runs, quarter_runs;
  for (auto _ : state) {
    whole_runs.push_back(list_seconds(big_file().folder, rows));
    std::uint64_t quarter_rows = 0;
    quarter_runs.push_back(list_seconds(quarter, quarter_rows));
  }
  const auto added = static_cast<double>(peak_kib() - before);
  fs::remove_all(quarter);
  const double growth = median(whole_runs) / median(quarter_runs);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["growth"] = growth;
  state.counters["peak_added_KiB"] = added;
  craps::bench::context("--players --tsv of 1M records, median, ms", median(whole_runs) * 1e3);
  craps::bench::context("--players --tsv of 250k records, median, ms", median(quarter_runs) * 1e3);
  craps::bench::goal("--players of 4x the records / of 1x, time", growth, kListingGrowthLimit);
  craps::bench::goal("--players of 1M records, peak memory added, KiB", added, kListingPeakLimitKib,
                     "%.0f");
}
BENCHMARK(ListingGrowth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
