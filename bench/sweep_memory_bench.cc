// The memory floor of the sweep's access pattern on this machine: random
// reads of an array of 32-bit entries (the forest's), 2^20, 2^24 and 2^26 of
// them (4, 64 and 256 MiB, in huge pages as the sweep's arrays), on 1 to 15
// threads at once. Two kinds of read:
// - dependent: each read's address is the value of the one before (a walk
//   around one random cycle of the entries), so reads wait for each other:
//   the latency, what a find_root that misses costs;
// - independent: the addresses come from a list, each entry fetched 16 reads
//   ahead (as the joining fetches its bonds' ends): what memory delivers
//   when the reads can overlap, the floor of the joining and the scan.
// Each thread makes its own reads of the one shared array. Counter ns: wall
// time per read of all threads together (so 1.3 on 8 threads means eight
// reads in 10.4 ns); the median of 5 repetitions with random interleaving is
// what docs/performance.md quotes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "sweep/huge_pages.h"

namespace {

using namespace cgpotts;

struct Arrays {
  std::vector<std::int32_t> next;   // a random cycle through every entry
  std::vector<std::int32_t> where;  // random entries, for the independent reads
};

const Arrays& arrays(int log2) {
  static Arrays a[27];
  Arrays& x = a[log2];
  if (x.next.empty()) {
    const std::int32_t n = 1 << log2;
    std::mt19937_64 gen(static_cast<std::uint64_t>(log2));
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) order[i] = i;
    for (std::int32_t i = n - 1; i > 0; --i) std::swap(order[i], order[gen() % static_cast<std::uint64_t>(i)]);
    assign_huge(x.next, static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 0; i < n; ++i) x.next[order[i]] = order[(i + 1) % n];  // Sattolo: one cycle
    x.where.resize(std::size_t{1} << 24);
    for (auto& w : x.where) w = static_cast<std::int32_t>(gen() % static_cast<std::uint64_t>(n));
  }
  return x;
}

constexpr int kAhead = 16;

std::int64_t dependent(const std::int32_t* next, std::int32_t start, std::int64_t reads) {
  std::int32_t x = start;
  for (std::int64_t k = 0; k < reads; ++k) x = next[x];
  return x;
}

std::int64_t independent(const std::int32_t* a, const std::int32_t* where, std::int64_t reads) {
  std::int64_t sum = 0;
  for (std::int64_t k = 0; k < reads; ++k) {
    __builtin_prefetch(a + where[k + kAhead]);
    sum += a[where[k]];
  }
  return sum;
}

void BM_RandomReads(benchmark::State& state) {
  const int log2 = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const bool dep = state.range(2) == 0;
  const Arrays& x = arrays(log2);
  const std::int64_t reads = dep ? (1 << 19) : (1 << 22);  // per thread
  std::int64_t total_reads = 0;
  double seconds = 0;
  for (auto _ : state) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> team;
    std::vector<std::int64_t> out(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t)
      team.emplace_back([&, t] {
        ready.fetch_add(1);
        while (!go.load(std::memory_order_acquire)) {
        }
        const std::int32_t* w = x.where.data() + (static_cast<std::size_t>(t) << 18) % (x.where.size() / 2);
        out[t] = dep ? dependent(x.next.data(), t * 977, reads) : independent(x.next.data(), w, reads);
      });
    while (ready.load() < threads) {
    }
    const auto a = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (auto& th : team) th.join();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    state.SetIterationTime(s);
    seconds += s;
    total_reads += reads * threads;
    for (auto o : out) benchmark::DoNotOptimize(o);
  }
  state.counters["ns"] = seconds * 1e9 / static_cast<double>(total_reads);
}

void cases(benchmark::internal::Benchmark* b) {
  for (int dep : {0, 1})
    for (int log2 : {20, 24, 26})
      for (int t : {1, 2, 4, 6, 8, 10, 12, 15}) b->Args({log2, t, dep});
}
BENCHMARK(BM_RandomReads)->Apply(cases)->ArgNames({"log2", "threads", "indep"})->UseManualTime()->Iterations(3);

}  // namespace
