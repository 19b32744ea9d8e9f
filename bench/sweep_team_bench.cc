// Cost of a sweep per vertex on 1, 2, 4, 8 and all of the machine's
// processors, L = 64 to 8192 (as far as the build's MxL), q = 2 and 4. One
// chain; in each round every thread count takes its turn (the order turning
// every round), one untimed sweep after each switch, then the timed ones.
// "1" is the one-thread sweep (markov without helper); the others are the
// team's sweep called directly (at every size, also below the size from
// which the program uses it: ParallelSweep::kMinVertices). Counters: ns per
// vertex per sweep, medians (t1, t2, t4, t8, tall), and for 2 and all
// threads each phase's share (ns per vertex: join, roots, draws,
// sizes, states, sums, pack, steps, bonds, copy;
// as ParallelSweep::PhaseTimes says: draws and pack are the stream made on
// one thread where the join made too few, sums the part of them made
// outside the placement).
// bench/team_cost.sh runs it and plots the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "input/capacities.h"
#include "sweep/parallel_sweep.h"
#include "sweep_setup.h"

namespace {

using namespace cgpotts;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  return x[x.size() / 2];
}

void add_phases(benchmark::State& state, const char* tag, const ParallelSweep::PhaseTimes& t, double per) {
  const std::pair<const char*, double> phases[] = {
      {"join", t.join}, {"roots", t.roots}, {"draws", t.draws}, {"sizes", t.sizes}, {"states", t.states},
      {"sums", t.sums}, {"pack", t.pack},   {"steps", t.steps}, {"bonds", t.bonds}, {"copy", t.copy}};
  for (const auto& [name, sec] : phases) state.counters[std::string(tag) + "_" + name] = sec * per;
}

void BM_TeamSweep(benchmark::State& state) {
  const std::int32_t l = static_cast<std::int32_t>(state.range(0)), q = static_cast<std::int32_t>(state.range(1));
  const std::int32_t v = l * l;
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bench::Warmed w(v, q, l <= 1024 ? 10 : 3);
  ParallelSweep team(all);
  const int per_round = std::clamp(static_cast<int>((1 << 21) / v), 2, 8);
  const int counts[5] = {1, 2, 4, 8, all};
  const char* names[5] = {"t1", "t2", "t4", "t8", "tall"};
  std::vector<double> t[5];
  ParallelSweep::PhaseTimes phases[5];
  int timed[5] = {};
  std::int64_t round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      const int k = static_cast<int>((i + round) % 5);
      if (counts[k] > all) continue;
      team.team().set_size(counts[k]);
      auto sweep = [&] {
        if (counts[k] == 1) {
          markov(w.s, *w.r);
        } else {
          team.markov(w.s, *w.r);
        }
      };
      sweep();
      team.clear_times();
      for (int n = 0; n < per_round; ++n) {
        const auto a = Clock::now();
        sweep();
        t[k].push_back(std::chrono::duration<double>(Clock::now() - a).count() * 1e9 / v);
      }
      const auto& p = team.times();
      auto& acc = phases[k];
      acc.join += p.join, acc.roots += p.roots, acc.draws += p.draws;
      acc.sizes += p.sizes, acc.states += p.states, acc.sums += p.sums, acc.pack += p.pack;
      acc.steps += p.steps, acc.bonds += p.bonds, acc.copy += p.copy;
      timed[k] += per_round;
    }
    ++round;
  }
  for (int k = 0; k < 5; ++k)
    if (!t[k].empty()) state.counters[names[k]] = median(t[k]);
  add_phases(state, "p2", phases[1], 1e9 / v / std::max(1, timed[1]));
  add_phases(state, "pall", phases[4], 1e9 / v / std::max(1, timed[4]));
  state.counters["threads_all"] = all;
}

void small_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t l = 64; l <= MxL && l <= 2048; l *= 2)
    for (int q : {2, 4}) b->Args({l, q});
}
void large_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t l = 4096; l <= MxL && l <= 8192; l *= 2)
    for (int q : {2, 4}) b->Args({l, q});
}
BENCHMARK(BM_TeamSweep)->Apply(small_sizes)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamSweep)->Apply(large_sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
