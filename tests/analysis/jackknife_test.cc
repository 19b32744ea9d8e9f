// The jackknife over blocks against a hand computation, and the binning
// estimate's edge cases.
#include "analysis/jackknife.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/binning.h"
#include "analysis/processes.h"

namespace cgpotts {
namespace {

// Three blocks of (m2, m4) = (1, 2), (2, 3), (3, 7): the ratio
// f = <m4>/<m2>^2 from all blocks is 4/2^2 = 1; leaving out each block in
// turn gives 5/2.5^2 = 0.8, 4.5/2^2 = 1.125, 2.5/1.5^2 = 10/9, with mean
// 1.0120370. The bias-corrected value is 3 * 1 - 2 * 1.0120370 = 0.9759259,
// the error sqrt(2/3 * (0.2120370^2 + 0.1129630^2 + 0.0990741^2)) = 0.2121886.
TEST(Jackknife, BinderRatioOfThreeBlocksByHand) {
  const std::vector<std::vector<double>> blocks = {{1, 2}, {2, 3}, {3, 7}};
  const auto r = jackknife(blocks, [](const std::vector<double>& m) { return m[1] / (m[0] * m[0]); });
  ASSERT_TRUE(r.value && r.error);
  EXPECT_NEAR(*r.value, 3.0 - 2.0 * (0.8 + 1.125 + 10.0 / 9.0) / 3.0, 1e-14);
  EXPECT_NEAR(*r.value, 0.9759259, 1e-7);
  EXPECT_NEAR(*r.error, 0.2121886, 1e-7);
}

// For a linear quantity the jackknife is the plain mean and its standard
// error; a specific heat V (<E^2> - <E>^2) loses the 1/n bias of the
// plain estimate.
TEST(Jackknife, LinearAndQuadraticQuantities) {
  const std::vector<std::vector<double>> blocks = {{1.0}, {4.0}, {2.0}, {5.0}};
  const auto lin = jackknife(blocks, [](const std::vector<double>& m) { return 10.0 * m[0]; });
  ASSERT_TRUE(lin.value && lin.error);
  // mean 3, deviations -2 1 -1 2: standard error sqrt(10 / (4 * 3)).
  EXPECT_NEAR(*lin.value, 30.0, 1e-13);
  EXPECT_NEAR(*lin.error, 10.0 * std::sqrt(10.0 / 12.0), 1e-13);
  // Blocks of single samples of E (E^2 alongside): the jackknife of
  // <E^2> - <E>^2 is the unbiased sample variance, sum (E - 3)^2 / 3 = 10/3.
  const std::vector<std::vector<double>> e = {{1.0, 1.0}, {4.0, 16.0}, {2.0, 4.0}, {5.0, 25.0}};
  const auto var = jackknife(e, [](const std::vector<double>& m) { return m[1] - m[0] * m[0]; });
  ASSERT_TRUE(var.value);
  EXPECT_NEAR(*var.value, 10.0 / 3.0, 1e-13);
}

TEST(Jackknife, NoEstimateFromOneBlockOrANonFiniteValue) {
  const auto one = jackknife({{1.0, 2.0}}, [](const std::vector<double>& m) { return m[1]; });
  EXPECT_FALSE(one.value || one.error);
  EXPECT_NE(one.warning.text.find("fewer than 2 blocks"), std::string::npos);
  const auto zero = jackknife({{0.0, 1.0}, {0.0, 2.0}}, [](const std::vector<double>& m) { return m[1] / m[0]; });
  EXPECT_FALSE(zero.value || zero.error);
  EXPECT_NE(zero.warning.text.find("not finite"), std::string::npos);
}

// Binning: an uncorrelated series is read at bins of kBinTaus / 2 samples
// and gives 1/2; a series far longer-correlated than its largest bins gives
// only a lower bound and says so; too few samples or no spread give nothing.
TEST(Binning, PlateauLowerBoundAndNothing) {
  std::mt19937_64 gen(3);
  const BinnedTau flat = binned_tau(testing::ar1(1 << 14, 0.0, gen));
  ASSERT_TRUE(flat.tau_int && flat.error);
  EXPECT_NEAR(*flat.tau_int, 0.5, 3.0 * *flat.error);
  EXPECT_GE(flat.bin_size, 50);
  EXPECT_LE(flat.bin_size, 64);
  EXPECT_FALSE(flat.short_bins);
  const BinnedTau slow = binned_tau(testing::ar1(1 << 14, 0.9999, gen));
  EXPECT_FALSE(slow.tau_int);
  ASSERT_TRUE(slow.lower_bound);
  EXPECT_EQ(slow.bin_size, (1 << 14) / 32);
  ASSERT_EQ(slow.warnings.size(), 1u);
  EXPECT_NE(slow.warnings[0].text.find("run too short"), std::string::npos);
  EXPECT_FALSE(binned_tau(std::vector<double>(63, 1.0)).tau_int);
  EXPECT_FALSE(binned_tau(std::vector<double>(1000, 1.0)).tau_int);
  EXPECT_NE(binned_tau(std::vector<double>(1000, 1.0)).warnings.at(0).text.find("no spread"), std::string::npos);
}

}  // namespace
}  // namespace cgpotts
