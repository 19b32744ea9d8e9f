// The autocorrelation function of a series: the lag product sums, formed
// many lags at a time and shared among threads, then normalised.
//
// Each lag t has one product sum P(t) = x(0)x(t) + x(1)x(1+t) + ..., a chain
// of rounded additions from zero in increasing k, exactly as a plain per-lag
// loop forms it. The speed comes from running many of these chains side by
// side, never from regrouping one: a block of consecutive lags sits in the
// lanes of vector registers and shares each x(k); the k range is walked in
// chunks so the data of a group of blocks stays in the nearer caches (a
// block's partial sums are carried from chunk to chunk, which keeps each
// chain's order); groups of lags of every series are handed out to threads.
// No operand and no order of addition depends on the block, the chunk or the
// thread, so the values are bit-identical to the plain loop for any thread
// count and for any vector width.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "corr/autocorr.h"

namespace cgpotts {
namespace {

// Lanes of one vector register and registers of accumulators per lag block.
// Baseline x86-64 has 16 SSE2 registers of two doubles; with AVX (the host
// build) they hold four. The counts leave room for x(k) and one load.
#if defined(__AVX__)
constexpr int kLaneBytes = 32;
constexpr int kVecs = 12;
#else
constexpr int kLaneBytes = 16;
constexpr int kVecs = 7;
#endif
typedef double Lanes __attribute__((vector_size(kLaneBytes)));
constexpr int kLanes = kLaneBytes / static_cast<int>(sizeof(double));
constexpr int kBlock = kVecs * kLanes;  // lags per register block
constexpr int kLags = MxLag + 1;
constexpr int kBlocks = (kLags + kBlock - 1) / kBlock;
constexpr int kPadded = kBlocks * kBlock;  // lags MxLag+1.. of the last block are computed and dropped
// A group is the unit of work of a thread: about 256 lags. A chunk of k
// touches x(k0..k0+kChunk) and x(k0+t..) for the group's lags: some 50 KB.
constexpr int kGroupBlocks = std::max(1, 256 / kBlock);
constexpr int kGroups = (kBlocks + kGroupBlocks - 1) / kGroupBlocks;
constexpr std::int64_t kChunk = 2048;
constexpr int kMaxThreads = 16;

// acc[j] += x(k) * x(k + t0 + j) for k = ka..kb-1 and j = 0..kBlock-1, each
// product rounded, then added; x(k + t0 + kBlock - 1) must exist for every k.
void block_sums(const double* x, std::int64_t t0, std::int64_t ka, std::int64_t kb, double* acc) {
  Lanes a[kVecs];
  std::memcpy(a, acc, sizeof a);
  const double* y = x + t0;
  for (std::int64_t k = ka; k < kb; ++k) {
    const double xk = x[k];
    const double* yk = y + k;
#pragma GCC unroll 16
    for (int v = 0; v < kVecs; ++v) {
      Lanes yv;
      std::memcpy(&yv, yk + v * kLanes, sizeof yv);
      a[v] += xk * yv;
    }
  }
  std::memcpy(acc, a, sizeof a);
}

// Number of leading k that every lag of block b can take (k + tmax < n).
std::int64_t common_range(std::int64_t n, int b) {
  const std::int64_t tmax = static_cast<std::int64_t>(b) * kBlock + kBlock - 1;
  return std::max<std::int64_t>(0, n - tmax);
}

// The product sums of the lags of group g into p (padded per series).
void group_sums(const double* x, std::int64_t n, int g, double* p) {
  const int b_first = g * kGroupBlocks;
  const int b_end = std::min(kBlocks, b_first + kGroupBlocks);
  std::fill(p + b_first * kBlock, p + b_end * kBlock, 0.0);
  const std::int64_t k_end = common_range(n, b_first);
  for (std::int64_t k0 = 0; k0 < k_end; k0 += kChunk) {
    const std::int64_t k1 = std::min(k0 + kChunk, k_end);
    for (int b = b_first; b < b_end; ++b) {
      const std::int64_t kb = std::min(k1, common_range(n, b));
      if (kb > k0) block_sums(x, static_cast<std::int64_t>(b) * kBlock, k0, kb, p + b * kBlock);
    }
  }
  // The last few k of each lag, which the higher lags of its block lack,
  // continue the same chain.
  for (int b = b_first; b < b_end; ++b) {
    const std::int64_t k_from = common_range(n, b);
    for (int j = 0; j < kBlock; ++j) {
      const std::int64_t t = static_cast<std::int64_t>(b) * kBlock + j;
      if (t > MxLag) break;
      double s = p[t];
      for (std::int64_t k = k_from; k < n - t; ++k) s += x[k] * x[k + t];
      p[t] = s;
    }
  }
}

void normalise(std::int64_t n, double s1, const double* p, double* auto_, double* accu) {
  // S2 is the sum of x(k)*x(k) from zero in increasing k: the very chain
  // that gives P(0), so P(0) is S2 bit for bit.
  const double s2 = p[0];
  const double nd = static_cast<double>(n);
  const double mean = s1 / nd;
  const double mean2 = std::pow(mean, 2.0);
  const double variance = s2 / nd - mean2;
  accu[0] = -0.5;
  for (int t = 0; t <= MxLag; ++t) {
    // The pair count as a 32-bit integer, even when zero or negative:
    // 0/0 gives NaN at t = n, 0/negative gives -0 beyond.
    const std::int32_t pairs = static_cast<std::int32_t>(n - t);
    double a = p[t] / static_cast<double>(pairs);
    a = (a - mean2) / variance;
    auto_[t] = a;
    accu[t + 1] = accu[t] + a;
  }
}

}  // namespace

int autocorr_threads(std::int64_t n) {
  // Below about 2e7 products the work takes a few milliseconds on one core
  // and starting threads would not pay.
  if (n * static_cast<std::int64_t>(kLags) < 20'000'000) return 1;
  const unsigned hw = std::thread::hardware_concurrency();
  if (hw == 0) return 1;
  return std::min<int>(static_cast<int>(hw), kMaxThreads);
}

void autocorrelation_many(int count, const double* const* xs, std::int64_t n, double* const* autos,
                          double* const* accus, int threads) {
  if (count <= 0) return;
  std::vector<double> sums(static_cast<std::size_t>(count) * kPadded);
  std::vector<double> s1(static_cast<std::size_t>(count), 0.0);
  const int items = count * kGroups;
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next.fetch_add(1); i < items; i = next.fetch_add(1)) {
      const int c = i / kGroups;
      const int g = i % kGroups;
      const double* x = xs[c];
      if (g == 0) {
        double s = 0.0;
        for (std::int64_t k = 0; k < n; ++k) s += x[k];
        s1[static_cast<std::size_t>(c)] = s;
      }
      group_sums(x, n, g, sums.data() + static_cast<std::size_t>(c) * kPadded);
    }
  };
  const int wanted = std::clamp(threads, 1, std::min(items, kMaxThreads));
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(wanted - 1));
  for (int i = 1; i < wanted; ++i) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones running take the remaining items
    }
  }
  work();
  for (std::thread& th : pool) th.join();
  for (int c = 0; c < count; ++c)
    normalise(n, s1[static_cast<std::size_t>(c)], sums.data() + static_cast<std::size_t>(c) * kPadded, autos[c],
              accus[c]);
}

void autocorrelation(const double* x, std::int64_t n, double* auto_, double* accu, int threads) {
  autocorrelation_many(1, &x, n, &auto_, &accu, threads);
}

void autocorrelation(const double* x, std::int64_t n, double* auto_, double* accu) {
  autocorrelation(x, n, auto_, accu, autocorr_threads(n));
}

}  // namespace cgpotts
