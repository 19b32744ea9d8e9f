// Cost of a sweep per vertex as the graph grows, L = 64 to 8192 (V = 4096
// to 67,108,864; the sizes above the build's MxL are left out), q = 2 and 4.
// Each benchmark measures three things side by side in rounds, the order
// turning every round so that the machine's moods fall on all alike: a sweep
// on one thread, a sweep with the helper thread, and the floor of the same
// sweep (only its draws and geometric steps: one draw per cluster, one per
// tried pair and the one that ends the walk, the steps by the batch kernels,
// for the counts of the one-thread sweep of that round). Counters, in ns per
// vertex per sweep: the median and 25th percentile of each (one, helped,
// floor), the median of the first half of the one-thread sweeps (cl2sp:
// joining the bonds, recolouring the clusters), and the ratios of the
// medians (one/floor, helped/floor).
// bench/vertex_cost.sh runs it and plots the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "input/capacities.h"
#include "rng/rng.h"
#include "sweep/geometric_step.h"
#include "sweep/steps_ahead.h"
#include "sweep/sweep.h"
#include "sweep_setup.h"

namespace {

using namespace cgpotts;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// The floor: the draws of one sweep with the given counts, the steps made
// by the batch kernels from the buffer.
void floor_sweep(Rng& r, const bench::Counts& n, double fpb) {
  std::int32_t steps[kStepBatch];
  double acc = 0;
  for (std::int64_t k = 0; k < n.clusters; ++k) acc += rn(r);
  std::int64_t pos = 0, left = n.tried + 1;
  while (left > 0) {
    const int m = static_cast<int>(std::min<std::int64_t>({upcoming_words(r), kStepBatch, left}));
    step_batch(upcoming(r), m, fpb, steps);
    for (int k = 0; k < m; ++k) pos += steps[k];
    take_words(r, m);
    left -= m;
  }
  benchmark::DoNotOptimize(acc);
  benchmark::DoNotOptimize(pos);
}

double percentile(std::vector<double> x, double p) {
  std::sort(x.begin(), x.end());
  return x[static_cast<std::size_t>(p * static_cast<double>(x.size() - 1) + 0.5)];
}

void BM_VertexCost(benchmark::State& state) {
  const std::int32_t l = static_cast<std::int32_t>(state.range(0)), q = static_cast<std::int32_t>(state.range(1));
  const std::int32_t v = l * l;
  const double dv = static_cast<double>(v);
  // Away from the reset: 20 sweeps, 6 on the largest graphs (seconds each).
  bench::Warmed w(v, q, l <= 1024 ? 20 : 6);
  StepsAhead ahead(*w.r, w.s.fpb, v);
  auto floor_rng = std::make_unique<Rng>();
  set_rng(*floor_rng, 2);
  // Timed sweeps per variant and round: about 2^22 vertex-sweeps, at least
  // two (the helper has the steps of the second one ready).
  const int per_round = std::clamp(static_cast<int>((1 << 22) / v), 2, 64);
  std::vector<double> t[3];        // ns per vertex: one thread, helped, floor
  std::vector<double> first_half;  // cl2sp's share of the one-thread sweeps
  bench::Counts counts{v, v};
  std::int64_t round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const int variant = static_cast<int>((i + round) % 3);
      if (variant == 2) {
        for (int k = 0; k < per_round; ++k) {
          const auto a = Clock::now();
          floor_sweep(*floor_rng, counts, w.s.fpb);
          t[2].push_back(seconds_since(a) * 1e9 / dv);
        }
        continue;
      }
      StepsAhead* helper = variant == 1 ? &ahead : nullptr;
      markov(w.s, *w.r, helper);  // untimed, after the switch
      for (int k = 0; k < per_round; ++k) {
        const std::uint64_t p0 = stream_position(*w.r);
        const auto a = Clock::now();
        cl2sp(w.s, *w.r, helper);
        const std::uint64_t p1 = stream_position(*w.r);
        const auto b = Clock::now();
        sp2cl(w.s, *w.r, helper);
        t[variant].push_back(seconds_since(a) * 1e9 / dv);
        if (variant == 0) first_half.push_back(std::chrono::duration<double>(b - a).count() * 1e9 / dv);
        if (variant == 0)
          counts = {static_cast<std::int64_t>(p1 - p0), static_cast<std::int64_t>(stream_position(*w.r) - p1 - 1)};
      }
    }
    ++round;
  }
  const char* names[3] = {"one", "helped", "floor"};
  double p50[3];
  for (int i = 0; i < 3; ++i) {
    p50[i] = percentile(t[i], 0.5);
    state.counters[std::string(names[i]) + "_p50"] = p50[i];
    state.counters[std::string(names[i]) + "_p25"] = percentile(t[i], 0.25);
  }
  state.counters["one_cl2sp_p50"] = percentile(first_half, 0.5);
  state.counters["one/floor"] = p50[0] / p50[2];
  state.counters["helped/floor"] = p50[1] / p50[2];
  state.counters["draws/V"] = static_cast<double>(counts.clusters + counts.tried + 1) / dv;
}

// Rounds per size: 8 up to L = 2048, 4 on the larger graphs (about 15 s a
// round at L = 8192).
void small_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t l = 64; l <= MxL && l <= 2048; l *= 2)
    for (int q : {2, 4}) b->Args({l, q});
}
void large_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t l = 4096; l <= MxL && l <= 8192; l *= 2)
    for (int q : {2, 4}) b->Args({l, q});
}
BENCHMARK(BM_VertexCost)->Apply(small_sizes)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexCost)->Apply(large_sizes)->Iterations(4)->Unit(benchmark::kMillisecond);

// Anonymous memory of the process in huge pages, MiB.
double huge_pages_mib() {
  std::ifstream f("/proc/self/smaps_rollup");
  std::string key;
  double kib = 0;
  while (f >> key) {
    if (key == "AnonHugePages:") {
      f >> kib;
      break;
    }
  }
  return kib / 1024.0;
}

// The per-vertex arrays of w moved to storage without the huge-page advice
// (what allocate gave them before it asked for huge pages).
void without_huge_pages(SweepState& s) {
  std::vector<std::int8_t> st(s.st);
  std::vector<std::int32_t> parent(s.parent);
  std::vector<std::uint8_t> packed(s.packed);
  std::vector<std::int32_t> ends;
  ends.reserve(s.bond_ends.capacity());
  ends.assign(s.bond_ends.begin(), s.bond_ends.end());
  s.st.swap(st);
  s.parent.swap(parent);
  s.packed.swap(packed);
  s.bond_ends.swap(ends);
}

// Huge pages against small ones, side by side: two copies of the same state
// and stream, one as allocate makes it (huge pages advised) and one moved to
// plain storage, swept in turn (the order switching each round), so both
// make exactly the same sweeps. Counters: medians of ns per vertex per sweep
// (huge, small) and small/huge, one thread (the argument helped = 0) or each
// copy with its own helper (1); and the MiB in huge pages.
void BM_HugePages(benchmark::State& state) {
  const std::int32_t l = static_cast<std::int32_t>(state.range(0)), q = static_cast<std::int32_t>(state.range(1));
  const bool helped = state.range(2) != 0;
  const std::int32_t v = l * l;
  const double dv = static_cast<double>(v);
  bench::Warmed a(v, q, 6), b(v, q, 6);
  without_huge_pages(b.s);
  std::unique_ptr<StepsAhead> ha, hb;
  if (helped) {
    ha = std::make_unique<StepsAhead>(*a.r, a.s.fpb, v);
    hb = std::make_unique<StepsAhead>(*b.r, b.s.fpb, v);
  }
  std::vector<double> t[2];
  std::int64_t round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      const int variant = static_cast<int>((i + round) % 2);
      bench::Warmed& w = variant == 0 ? a : b;
      const auto start = Clock::now();
      markov(w.s, *w.r, variant == 0 ? ha.get() : hb.get());
      t[variant].push_back(seconds_since(start) * 1e9 / dv);
    }
    ++round;
  }
  if (a.s.nbonds != b.s.nbonds || a.s.m1[1] != b.s.m1[1]) state.SkipWithError("the two copies differ");
  const double huge = percentile(t[0], 0.5), small = percentile(t[1], 0.5);
  state.counters["huge"] = huge;
  state.counters["small"] = small;
  state.counters["small/huge"] = small / huge;
  state.counters["huge_MiB"] = huge_pages_mib();
}
void huge_page_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t l = 1024; l <= MxL && l <= 8192; l *= 2)
    for (int q : {2, 4})
      for (int helped : {0, 1}) b->Args({l, q, helped});
}
BENCHMARK(BM_HugePages)->Apply(huge_page_sizes)->Iterations(12)->Unit(benchmark::kMillisecond);

}  // namespace
