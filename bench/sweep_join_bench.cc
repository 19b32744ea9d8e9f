// Where the one-thread cl2sp's two ways pay: joining the bonds last row
// first against in increasing order with both ends fetched ahead, and the
// recolouring scan with and without the parent's state fetched ahead. For
// L = 256 to 8192 (as far as the build's MxL), q = 2 and 4, the four
// combinations take turns in rounds on the same chain (each one whole
// sweep, its cl2sp timed), the order turning every round. Counters: the
// median cl2sp in ns per vertex of each (rows, rows_fetch, fwd, fwd_fetch)
// and the ratios against rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "input/capacities.h"
#include "sweep/sweep.h"
#include "sweep_setup.h"

namespace {

using namespace cgpotts;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  return x[x.size() / 2];
}

void BM_OneThreadCl2sp(benchmark::State& state) {
  const std::int32_t l = static_cast<std::int32_t>(state.range(0)), q = static_cast<std::int32_t>(state.range(1));
  const std::int32_t v = l * l;
  bench::Warmed w(v, q, l <= 1024 ? 10 : 4);
  const int per_round = std::clamp(static_cast<int>((1 << 22) / v), 1, 32);
  constexpr int kBig = 1 << 30;  // a size no graph reaches: the way is off
  const OneThreadTuning ways[4] = {{kBig, kBig}, {kBig, 0}, {0, kBig}, {0, 0}};
  const char* names[4] = {"rows", "rows_fetch", "fwd", "fwd_fetch"};
  std::vector<double> t[4];
  const OneThreadTuning was = one_thread_tuning(ways[0]);
  std::int64_t round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      const int way = static_cast<int>((i + round) % 4);
      one_thread_tuning(ways[way]);
      for (int k = 0; k < per_round; ++k) {
        const auto a = Clock::now();
        cl2sp(w.s, *w.r);
        t[way].push_back(std::chrono::duration<double>(Clock::now() - a).count() * 1e9 / v);
        sp2cl(w.s, *w.r);
      }
    }
    ++round;
  }
  one_thread_tuning(was);
  for (int i = 0; i < 4; ++i) state.counters[names[i]] = median(t[i]);
  for (int i = 1; i < 4; ++i) state.counters[std::string(names[i]) + "/rows"] = median(t[i]) / median(t[0]);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t l = 256; l <= MxL && l <= 8192; l *= 2)
    for (int q : {2, 4}) b->Args({l, q});
}
BENCHMARK(BM_OneThreadCl2sp)->Apply(sizes)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
