// What keeping a visit's files on the disk costs: a new caller's whole visit (the record
// added, one bet, the record written back, both bulletins replaced) played in-process on
// real files in a fresh folder of the temporary area, counting its syncs of files and
// folders and the time spent in them, beside the whole visit's time.
#include <chrono>

#include <benchmark/benchmark.h>

#include "bench/goals.h"
#include "support/game_world.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kVisits = 20;

void SyncsOfAVisit(benchmark::State& state) {
  for (auto _ : state) {
    double syncs = 0, sync_ms = 0, visit_ms = 0;
    for (int visit = 0; visit < kVisits; ++visit) {
      craps::testing::GameWorld game;
      game.write_players({craps::testing::player_record("ALICE", "12-20-1990", " 900")});
      game.console_answers({"Y", "", "P", "100", "", "Q", ""});
      game.bet_dice({4, 3});
      const auto start = Clock::now();
      if (game.play_local() != 0) {
        state.SkipWithError("the visit failed");
        return;
      }
      visit_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      const auto& files = game.world.faulty_files();
      syncs += files.syncs();
      sync_ms += std::chrono::duration<double, std::milli>(files.sync_time()).count();
    }
    state.counters["syncs"] = syncs / kVisits;
    state.counters["sync_ms"] = sync_ms / kVisits;
    craps::bench::context("A new caller's visit: syncs of files and folders", syncs / kVisits,
                          "%.0f");
    craps::bench::context("  their time, ms (mean of 20 visits)", sync_ms / kVisits, "%.2f");
    craps::bench::context("  the whole visit's time, ms", visit_ms / kVisits, "%.2f");
  }
}
BENCHMARK(SyncsOfAVisit)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
