// The twelve observables computed from hand-made sweep sums: the extreme
// configurations whose values are known exactly, the q = 1 case, and the
// rounding fixed by the documented grouping of each formula.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "common/potts_vectors.h"
#include "meas/stats.h"

namespace cgpotts {
namespace {

SweepState make_state(std::int32_t v, std::int32_t m) {
  SweepState sw;
  sw.v = v;
  sw.m = m;
  testing_support::derive_potts_vectors(m, sw.m_tb);  // as the sweep stores them
  return sw;
}

double edges(std::int32_t v) { return 0.5 * static_cast<double>(v) * static_cast<double>(v - 1); }

// V = 16 vertices, no bonds: every vertex is its own cluster.
TEST(Measure, NoBondsEveryVertexAlone) {
  SweepState sw = make_state(16, 2);
  sw.occbndcl = 0;
  sw.szcl[1] = 16.0 * std::pow(1.0 / 16.0, 2.0);
  sw.szcl[2] = 16.0 * std::pow(1.0 / 16.0, 4.0);
  sw.lnksp = 56;  // 8 vertices in each state: 2 * 28 equal pairs
  sw.m1[1] = 0.0;
  Stats s;
  measure(sw, 2.0, 0.1, s);
  EXPECT_EQ(s.quan[kBondDensity], 0.0);
  EXPECT_EQ(s.quan[kBondDensitySq], 0.0);
  EXPECT_EQ(s.quan[kEnergyBondsSq], 0.0);
  EXPECT_FALSE(std::signbit(s.quan[kEnergyBondsSq]));
  EXPECT_EQ(s.quan[kEnergyBonds], 0.0);
  EXPECT_TRUE(std::signbit(s.quan[kEnergyBonds])) << "a zero bond count gives the energy -0";
  EXPECT_EQ(s.quan[kClusterS2], 1.0 / 16.0);
  EXPECT_EQ(s.quan[kClusterS4], 1.0 / 4096.0);
  EXPECT_EQ(s.quan[kEnergy], -56.0 / 120.0);
  EXPECT_EQ(s.quan[kEnergySq], std::pow(56.0 / 120.0, 2.0));
  EXPECT_EQ(s.quan[kM2], 0.0);
  EXPECT_EQ(s.quan[kM4], 0.0);
  EXPECT_EQ(s.quan[kAltFraction], 0.0);
  EXPECT_EQ(s.quan[kAltFractionSq], 0.0);
}

// One bond: the bias-corrected square of the bond energy is 1/(pb E^2), positive.
TEST(Measure, OneBond) {
  for (double pb : {0.5, 0.01, 1e-5}) {
    SweepState sw = make_state(64, 3);
    sw.occbndcl = 1;
    Stats s;
    measure(sw, 3.0, pb, s);
    const double e = edges(64);
    EXPECT_EQ(s.quan[kBondDensity], 1.0 / 64.0);
    EXPECT_EQ(s.quan[kBondDensitySq], 1.0 / 4096.0);
    EXPECT_NEAR(s.quan[kEnergyBonds], -1.0 / (pb * e), 1e-14 / (pb * e));
    EXPECT_GT(s.quan[kEnergyBondsSq], 0.0) << "pb = " << pb;
    EXPECT_NEAR(s.quan[kEnergyBondsSq], 1.0 / (pb * e * e), 1e-10 / (pb * e * e)) << "pb = " << pb;
  }
}

// One cluster holds every vertex: the magnetisation is the Potts vector of
// that cluster's state, whose scaled square is 1 whatever the state and m.
TEST(Measure, OneClusterHoldsEveryVertex) {
  for (std::int32_t m = 2; m <= 4; ++m) {
    for (int state = 0; state < m; ++state) {
      SweepState sw = make_state(256, m);
      for (int k = 1; k <= 3; ++k) sw.m1[k] = sw.m_tb[state][k];
      sw.szcl[1] = 1.0;
      sw.szcl[2] = 1.0;
      sw.occbndcl = 255;
      sw.lnksp = 256 * 255 / 2;
      Stats s;
      measure(sw, static_cast<double>(m), 0.003, s);
      SCOPED_TRACE(testing::Message() << "m = " << m << ", state " << state);
      EXPECT_NEAR(s.quan[kM2], 1.0, 4e-16);
      EXPECT_NEAR(s.quan[kM4], 1.0, 8e-16);
      EXPECT_EQ(s.quan[kClusterS2], 1.0);
      EXPECT_EQ(s.quan[kClusterS4], 1.0);
      EXPECT_EQ(s.quan[kEnergy], -1.0);
      EXPECT_EQ(s.quan[kEnergySq], 1.0);
    }
  }
}

// q = 1: the magnetisation entries are 0 (no division by m - 1), even when
// m1 holds something.
TEST(Measure, OneStateHasNoMagnetisation) {
  SweepState sw = make_state(9, 1);
  sw.m1[1] = 0.25;
  sw.lnksp = 36;
  sw.occbndcl = 3;
  Stats s;
  measure(sw, 1.0, 0.2, s);
  EXPECT_EQ(s.quan[kM2], 0.0);
  EXPECT_EQ(s.quan[kM4], 0.0);
  EXPECT_FALSE(std::isnan(s.quan[kM4]));
  EXPECT_EQ(s.quan[kEnergy], -1.0);
}

// A pair count of zero gives the energy -0 and its square +0; a count beyond
// 32 bits (V = 2^20, every pair equal) is taken whole.
TEST(Measure, PairCount) {
  SweepState sw = make_state(4, 2);
  sw.lnksp = 0;
  Stats s;
  measure(sw, 2.0, 0.5, s);
  EXPECT_EQ(s.quan[kEnergy], 0.0);
  EXPECT_TRUE(std::signbit(s.quan[kEnergy]));
  EXPECT_FALSE(std::signbit(s.quan[kEnergySq]));

  SweepState big = make_state(1048576, 2);
  big.lnksp = std::int64_t{1048576} * 1048575 / 2;
  measure(big, 2.0, 1e-6, s);
  EXPECT_EQ(s.quan[kEnergy], -1.0);
}

// Every entry bit for bit against the formulas with their documented
// grouping, for sums that are not round numbers: a regrouped formula would
// differ in the last bits.
TEST(Measure, GroupingFixesTheRounding) {
  SweepState sw = make_state(1000, 4);
  sw.lnksp = 124567;
  sw.occbndcl = 1234;
  sw.szcl[1] = 0.0123456789;
  sw.szcl[2] = 3.3e-7;
  sw.m1[1] = 0.1;
  sw.m1[2] = -0.2;
  sw.m1[3] = 0.3;
  sw.altspsz = 0;
  const double pb = 1.0 / 333.3;
  Stats s;
  measure(sw, 4.0, pb, s);

  const double v = 1000.0;
  const double t = 1.0 / (1.0 - pb);
  const double q1 = -(124567.0 / ((999.0 * v) / 2.0));
  const double q3 = ((0.0 + 0.1 * 0.1) + (-0.2) * (-0.2) + 0.3 * 0.3) * (4.0 / 3.0);
  const double q5 = 1234.0 / v;
  const double q9 = -((q5 / (999.0 / 2.0)) / pb);
  const double c = (1.0 / (999.0 / 2.0)) / pb;
  const double q10 = std::pow(q9, 2.0) - (std::pow(c, 2.0) * q5) / (v * t);
  const double expected[13] = {
      0, q1, std::pow(q1, 2.0), q3, std::pow(q3, 2.0), q5, std::pow(q5, 2.0), 0.0123456789, 3.3e-7, q9, q10, 0.0, 0.0};
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(s.quan[i], expected[i]) << "quan(" << i << ")";
}

}  // namespace
}  // namespace cgpotts
