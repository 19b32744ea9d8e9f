// The autocorrelation analysis against the plain per-lag loop, side by side.
//
// The literal benchmarks run first and leave their time per column behind;
// each fast benchmark of the same N reports `x_literal`, the literal time
// per column divided by its own, so the speed-up is read off one run.
// At N = 1,024,000 the literal loop takes seconds per column and runs once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "corr/autocorr.h"
#include "corr/literal_autocorr.h"
#include "corr/series_maker.h"

namespace cgpotts {
namespace {

std::map<std::int64_t, double>& literal_seconds() {
  static std::map<std::int64_t, double> s;
  return s;
}

const std::vector<double>& series(std::int64_t n, int column) {
  static std::map<std::pair<std::int64_t, int>, std::vector<double>> cache;
  auto [it, fresh] = cache.try_emplace({n, column});
  if (fresh) it->second = testing::correlated_series(n, 0.99, 0.5 * column, 100 + column);
  return it->second;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LiteralOneColumn(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const std::vector<double>& x = series(n, 1);
  std::vector<double> auto_(MxLag + 1), accu(MxLag + 2);
  double total = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    literal::autocorrelation(x.data(), n, auto_.data(), accu.data());
    benchmark::DoNotOptimize(accu.data());
    total += seconds_since(t0);
  }
  literal_seconds()[n] = total / static_cast<double>(state.iterations());
  state.counters["products"] =
      benchmark::Counter(static_cast<double>(n) * (MxLag + 1), benchmark::Counter::kIsIterationInvariantRate);
}

void report_ratio(benchmark::State& state, std::int64_t n, int columns, double total) {
  const double per_column = total / static_cast<double>(state.iterations()) / columns;
  const auto lit = literal_seconds().find(n);
  if (lit != literal_seconds().end()) state.counters["x_literal"] = lit->second / per_column;
  state.counters["products"] =
      benchmark::Counter(static_cast<double>(n) * (MxLag + 1) * columns, benchmark::Counter::kIsIterationInvariantRate);
}

// range(0) = N, range(1) = threads (0: the default for N).
void BM_FastOneColumn(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : autocorr_threads(n);
  const std::vector<double>& x = series(n, 1);
  std::vector<double> auto_(MxLag + 1), accu(MxLag + 2);
  double total = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    autocorrelation(x.data(), n, auto_.data(), accu.data(), threads);
    benchmark::DoNotOptimize(accu.data());
    total += seconds_since(t0);
  }
  state.counters["threads"] = threads;
  report_ratio(state, n, 1, total);
}

// The four columns of a run, as the analysis computes them.
void BM_FastFourColumns(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : autocorr_threads(n);
  std::vector<std::vector<double>> out(8, std::vector<double>(MxLag + 2));
  const double* xs[4];
  double* autos[4];
  double* accus[4];
  for (int c = 0; c < 4; ++c) {
    xs[c] = series(n, c + 1).data();
    autos[c] = out[2 * c].data();
    accus[c] = out[2 * c + 1].data();
  }
  double total = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    autocorrelation_many(4, xs, n, autos, accus, threads);
    benchmark::DoNotOptimize(accus[3]);
    total += seconds_since(t0);
  }
  state.counters["threads"] = threads;
  report_ratio(state, n, 4, total);
}

// The text of one file (5001 lines), which the analysis formats per column.
void BM_FileText(benchmark::State& state) {
  std::vector<double> auto_(MxLag + 1), accu(MxLag + 2);
  autocorrelation(series(100000, 1).data(), 100000, auto_.data(), accu.data(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(autocorr_text(auto_.data(), accu.data()));
}

BENCHMARK(BM_LiteralOneColumn)->Arg(1024000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralOneColumn)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralOneColumn)->Arg(12345)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastOneColumn)
    ->ArgsProduct({{1024000, 100000, 12345}, {1, 0}})
    ->ArgNames({"N", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastFourColumns)
    ->ArgsProduct({{1024000, 100000}, {1, 0}})
    ->ArgNames({"N", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cgpotts
