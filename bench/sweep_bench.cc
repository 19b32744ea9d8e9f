// One sweep at L = 64 and L = 1024, q = 2 and 4: the fast sweep on one
// thread and with its helper thread (counter: the share of the sweep's own
// step look-ups the helper had ready), beside the plain one (30-slot lists laid out by slot over the full
// vertex capacity), and the floor: only the draws and geometric steps of the
// same sweep (one per cluster, one per tried pair plus one), with std::log
// and with the batch steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "rng/literal_rng.h"
#include "rng/rng.h"
#include "sweep/geometric_step.h"
#include "sweep/literal_sweep.h"
#include "sweep/steps_ahead.h"
#include "sweep/sweep.h"
#include "sweep_setup.h"

namespace {

using namespace cgpotts;

using bench::critical_fpb;

constexpr int kWarm = 20;  // sweeps before timing, away from the reset

struct Warmed : bench::Warmed {
  Warmed(std::int32_t v, int q) : bench::Warmed(v, q, kWarm) {}
};

// Times the sweeps of w, each half on its own (counters cl2sp and sp2cl, in
// microseconds per sweep), and the share of the bonds the helper had joined
// when the placement ended (linked).
void timed_sweeps(benchmark::State& state, Warmed& w, StepsAhead* helper = nullptr) {
  double linked = 0, bonds = 0, t1 = 0, t2 = 0;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    cl2sp(w.s, *w.r, helper);
    const auto b = std::chrono::steady_clock::now();
    sp2cl(w.s, *w.r, helper);
    const auto c = std::chrono::steady_clock::now();
    t1 += std::chrono::duration<double, std::micro>(b - a).count();
    t2 += std::chrono::duration<double, std::micro>(c - b).count();
    linked += static_cast<double>(w.s.linked);
    bonds += static_cast<double>(w.s.nbonds);
    benchmark::DoNotOptimize(w.s.m1[1]);
  }
  state.counters["cl2sp"] = benchmark::Counter(t1, benchmark::Counter::kAvgIterations);
  state.counters["sp2cl"] = benchmark::Counter(t2, benchmark::Counter::kAvgIterations);
  if (helper) state.counters["linked"] = bonds > 0 ? linked / bonds : 0.0;
}

void BM_FastSweep(benchmark::State& state) {
  const std::int32_t l = state.range(0), q = state.range(1), v = l * l;
  Warmed w(v, q);
  timed_sweeps(state, w);
}

// The same with the helper thread making the steps ahead.
void BM_FastSweepHelped(benchmark::State& state) {
  const std::int32_t l = state.range(0), q = state.range(1), v = l * l;
  Warmed w(v, q);
  StepsAhead ahead(*w.r, w.s.fpb, v);
  timed_sweeps(state, w, &ahead);
  const double asked = static_cast<double>(ahead.hits() + ahead.misses());
  state.counters["ready"] = asked > 0 ? static_cast<double>(ahead.hits()) / asked : 0.0;
}

void BM_LiteralSweep(benchmark::State& state) {
  const std::int32_t l = state.range(0), q = state.range(1), v = l * l;
  literal::LiteralSweep s;
  literal::allocate(s, v, q, critical_fpb(q, v), 1048576);  // the fixed capacity's layout
  literal::fill_m_tb(s);
  literal::clear_memory(s);
  auto r = std::make_unique<literal::LiteralRng>();
  literal::set_rng(*r, 1);
  auto draw = [&] { return literal::rn(*r); };
  for (int k = 0; k < kWarm; ++k) literal::markov(s, draw);
  for (auto _ : state) {
    literal::markov(s, draw);
    benchmark::DoNotOptimize(s.m1[1]);
  }
}

// The draw counts of a typical sweep of this size, measured once.
using bench::Counts;
Counts typical(std::int32_t v, int q) {
  Warmed w(v, q);
  return bench::sweep_counts(w);
}

void BM_FloorLibraryLog(benchmark::State& state) {
  const std::int32_t l = state.range(0), q = state.range(1), v = l * l;
  const Counts n = typical(v, q);
  const double fpb = critical_fpb(q, v);
  auto r = std::make_unique<Rng>();
  set_rng(*r, 1);
  for (auto _ : state) {
    double acc = 0;
    for (std::int64_t k = 0; k < n.clusters; ++k) acc += rn(*r);
    std::int64_t pos = 0;
    for (std::int64_t k = 0; k <= n.tried; ++k) pos += exact_step(rn(*r), fpb);
    benchmark::DoNotOptimize(acc);
    benchmark::DoNotOptimize(pos);
  }
}

void BM_FloorBatchSteps(benchmark::State& state) {
  const std::int32_t l = state.range(0), q = state.range(1), v = l * l;
  const Counts n = typical(v, q);
  const double fpb = critical_fpb(q, v);
  auto r = std::make_unique<Rng>();
  set_rng(*r, 1);
  std::int32_t steps[kStepBatch];
  for (auto _ : state) {
    double acc = 0;
    for (std::int64_t k = 0; k < n.clusters; ++k) acc += rn(*r);
    std::int64_t pos = 0, left = n.tried + 1;
    while (left > 0) {
      const int m = static_cast<int>(std::min<std::int64_t>({upcoming_words(*r), kStepBatch, left}));
      step_batch(upcoming(*r), m, fpb, steps);
      for (int k = 0; k < m; ++k) pos += steps[k];
      take_words(*r, m);
      left -= m;
    }
    benchmark::DoNotOptimize(acc);
    benchmark::DoNotOptimize(pos);
  }
}

// The helper measured side by side in one process: rounds of 16 timed
// sweeps with the helper and 16 on one thread, in turn (the order switching
// each round, 4 untimed sweeps after each switch), so that the machine's
// moods fall on both alike. Counters: the 25th and 50th percentiles of one
// sweep (us) in each variant, and the ratios one thread/helped by those
// percentiles and by the means (gain25, gain50, gain_mean).
void BM_HelperPaired(benchmark::State& state) {
  const std::int32_t l = state.range(0), q = state.range(1), v = l * l;
  Warmed w(v, q);
  StepsAhead ahead(*w.r, w.s.fpb, v);
  std::vector<double> t[2];  // helped, one thread
  std::int64_t round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const int variant = (i + round) % 2;
      StepsAhead* helper = variant == 0 ? &ahead : nullptr;
      for (int k = 0; k < 4; ++k) markov(w.s, *w.r, helper);
      for (int k = 0; k < 16; ++k) {
        const auto a = std::chrono::steady_clock::now();
        markov(w.s, *w.r, helper);
        const auto b = std::chrono::steady_clock::now();
        t[variant].push_back(std::chrono::duration<double, std::micro>(b - a).count());
      }
    }
    ++round;
  }
  auto pct = [](std::vector<double> x, double p) {
    std::sort(x.begin(), x.end());
    return x[static_cast<std::size_t>(p * static_cast<double>(x.size() - 1))];
  };
  auto mean = [](const std::vector<double>& x) {
    double sum = 0;
    for (double y : x) sum += y;
    return sum / static_cast<double>(x.size());
  };
  const char* names[2] = {"helped", "one"};
  for (int i = 0; i < 2; ++i) {
    state.counters[std::string(names[i]) + "_p25"] = pct(t[i], 0.25);
    state.counters[std::string(names[i]) + "_p50"] = pct(t[i], 0.5);
  }
  state.counters["gain25"] = pct(t[1], 0.25) / pct(t[0], 0.25);
  state.counters["gain50"] = pct(t[1], 0.5) / pct(t[0], 0.5);
  state.counters["gain_mean"] = mean(t[1]) / mean(t[0]);
}
// clang-format off
BENCHMARK(BM_HelperPaired)->Args({64, 2})->Args({64, 4})->Args({181, 2})->Iterations(400)->Unit(benchmark::kMillisecond);
// clang-format on
BENCHMARK(BM_HelperPaired)->Args({1024, 2})->Iterations(8)->Unit(benchmark::kMillisecond);

#define SIZES ->Args({64, 2})->Args({64, 4})->Args({1024, 2})->Args({1024, 4})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_FastSweep) SIZES;
BENCHMARK(BM_FastSweepHelped) SIZES;
BENCHMARK(BM_LiteralSweep) SIZES;
BENCHMARK(BM_FloorLibraryLog) SIZES;
BENCHMARK(BM_FloorBatchSteps) SIZES;

}  // namespace
