// The checks of block errors against known answers: the Student-t factor,
// the lag-1 correlation of independent means (its mean -1/n and spread, and
// the false alarms of the test over ten rows at once), its power on
// correlated means, and the deficit of block errors from AR(1) blocks
// against sqrt(1 + 2 tau/b).
#include "summary/block_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "analysis/processes.h"

namespace cgpotts {
namespace {

TEST(BlockChecks, StudentFactorOfA68PercentInterval) {
  struct Case {
    double dof, factor;
  };
  // Student's t at the two-sided 68.27 %, by Simpson's rule on its density.
  for (const Case c :
       {Case{1, 1.83734}, Case{2, 1.32128}, Case{4, 1.14163}, Case{9, 1.05873}, Case{19, 1.02702}, Case{1e6, 1.00000}})
    EXPECT_NEAR(*student_t_68(c.dof), c.factor, 1e-4) << c.dof;
  EXPECT_FALSE(student_t_68(0.0));
}

// 4000 sets of n independent normal means per n: the lag-1 correlation has
// mean -1/n and spread (n - 2)/(n sqrt(n - 1)) within 3 standard errors and
// 5 %; ten rows tested together at the Bonferroni threshold raise an alarm
// in at most 1 % of the sets (plus 3 binomial spreads).
TEST(BlockChecks, Lag1CorrelationOfIndependentMeans) {
  std::mt19937_64 gen(31);
  std::normal_distribution<double> normal(0.0, 1.0);
  constexpr int kSets = 4000, kRows = 10;
  for (std::int32_t n : {10, 20, 100, 1000}) {
    const double limit = lag1_threshold(kRows);
    double sum = 0.0, sum2 = 0.0;
    int alarms = 0, count = 0;
    for (int k = 0; k < kSets; ++k) {
      bool alarm = false;
      for (int r = 0; r < (n > 100 ? 2 : kRows); ++r) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (double& v : x) v = normal(gen);
        const double r1 = *lag1_correlation(x);
        sum += r1;
        sum2 += r1 * r1;
        ++count;
        if ((r1 - lag1_null_mean(n)) / lag1_null_spread(n) > limit) alarm = true;
      }
      if (alarm) ++alarms;
    }
    const double mean = sum / count, sd = std::sqrt(sum2 / count - mean * mean);
    std::printf("n %d: r1 mean %+.5f (null %+.5f), spread %.5f (null %.5f), alarms %d/%d\n", n, mean, lag1_null_mean(n),
                sd, lag1_null_spread(n), alarms, kSets);
    EXPECT_NEAR(mean, lag1_null_mean(n), 3.0 * sd / std::sqrt(count)) << n;
    EXPECT_NEAR(sd, lag1_null_spread(n), 0.05 * lag1_null_spread(n)) << n;
    if (n <= 100) {
      EXPECT_LE(alarms, kSets * 0.01 + 3.0 * std::sqrt(kSets * 0.01)) << n;
    }
  }
}

// Means of 100 blocks that follow an AR(1) of coefficient 0.5 (blocks about
// as long as tau): the test sees them in nearly every set.
TEST(BlockChecks, Lag1TestSeesCorrelatedMeans) {
  std::mt19937_64 gen(32);
  int seen = 0;
  for (int k = 0; k < 200; ++k) {
    const std::vector<double> x = testing::ar1(100, 0.5, gen);
    if ((*lag1_correlation(x) - lag1_null_mean(100)) / lag1_null_spread(100) > lag1_threshold(10)) ++seen;
  }
  EXPECT_GE(seen, 190);
}

// Blocks of b samples of an AR(1) series with tau_int = 10, 3000 series of
// 100 blocks per b: the variance of the mean that independent blocks imply
// (s^2 / n), against the true one, agrees with its exact expectation from
// rho(t) = phi^t, (Var_b - Var_N) / ((n - 1) Var_N), and the factor
// sqrt(1 + 2 tau/b) makes up for at least that deficit from blocks of 4
// tau on (first order: 1/(1 + c/b), c = sum t rho(t) / tau).
TEST(BlockChecks, DeficitOfBlockErrorsFromAr1Blocks) {
  const double tau = 10.0, phi = testing::ar1_phi(tau);
  double c = 0.0;
  for (int t = 1; t < 20000; ++t) c += t * std::pow(phi, t);
  c /= tau;
  // The variance of the mean of m successive samples.
  auto var_mean = [&](std::int64_t m) {
    double s = static_cast<double>(m);
    for (std::int64_t t = 1; t < m; ++t) s += 2.0 * static_cast<double>(m - t) * std::pow(phi, static_cast<double>(t));
    return s / (static_cast<double>(m) * static_cast<double>(m));
  };
  for (std::int64_t b : {40, 80, 200}) {
    std::mt19937_64 gen(40 + b);
    constexpr int kSeries = 3000, kBlocks = 100;
    const std::int64_t n = b * kBlocks;
    double implied = 0.0;
    for (int k = 0; k < kSeries; ++k) {
      const std::vector<double> x = testing::ar1(n, phi, gen);
      std::vector<double> m(kBlocks, 0.0);
      double total = 0.0;
      for (std::int64_t i = 0; i < n; ++i) {
        m[static_cast<std::size_t>(i / b)] += x[static_cast<std::size_t>(i)] / static_cast<double>(b);
        total += x[static_cast<std::size_t>(i)];
      }
      const double mean = total / static_cast<double>(n);
      double ss = 0.0;
      for (double v : m) ss += (v - mean) * (v - mean);
      implied += ss / (kBlocks - 1) / kBlocks;
    }
    const double vn = var_mean(n);
    const double ratio = implied / kSeries / vn;
    const double exact = (var_mean(b) - vn) / ((kBlocks - 1) * vn);
    const double covered = 1.0 / std::pow(block_error_factor(tau, static_cast<double>(b)), 2);
    std::printf(
        "b = %lld: implied / true variance of the mean %.4f, exact %.4f, first order %.4f, "
        "1/factor^2 %.4f\n",
        static_cast<long long>(b), ratio, exact, 1.0 / (1.0 + c / static_cast<double>(b)), covered);
    // s^2 has 99 degrees of freedom: its mean over 3000 series is good to
    // about sqrt(2 / (99 * 3000)).
    EXPECT_NEAR(ratio, exact, 3.0 * std::sqrt(2.0 / (99.0 * kSeries))) << b;
    EXPECT_LE(covered, exact) << b;
  }
}

}  // namespace
}  // namespace cgpotts
