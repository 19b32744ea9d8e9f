// The running sum of the autocorrelation files at one lag, by FFT, against
// the files' own plain per-lag sums.
#include "analysis/running_tau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/processes.h"
#include "corr/literal_autocorr.h"

namespace cgpotts {
namespace {

// Series with and without a mean large against their spread (the energy's
// case, where the files' sums lose digits to the mean): equal to the plain
// sums within their own rounding, about eps sqrt(N) sqrt(lags) (1 +
// mean^2 / variance), with a factor 10 of room.
TEST(RunningTau, EqualsThePlainPerLagSums) {
  struct Case {
    std::int64_t n;
    double phi, mean, sd;
  };
  std::mt19937_64 gen(41);
  for (const Case& c : {Case{6000, 0.5, 0.0, 1.0}, Case{6000, 0.9, -0.5, 0.01}, Case{5001, 0.0, 0.02, 0.02},
                        Case{20000, 0.95, 3.0, 0.5}}) {
    std::vector<double> x = testing::ar1(c.n, c.phi, gen);
    for (double& v : x) v = c.mean + c.sd * v;
    std::vector<double> auto_(MxLag + 1), accu(MxLag + 2);
    literal::autocorrelation(x.data(), c.n, auto_.data(), accu.data());
    const double ratio = 1.0 + c.mean * c.mean / (c.sd * c.sd);
    const double tol = 10.0 * 2.2e-16 * std::sqrt(static_cast<double>(c.n) * (MxLag + 1)) * ratio;
    for (std::int64_t lag : {0, 1, 17, 1000, MxLag}) {
      const auto r = running_tau(x, lag);
      ASSERT_TRUE(r) << c.n << " " << lag;
      EXPECT_NEAR(*r, accu[static_cast<std::size_t>(lag + 1)], tol)
          << "n " << c.n << " mean " << c.mean << " lag " << lag;
    }
  }
}

// No number where the files show none: a lag at or past N, or no spread.
TEST(RunningTau, NoneWhereTheFilesShowNaN) {
  std::mt19937_64 gen(43);
  const std::vector<double> x = testing::ar1(5000, 0.5, gen);
  EXPECT_TRUE(running_tau(x, 4999));
  EXPECT_FALSE(running_tau(x, 5000));
  EXPECT_FALSE(running_tau(std::vector<double>(6000, 0.25), 10));
  EXPECT_FALSE(running_tau(std::vector<double>{}, 0));
}

}  // namespace
}  // namespace cgpotts
