// The vectorisable logarithms (double and single precision) and their
// guards: the bounds against std::log over many draws, and the batch steps
// against the plain steps, above all for draws whose exact x lies within a
// hair of a whole number.
#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "sweep/pair_kernels.h"
#include "sweep/sweep_fixture.h"

namespace cgpotts {
namespace {

double rel_gap(double u) {
  const double a = approx_log(u), l = std::log(u);
  return l == 0.0 ? std::fabs(a) : std::fabs(a - l) / std::fabs(l);
}

TEST(FastLog, WithinTwoToTheMinus34OfTheLibraryLog) {
  double worst = 0.0;
  // Every 2^-32 multiple is k 2^-32: a sweep of k over all magnitudes, the
  // ends, and the neighbourhood of every power of two and of sqrt(2) times one.
  for (std::uint64_t k = 1; k < (1ull << 32); k += 257) worst = std::max(worst, rel_gap(k * 0x1p-32));
  for (int e = 0; e < 32; ++e)
    for (double base : {1.0, 1.4142135623730951})
      for (std::int64_t d = -300; d <= 300; ++d) {
        const double k = std::round(base * std::ldexp(1.0, e)) + d;
        if (k >= 1 && k < 0x1p32) worst = std::max(worst, rel_gap(k * 0x1p-32));
      }
  for (std::uint64_t k = (1ull << 32) - 5000; k < (1ull << 32); ++k) worst = std::max(worst, rel_gap(k * 0x1p-32));
  EXPECT_LT(worst, 0x1p-34) << worst;
  EXPECT_GT(worst, 0x1p-36) << worst;  // the cut series, not a sharper log than claimed
  EXPECT_EQ(approx_log(1.0), 0.0);
}

// The single-precision logarithm against the bound its guard relies on:
// |approx_log_f - ln u| <= 2^-22 (1 + |ln u|), for the draws of all
// magnitudes, next to every power of two and sqrt(2) times one (where the
// reduction changes sides) and at the top end (where k rounds up to 2^32).
double gap_f(std::uint64_t k) {
  const double l = std::log(k * 0x1p-32);
  const double a = approx_log_f(testing::word_of(static_cast<double>(k) * 0x1p-32));
  return std::fabs(a - l) / (0x1p-22 * (1.0 + std::fabs(l)));
}

TEST(FastLogSingle, WithinTheGuardsBound) {
  double worst = 0.0;
  for (std::uint64_t k = 1; k < (1ull << 32); k += 257) worst = std::max(worst, gap_f(k));
  for (int e = 0; e < 32; ++e)
    for (double base : {1.0, 1.4142135623730951})
      for (std::int64_t d = -300; d <= 300; ++d) {
        const double k = std::round(base * std::ldexp(1.0, e)) + d;
        if (k >= 1 && k < 0x1p32) worst = std::max(worst, gap_f(static_cast<std::uint64_t>(k)));
      }
  for (std::uint64_t k = (1ull << 32) - 5000; k < (1ull << 32); ++k) worst = std::max(worst, gap_f(k));
  EXPECT_LT(worst, 0.5) << worst;   // within half the bound the guard assumes
  EXPECT_GT(worst, 0.05) << worst;  // and single precision, not something sharper
}

// The same bound for every one of the 2^32 - 1 words that give a draw above
// 0 (the draw 0 never takes this path). approx_log_f depends on the word
// only through the float kf that k rounds to, so the words are taken as the
// runs of consecutive k that share a kf (each run's end found by bisection,
// kf being monotone in k): ln u is monotone too, so over a run the gap is
// largest at one of its ends and the bound smallest at its top. The
// reference is the double-precision logarithm (within 2^-34 of ln u, added
// to the gap). The words are shared out among the machine's cores.
float rounded_k(std::uint64_t k) {  // as approx_log_f makes it
  return static_cast<float>(static_cast<std::int32_t>(k >> 16)) * 65536.0f +
         static_cast<float>(static_cast<std::int32_t>(k & 0xFFFFu));
}

double worst_of_words(std::uint64_t from, std::uint64_t to) {  // k in [from, to)
  double worst = 0.0;
  for (std::uint64_t k = std::max<std::uint64_t>(from, 1); k < to;) {
    const float kf = rounded_k(k);
    std::uint64_t lo = k, hi = std::min(to - 1, k + 1024);  // runs are at most 513 long
    while (lo < hi) {                                       // the last k' <= hi with the same kf
      const std::uint64_t mid = lo + (hi - lo + 1) / 2;
      if (rounded_k(mid) == kf) lo = mid;
      else hi = mid - 1;
    }
    const double a = approx_log_f(testing::word_of(static_cast<double>(k) * 0x1p-32));
    EXPECT_EQ(a, approx_log_f(testing::word_of(static_cast<double>(lo) * 0x1p-32))) << k << " " << lo;
    const double l0 = approx_log(static_cast<double>(k) * 0x1p-32), l1 = approx_log(static_cast<double>(lo) * 0x1p-32);
    const double gap = std::max(std::fabs(a - l0), std::fabs(a - l1)) + 0x1p-33 * std::fabs(l0);
    worst = std::max(worst, gap / (0x1p-22 * (1.0 + std::fabs(l1))));
    k = lo + 1;
  }
  return worst;
}

TEST(FastLogSingle, WithinTheGuardsBoundForEveryWord) {
  const unsigned n = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<double> worst(n, 0.0);
  std::vector<std::thread> workers;
  constexpr std::uint64_t kAll = 1ull << 32;
  constexpr std::uint64_t kPiece = 1ull << 20;  // pieces dealt out in turn: the small k have short runs
  for (unsigned t = 0; t < n; ++t)
    workers.emplace_back([&worst, t, n] {
      for (std::uint64_t at = t * kPiece; at < kAll; at += n * kPiece)
        worst[t] = std::max(worst[t], worst_of_words(at, at + kPiece));
    });
  for (auto& w : workers) w.join();
  const double all = *std::max_element(worst.begin(), worst.end());
  EXPECT_LT(all, 1.0) << all;
  EXPECT_GT(all, 0.05) << all;
}

// Batch steps of `words` against the plain step of each, in both builds of
// the kernels and in batches of odd lengths.
void expect_batch_exact(const std::vector<std::int32_t>& words, double fpb) {
  for (bool wide : {false, true}) {
    const bool before = use_wide_kernels(wide);
    for (std::size_t at = 0; at < words.size(); at += kStepBatch - 3) {
      const int n = static_cast<int>(std::min<std::size_t>(kStepBatch - 3, words.size() - at));
      std::int32_t steps[kStepBatch];
      step_batch(words.data() + at, n, fpb, steps);
      for (int k = 0; k < n; ++k)
        ASSERT_EQ(steps[k], literal::step_from(word_to_uniform(words[at + k]), fpb))
            << "fpb " << fpb << " word " << words[at + k] << (wide ? " (AVX2)" : " (baseline)");
    }
    use_wide_kernels(before);
  }
}

TEST(FastSteps, MatchThePlainStepOverManyDraws) {
  std::mt19937_64 gen(1);
  // Up to L = 8192 (V = 2^26): beyond |fpb| = 3e6 the draw 0 is kept out
  // of the lanes, and the steps of the smallest draws pass 2^30.
  for (std::int32_t v : {4, 9, 4096, 16384, 65536, 1048576, 4194304, 9000000, 16777216, 67108864})
    for (int q = 1; q <= 4; ++q) {
      std::vector<std::int32_t> w(1 << 16);
      for (auto& x : w) x = static_cast<std::int32_t>(gen());
      w[0] = INT32_MIN;      // the draw 0
      w[1] = INT32_MAX;      // the largest draw
      w[2] = INT32_MIN + 1;  // the smallest draw above 0: the longest step
      w[300] = INT32_MIN;    // the draw 0 again, in another kernel pass
      w[301] = INT32_MIN + 2;
      expect_batch_exact(w, testing::critical_fpb(q, v));
    }
}

TEST(FastSteps, TheLongestStepsOfTheLargestGraphsAreNotCapped) {
  // The smallest draw above 0, 2^-32, gives 1 + trunc(fpb ln 2^-32): at
  // L = 8192 about 1.49e9 for q = 1 and 4.5e8 for q = 4, past the 2^30 that
  // bounds the steps of graphs up to L = 1024, below 2^31 for every graph.
  const std::int32_t v = 8192 * 8192;
  for (int q = 1; q <= 4; ++q) {
    const double fpb = testing::critical_fpb(q, v);
    const double u = 0x1p-32;
    const double x = fpb * std::log(u);
    const std::int32_t want = 1 + static_cast<std::int32_t>(x);
    EXPECT_EQ(exact_step(u, fpb), want) << "q " << q;
    EXPECT_EQ(literal::step_from(u, fpb), want) << "q " << q;
    std::int32_t word = INT32_MIN + 1, step = 0;
    step_batch(&word, 1, fpb, &step);
    EXPECT_EQ(step, want) << "q " << q;
    if (q == 1) {
      EXPECT_GT(want, 1 << 30);
    }
    EXPECT_LT(x, 1.4886e9);
  }
}

// Draws whose exact x = fpb ln u is a whole number up to the last bits:
// choose u, then an fpb in [-max_scale, 0) that puts fpb ln u on an integer
// n <= n_max, and try u and its neighbours (`tries` times). Each must fall
// back or still give the plain step. Returns how many u were tried and how
// many of them lie within 1e-9 of the boundary.
struct BoundaryCases {
  int tried = 0, near = 0;
};

BoundaryCases expect_exact_next_to_boundaries(std::uint64_t seed, int tries, std::uint64_t n_max, double max_scale) {
  std::mt19937_64 gen(seed);
  std::vector<std::int32_t> words;
  BoundaryCases out;
  for (int t = 0; t < tries; ++t) {
    const std::uint32_t k = static_cast<std::uint32_t>(gen()) | 1u;
    const double u = k * 0x1p-32;
    const double n = 1.0 + static_cast<double>(gen() % n_max);
    const double fpb = n / std::log(u);
    if (!(fpb < 0.0 && fpb >= -max_scale)) continue;
    ++out.tried;
    words.clear();
    for (std::int64_t d = -2; d <= 2; ++d) {
      const std::int64_t kk = static_cast<std::int64_t>(k) + d;
      if (kk >= 0 && kk < (1ll << 32)) words.push_back(testing::word_of(static_cast<double>(kk) * 0x1p-32));
    }
    const double x = fpb * std::log(u);
    if (std::fabs(x - std::round(x)) < 1e-9) ++out.near;
    expect_batch_exact(words, fpb);
    if (::testing::Test::HasFatalFailure()) return out;
  }
  return out;
}

TEST(FastSteps, MatchThePlainStepNextToStepBoundaries) {
  const BoundaryCases c = expect_exact_next_to_boundaries(2, 20000, 5000000, 3.0e6);
  EXPECT_GT(c.near, 5000);  // the construction really sits on boundaries
  // The scales of the graphs beyond L = 1024, up to 8192, and past them.
  const BoundaryCases far = expect_exact_next_to_boundaries(6, 40000, 200000000, 9.0e7);
  EXPECT_GT(far.tried, 5000);
  EXPECT_GT(far.near, 1000);
}

TEST(FastSteps, MatchThePlainStepNextToStepBoundariesAtSmallScales) {
  // The same on the scales of the single-precision path, whose guard is
  // wider: each draw next to a boundary must go on to the double path.
  const BoundaryCases c = expect_exact_next_to_boundaries(4, 40000, 40000, kFloatScale);
  EXPECT_GT(c.tried, 5000);
}

TEST(FastSteps, FallBackRarelyAtTheRunsScales) {
  std::mt19937_64 gen(3);
  std::vector<std::int32_t> w(kStepBatch);
  std::int32_t steps[kStepBatch];
  // The guard is 2^-32 relative on either side of x = fpb ln u, so about
  // 2^-31 |fpb| of the draws fall back: under 0.1 % up to L = 1024, about
  // 1.6 % at L = 8192.
  for (std::int32_t v : {4096, 1048576, 67108864}) {
    const double fpb = testing::critical_fpb(2, v);
    long slow = 0, total = 0;
    for (int b = 0; b < 20000; ++b) {
      for (auto& x : w) x = static_cast<std::int32_t>(gen());
      slow += step_batch(w.data(), kStepBatch, fpb, steps);
      total += kStepBatch;
    }
    EXPECT_LT(slow, total * std::max(1e-3, 0x1p-30 * std::fabs(fpb))) << "V " << v;
  }
}

}  // namespace
}  // namespace cgpotts
