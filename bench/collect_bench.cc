// Collecting a synthetic campaign of 100 and 1000 runs (ten sizes, L = 8 to
// 80 at q = 2, and as many seeds each; every run folder as a campaign leaves
// it: params, exit_status, summary.json, the results file and the four
// autocorrelation files of 5001 lines). The tree is made once per size in
// a temporary folder and removed at the end.
//
//   BM_CollectCommand/runs:N/again:A
//                        the whole `cgpotts campaign collect DIR` in its own
//                        process (reading, exact values, tables, gnuplot,
//                        report), wall time; again:0 computes the exact
//                        values, again:1 takes them back from DIR/exact.csv.
//                        The binary is CGPOTTS_BIN or the one of this build.
//   BM_ReadAndCombine/N  reading the runs and combining the seeds, in this
//                        process, without exact values or plots.
//   BM_ExactValues       the exact values those runs are compared with (rows
//                        and Binder ratio of each size, tau_int at nw = 1),
//                        computed as collect does (one at a time); once,
//                        since they are kept once computed.
//
// Run: build/bench/collect_bench --benchmark_min_time=1x (results in
// docs/collect.md).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "collect/exact_lookup.h"
#include "collect/run_folders.h"
#include "collect/run_reader.h"
#include "collect/seeds.h"

namespace {

using namespace cgpotts;
using namespace cgpotts::collect_test;

constexpr int kSizes[] = {8, 12, 16, 24, 32, 40, 48, 56, 64, 80};

// The tree of n runs, made on first use.
const fs::path& tree(int n) {
  static std::map<int, std::unique_ptr<TempDir>> trees;
  auto& t = trees[n];
  if (!t) {
    t = std::make_unique<TempDir>();
    const int seeds = n / 10;
    for (int l : kSizes)
      for (int seed = 1; seed <= seeds; ++seed) {
        Synthetic s = synthetic(l, 2, seed, 10000, 100);
        for (int c = 1; c <= kSeries; ++c) s.rho_tau[c] = 0.5 * c * std::sqrt(static_cast<double>(l));
        write_synthetic(t->path() / "runs" / campaign_name(l, 2, seed), s);
      }
  }
  return t->path();
}

std::string binary() {
  const char* bin = std::getenv("CGPOTTS_BIN");
  return bin ? bin : CGPOTTS_BENCH_BIN;
}

// range(1) = 0: DIR/exact.csv removed before each collect, so that the
// exact values are computed; 1: kept from the collect before.
void BM_CollectCommand(benchmark::State& state) {
  const fs::path& dir = tree(static_cast<int>(state.range(0)));
  const bool again = state.range(1) == 1;
  const std::string cmd =
      e2e::shell_quote(binary()) + " campaign collect " + e2e::shell_quote(dir.string()) + " >/dev/null 2>&1";
  if (again && std::system(cmd.c_str()) != 0) state.SkipWithError("collect failed");
  for (auto _ : state) {
    if (!again) {
      state.PauseTiming();
      fs::remove(dir / "exact.csv");
      state.ResumeTiming();
    }
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("collect failed");
  }
  state.counters["runs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_CollectCommand)
    ->ArgsProduct({{100, 1000}, {0, 1}})
    ->ArgNames({"runs", "again"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ReadAndCombine(benchmark::State& state) {
  const fs::path& dir = tree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto runs = collect::read_runs(dir);
    const auto sets = collect::parameter_sets(runs);
    benchmark::DoNotOptimize(sets.data());
    if (runs.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("runs missing");
  }
}
BENCHMARK(BM_ReadAndCombine)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExactValues(benchmark::State& state) {
  std::vector<collect::ExactKey> keys;
  for (int l : kSizes) keys.push_back({l, 2.0, 1});
  for (auto _ : state) collect::prepare_exact(keys);
}
BENCHMARK(BM_ExactValues)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
