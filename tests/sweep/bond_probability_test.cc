// A check that would catch a wrong bond probability: with one state every
// tried pair is a bond, so the mean bond count per vertex is pb (V-1)/2 =
// (V-1)/(2V) at the critical coupling.
#include <cmath>

#include "sweep/sweep_fixture.h"

namespace cgpotts {
namespace {

TEST(BondProbability, MeanBondDensityForOneState) {
  const std::int32_t v = 32 * 32;
  SweepState s;
  allocate(s, v, 1, testing::critical_fpb(1, v));
  fill_m_tb(s);
  clear_memory(s);
  auto r = std::make_unique<Rng>();
  set_rng(*r, 2718);
  markov(s, *r);  // the first sweep dissolves no bonds
  const int n = 4000;
  double sum = 0.0, sum2 = 0.0;
  for (int k = 0; k < n; ++k) {
    markov(s, *r);
    const double d = static_cast<double>(s.occbndcl) / v;
    sum += d;
    sum2 += d * d;
  }
  const double mean = sum / n;
  const double se = std::sqrt((sum2 / n - mean * mean) / (n - 1));
  const double expected = (v - 1.0) / (2.0 * v);
  EXPECT_LT(std::fabs(mean - expected), 5 * se) << mean << " vs " << expected << " se " << se;
  EXPECT_GT(se, 0.0);
}

}  // namespace
}  // namespace cgpotts
