// The binning estimate against exact tau_int: unbiased within its error
// and covering at the nominal rate where bins of kBinTaus tau fit in the
// series, on the safe side where they do not; its overlapping bins against
// the plain sum over all bins.
#include "analysis/binning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "analysis/processes.h"

namespace cgpotts {
namespace {

using testing::ar1;
using testing::ar1_phi;
using testing::ar1_tau;

// For an uncorrelated series of variance 1 the overlapping-bins estimate
// of 2 tau var is unbiased: its mean over many series is 1 (tau_b = 1/2).
// And it equals the literal sum over the N - b + 1 bins.
TEST(Binning, OverlappingBinsAsTheLiteralSum) {
  std::mt19937_64 gen(8);
  const std::vector<double> x = ar1(1000, 0.7, gen);
  for (std::int64_t b : {1, 7, 100, 500}) {
    double mean = 0.0, var1 = 0.0, ss = 0.0;
    for (double v : x) mean += v;
    mean /= 1000.0;
    for (double v : x) var1 += (v - mean) * (v - mean);
    var1 /= 999.0;
    for (std::int64_t j = 0; j + b <= 1000; ++j) {
      double m = 0.0;
      for (std::int64_t i = j; i < j + b; ++i) m += x[static_cast<std::size_t>(i)];
      m = m / static_cast<double>(b) - mean;
      ss += m * m;
    }
    const double n = 1000.0, bd = static_cast<double>(b);
    const double literal = n * bd / ((n - bd + 1.0) * (n - bd)) * ss / (2.0 * var1);
    EXPECT_NEAR(overlapping_bins_tau(x, b), literal, 1e-12 * literal) << b;
  }
  // b = 1 is the variance itself: tau_b = 1/2 exactly.
  EXPECT_NEAR(overlapping_bins_tau(x, 1), 0.5, 1e-14);
}

// 200 series per case. Where bins of 100 tau fit (phi 0.5, 0.9; and the
// uncorrelated series): the mean estimate within 3 of its standard errors
// and the correction's 1/kBinTaus of the exact value (a tenth of the
// error), and +-error covers at 68.3 % within 3 binomial spreads. Where
// they do not (phi 0.99 at N = 100000: bins of 31 tau), the first-order
// correction leaves the estimate within its error on average, and the
// error, widened by the correction, covers at least the nominal rate.
TEST(Binning, UnbiasedWithNominalCoverageOnAr1) {
  struct Case {
    double phi;
    std::int64_t n;
    bool fits;
  };
  constexpr int kRuns = 200;
  const double spread = std::sqrt(0.683 * 0.317 / kRuns);
  for (const Case c :
       {Case{0.0, 20000, true}, Case{0.5, 20000, true}, Case{0.9, 100000, true}, Case{0.99, 100000, false}}) {
    std::mt19937_64 gen(1000 + static_cast<int>(c.phi * 100));
    const double exact = ar1_tau(c.phi);
    int covers = 0, shorts = 0;
    double zsum = 0.0, z2 = 0.0, sum = 0.0, sum2 = 0.0;
    for (int k = 0; k < kRuns; ++k) {
      const BinnedTau b = binned_tau(ar1(c.n, c.phi, gen), exact);
      ASSERT_TRUE(b.tau_int && b.error) << c.phi;
      const double z = (*b.tau_int - exact) / *b.error;
      zsum += z;
      sum += *b.tau_int;
      sum2 += *b.tau_int * *b.tau_int;
      z2 += z * z;
      if (std::fabs(z) <= 1.0) ++covers;
      if (b.short_bins) ++shorts;
    }
    const double zmean = zsum / kRuns, zsd = std::sqrt(z2 / kRuns - zmean * zmean);
    const double mean = sum / kRuns, sd = std::sqrt(sum2 / kRuns - mean * mean);
    const double coverage = static_cast<double>(covers) / kRuns;
    std::printf(
        "phi %.2f N %lld: mean %.4f (exact %.4f, sd %.4f), z %+.3f (sd %.3f), covers %.3f, "
        "short bins %d/%d\n",
        c.phi, static_cast<long long>(c.n), mean, exact, sd, zmean, zsd, coverage, shorts, kRuns);
    // Plus the first-order correction's own uncertainty, 1/kBinTaus (it
    // assumes c = tau; c = 0 for the uncorrelated series).
    EXPECT_NEAR(mean, exact, 3.0 * sd / std::sqrt(kRuns) + exact / kBinTaus) << c.phi;
    if (c.fits) {
      EXPECT_EQ(shorts, 0) << c.phi;
      EXPECT_NEAR(coverage, 0.683, 3.0 * spread) << c.phi;
    } else {
      EXPECT_EQ(shorts, kRuns) << c.phi;
      EXPECT_GE(coverage, 0.683 - 3.0 * spread) << c.phi;
    }
  }
}

// The start does not matter once bins of kBinTaus tau fit: from the
// windowed guess or from 1/2 the iteration reaches bins of at least 100
// times the value read.
TEST(Binning, TheBinsGrowToTheirTau) {
  std::mt19937_64 gen(12);
  const std::vector<double> x = ar1(200000, ar1_phi(20.0), gen);
  for (double guess : {0.5, 5.0, 20.0}) {
    const BinnedTau b = binned_tau(x, guess);
    ASSERT_TRUE(b.tau_int) << guess;
    EXPECT_GE(static_cast<double>(b.bin_size), kBinTaus * b.raw) << guess;
    EXPECT_FALSE(b.short_bins) << guess;
    EXPECT_NEAR(*b.tau_int, 20.0, 3.0 * *b.error) << guess;
  }
}

}  // namespace
}  // namespace cgpotts
