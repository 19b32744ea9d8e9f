// Block sums and means, and the binning analysis on hand-made block means:
// the correlation threshold, merges of even and odd counts, the 64-block
// floor, the variance guard, two blocks, the derived rows 13 and 14, and rows
// that are not numbers.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "meas/stats.h"

namespace cgpotts {
namespace {

// A Stats for n blocks whose rows 1..12 are all 0 except those set by the test.
struct Blocks {
  explicit Blocks(std::int32_t n) : nblck(n) {
    allocate(s, n);
    clear(s);
  }
  void set_row(int k, const std::function<double(int)>& value) {
    for (int b = 1; b <= nblck; ++b) s.obs(k, b) = value(b);
  }
  void analyse(std::int32_t v = 4) { stat_analy(s, nblck, v); }
  Stats s;
  std::int32_t nblck;
};

// The error bar and correlation of the final blocks x[0..n-1], the deviations
// taken from mean: sqrt(sum d^2 / (n (n-1))) and (sum d_b d_(b-1) / (n-1)) / (sum d^2 / n).
struct Summary {
  double dev, cor;
};
Summary summary(const std::vector<double>& x, double mean) {
  const double n = static_cast<double>(x.size());
  double s2 = 0.0, s11 = 0.0;
  for (std::size_t b = 0; b < x.size(); ++b) {
    const double d = x[b] - mean;
    s2 += d * d;
    if (b > 0) s11 += d * (x[b - 1] - mean);
  }
  return {std::sqrt(s2 / (n * (n - 1.0))), (s11 / (n - 1.0)) / (s2 / n)};
}

TEST(BlockAccumulation, SumsThenMeansOfOneBlockOnly) {
  Blocks t(3);
  for (int i = 1; i <= 12; ++i) t.s.quan[i] = i;
  coll_data(t.s, 2);
  for (int i = 1; i <= 12; ++i) t.s.quan[i] = 0.5 * i;
  coll_data(t.s, 2);
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(t.s.obs(i, 2), 1.5 * i);
    EXPECT_EQ(t.s.obs(i, 1), 0.0);
    EXPECT_EQ(t.s.obs(i, 3), 0.0);
  }
  t.s.obs(13, 2) = 7.0;
  t.s.obs(14, 2) = 8.0;
  norm_nsamp(t.s, 2, 2);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(t.s.obs(i, 2), 0.75 * i);
  EXPECT_EQ(t.s.obs(13, 2), 7.0) << "rows 13 and 14 are not block sums";
  EXPECT_EQ(t.s.obs(14, 2), 8.0);
}

// The mean is a sum times 1/nsamp, not a quotient: for 3 samples of 1 the
// two differ in the last bit.
TEST(BlockAccumulation, MeanIsSumTimesReciprocal) {
  Blocks t(2);
  t.s.obs(1, 1) = 0.7;
  norm_nsamp(t.s, 1, 3);
  EXPECT_EQ(t.s.obs(1, 1), 0.7 * (1.0 / 3.0));
}

// Two blocks: opposite deviations, correlation -1, prt false, no merge.
TEST(BinningAnalysis, TwoBlocksAreAnticorrelated) {
  Blocks t(2);
  t.s.obs(1, 1) = 1.0;
  t.s.obs(1, 2) = 3.0;
  t.analyse();
  EXPECT_EQ(t.nblck, 2);
  EXPECT_FALSE(t.s.prt);
  EXPECT_EQ(t.s.ave[1], 2.0);
  EXPECT_EQ(t.s.dev[1], 1.0);
  EXPECT_EQ(t.s.cor[1], -1.0);
  for (int k = 2; k <= 12; ++k) {
    EXPECT_EQ(t.s.ave[k], 0.0);
    EXPECT_EQ(t.s.dev[k], 0.0);
    EXPECT_EQ(t.s.cor[k], 0.0);
  }
}

// 66 blocks in equal pairs: strongly correlated, so one merge; the 33 merged
// blocks alternate in pairs of signs and are nearly uncorrelated, so the
// analysis ends there with prt true. The means stay those of the 66 blocks.
TEST(BinningAnalysis, EvenMerge) {
  Blocks t(66);
  const auto y = [](int b) { return ((b - 1) / 2) % 2 == 0 ? 1.0 : -1.0; };  // b = 1..33
  t.set_row(1, [&](int b) { return y((b + 1) / 2); });
  t.set_row(2, [](int b) { return 1e-9 * b; });  // a trend, but below the variance guard
  t.analyse();
  ASSERT_EQ(t.nblck, 33);
  EXPECT_TRUE(t.s.prt);
  std::vector<double> merged;
  for (int b = 1; b <= 33; ++b) {
    EXPECT_EQ(t.s.obs(1, b), y(b)) << "block " << b;
    EXPECT_EQ(t.s.obs(2, b), 0.5 * (1e-9 * (2 * b - 1) + 1e-9 * (2 * b))) << "block " << b;
    merged.push_back(y(b));
  }
  double sum = 0.0;
  for (int b = 1; b <= 66; ++b) sum += y((b + 1) / 2);
  EXPECT_EQ(t.s.ave[1], sum * (1.0 / 66.0));
  const Summary want = summary(merged, t.s.ave[1]);
  EXPECT_NEAR(t.s.dev[1], want.dev, 1e-15);
  EXPECT_NEAR(t.s.cor[1], want.cor, 1e-14);
  EXPECT_LE(std::fabs(t.s.cor[1]), 0.2);
}

// 130 blocks of a trend: 130 -> 65 -> 32 blocks. Block 65 of the first merge
// (old blocks 129 and 130) takes no part in the second; the deviations are
// still taken from the mean of all 130 blocks (65.5, not 64.5).
TEST(BinningAnalysis, OddCountDropsTheLastBlock) {
  Blocks t(130);
  t.set_row(1, [](int b) { return static_cast<double>(b); });
  t.analyse();
  ASSERT_EQ(t.nblck, 32);
  EXPECT_FALSE(t.s.prt);
  EXPECT_EQ(t.s.ave[1], 65.5);
  std::vector<double> final_blocks;
  for (int b = 1; b <= 32; ++b) {
    EXPECT_EQ(t.s.obs(1, b), 4.0 * b - 1.5) << "block " << b;
    final_blocks.push_back(4.0 * b - 1.5);
  }
  const Summary want = summary(final_blocks, 65.5);
  EXPECT_NEAR(t.s.dev[1], want.dev, 1e-12);
  EXPECT_NEAR(t.s.cor[1], want.cor, 1e-12);
  const Summary wrong_mean = summary(final_blocks, 64.5);
  EXPECT_GT(std::fabs(t.s.dev[1] - wrong_mean.dev), 1e-3);
}

// Correlations that never get small: merges go on while more than 64 blocks
// remain, and then prt is false.
TEST(BinningAnalysis, MergesStopAtTheFloor) {
  struct Case {
    std::int32_t start, final;
  };
  for (const Case c :
       {Case{2, 2}, Case{64, 64}, Case{65, 32}, Case{128, 64}, Case{129, 64}, Case{200, 50}, Case{1024, 64}}) {
    Blocks t(c.start);
    t.set_row(5, [](int b) { return 0.01 * b; });
    t.analyse();
    EXPECT_EQ(t.nblck, c.final) << "from " << c.start;
    EXPECT_FALSE(t.s.prt) << "from " << c.start;
    EXPECT_GT(std::fabs(t.s.cor[5]), 0.2) << "from " << c.start;
  }
}

// n block means with lag-one correlation `target` (as summary() computes it):
// an alternating pattern (correlation near -1) plus t times a step from +1 to
// -1 at the middle (near +1), t found by bisection.
std::vector<double> blocks_with_correlation(std::int32_t n, double target) {
  const auto make = [n](double t) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (std::int32_t b = 1; b <= n; ++b) x[b - 1] = (b % 2 == 0 ? 1.0 : -1.0) + t * (2 * b <= n ? 1.0 : -1.0);
    return x;
  };
  const auto cor_of = [](const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v;
    return summary(x, sum / static_cast<double>(x.size())).cor;
  };
  double lo = 0.0, hi = 100.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (cor_of(make(mid)) < target ? lo : hi) = mid;
  }
  std::vector<double> x = make(lo);
  EXPECT_NEAR(cor_of(x), target, 1e-12) << "the fixture missed its correlation";
  return x;
}

// The merge threshold is a block correlation of 0.2 in magnitude, on every
// row that decides: just inside it the blocks stay as they are and prt is
// true; just outside it more than 64 blocks are merged, and at most 64 give
// prt false without a merge.
TEST(BinningAnalysis, CorrelationThreshold) {
  struct Case {
    std::int32_t blocks;
    double cor;
    int row;
    std::int32_t final_blocks;
    bool prt;
  };
  const Case cases[] = {
      {66, 0.19, kEnergy, 66, true},        {66, 0.21, kEnergy, 33, false},        {66, -0.19, kEnergy, 66, true},
      {66, -0.21, kEnergy, 33, false},      {66, 0.19, kClusterS2, 66, true},      {66, 0.21, kClusterS2, 33, false},
      {66, 0.19, kAltFractionSq, 66, true}, {66, 0.21, kAltFractionSq, 33, false}, {40, 0.19, kM2, 40, true},
      {40, 0.21, kM2, 40, false},           {40, -0.21, kM2, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blocks << " blocks, correlation " << c.cor << " on row " << c.row);
    const std::vector<double> x = blocks_with_correlation(c.blocks, c.cor);
    Blocks t(c.blocks);
    t.set_row(c.row, [&](int b) { return x[b - 1]; });
    t.analyse();
    EXPECT_EQ(t.nblck, c.final_blocks);
    EXPECT_EQ(t.s.prt, c.prt);
    if (c.final_blocks == c.blocks) {
      EXPECT_NEAR(t.s.cor[c.row], c.cor, 1e-12);
    }
  }
}

// A row whose mean square deviation is at most 1e-14 keeps its unnormalised
// covariance, so even perfectly alternating blocks do not make prt false;
// the same pattern with a larger spread does.
TEST(BinningAnalysis, VarianceGuard) {
  struct Case {
    double base, spread;
    bool prt;
  };
  for (const Case c : {Case{0.3, 0.0, true}, Case{1.0, 5e-8, true}, Case{1e6, 5e-8, true}, Case{1.0, 1e-6, false}}) {
    Blocks t(40);
    t.set_row(3, [&](int b) { return c.base + (b % 2 == 0 ? c.spread : -c.spread); });
    t.analyse();
    SCOPED_TRACE(testing::Message() << "base " << c.base << ", spread " << c.spread);
    EXPECT_EQ(t.s.prt, c.prt);
    EXPECT_EQ(t.nblck, 40);
    if (c.prt) {
      EXPECT_LE(std::fabs(t.s.cor[3]), 2e-14);
    } else {
      EXPECT_NEAR(t.s.cor[3], -1.0, 1e-6);
    }
  }
}

// The constant row in detail: a covariance of deviations that are exactly 0
// (or of rounding size) is left as it is, no 0/0.
TEST(BinningAnalysis, ZeroRowsStayZero) {
  Blocks t(10);
  t.analyse();
  EXPECT_TRUE(t.s.prt);
  for (int k = 1; k <= 14; ++k) {
    EXPECT_EQ(t.s.ave[k], 0.0) << k;
    EXPECT_EQ(t.s.dev[k], 0.0) << k;
    EXPECT_EQ(t.s.cor[k], 0.0) << k;
  }
}

// Rows 13 and 14 are derived from rows 1, 2 and 9, 10 of each final block,
// their averages from the averages of those rows; however large their
// correlations, they never make prt false.
TEST(BinningAnalysis, SpecificHeatsNeverDecide) {
  Blocks t(100);
  // Rows 2 and 10 are trends below the variance guard; scaled by V = 10^6
  // they become trends that are far from it.
  t.set_row(2, [](int b) { return 0.25 + 1e-9 * b; });
  t.set_row(1, [](int) { return 0.5; });
  t.set_row(10, [](int b) { return 0.75 + 2e-9 * b; });
  t.set_row(9, [](int) { return -0.5; });
  t.analyse(1000000);
  EXPECT_TRUE(t.s.prt);
  EXPECT_EQ(t.nblck, 100);
  EXPECT_GT(t.s.cor[13], 0.9);
  EXPECT_GT(t.s.cor[14], 0.9);
  EXPECT_EQ(t.s.ave[13], (t.s.ave[2] - std::pow(t.s.ave[1], 2.0)) * 1e6);
  EXPECT_EQ(t.s.ave[14], (t.s.ave[10] - std::pow(t.s.ave[9], 2.0)) * 1e6);
  for (int b = 1; b <= 100; ++b) {
    EXPECT_EQ(t.s.obs(13, b), (t.s.obs(2, b) - std::pow(t.s.obs(1, b), 2.0)) * 1e6);
    EXPECT_EQ(t.s.obs(14, b), (t.s.obs(10, b) - std::pow(t.s.obs(9, b), 2.0)) * 1e6);
  }
  std::vector<double> x13;
  for (int b = 1; b <= 100; ++b) x13.push_back(t.s.obs(13, b));
  const Summary want = summary(x13, t.s.ave[13]);
  EXPECT_NEAR(t.s.dev[13], want.dev, 1e-12 * want.dev);
  EXPECT_NEAR(t.s.cor[13], want.cor, 1e-12);
}

// After merges the derived rows are formed from the final blocks only.
TEST(BinningAnalysis, SpecificHeatsOfMergedBlocks) {
  Blocks t(130);
  t.set_row(1, [](int b) { return 0.001 * b; });
  t.set_row(2, [](int b) { return 0.002 * b; });
  t.analyse(16);
  ASSERT_EQ(t.nblck, 32);
  for (int b = 1; b <= 32; ++b) {
    EXPECT_EQ(t.s.obs(13, b), (t.s.obs(2, b) - std::pow(t.s.obs(1, b), 2.0)) * 16.0) << b;
  }
}

TEST(BinningAnalysis, SpecificHeatGrouping) {
  Stats s;
  allocate(s, 2);
  clear(s);
  s.ave[2] = 0.75;
  s.ave[1] = 0.5;
  s.obs(2, 1) = 0.3;
  s.obs(1, 1) = 0.5;
  s.obs(2, 2) = 0.1;
  s.obs(1, 2) = 0.2;
  cal_sp_heat(s, 13, 2, 1, 2, 16);
  EXPECT_EQ(s.ave[13], 8.0);
  EXPECT_EQ(s.obs(13, 1), (0.3 - 0.25) * 16.0);
  EXPECT_EQ(s.obs(13, 2), (0.1 - std::pow(0.2, 2.0)) * 16.0);
}

// A row that is not a number in one block: its average, error bar and
// correlation are NaN, and it neither makes prt false nor forces a merge.
TEST(BinningAnalysis, NanRowsDoNotDecide) {
  Blocks t(80);
  t.set_row(4, [](int b) { return b == 7 ? std::nan("") : 1.0; });
  t.set_row(7, [](int) { return std::nan(""); });
  t.analyse();
  EXPECT_TRUE(t.s.prt);
  EXPECT_EQ(t.nblck, 80);
  for (int k : {4, 7}) {
    EXPECT_TRUE(std::isnan(t.s.ave[k])) << k;
    EXPECT_TRUE(std::isnan(t.s.dev[k])) << k;
    EXPECT_TRUE(std::isnan(t.s.cor[k])) << k;
  }
  EXPECT_EQ(t.s.cor[5], 0.0);
}

}  // namespace
}  // namespace cgpotts
