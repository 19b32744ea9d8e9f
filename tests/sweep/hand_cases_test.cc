// Small fixtures with a scripted stream: the walk over the pairs, the
// cluster growth, the reset and the Potts vectors.
#include "sweep/sweep_fixture.h"

namespace cgpotts {
namespace {

using testing::draw_for_step;
using testing::scripted;

// A state as the reset leaves it: all spins 0 and no bonds. The table is filled before the reset
// because the reset leaves m1 equal to the vector of state 0.
SweepState small_state(std::int32_t v, std::int32_t m, double fpb) {
  SweepState s;
  allocate(s, v, m, fpb);
  fill_m_tb(s);
  clear_memory(s);
  return s;
}

TEST(BondWalk, StepsTwoThreeFiveTryPairsOneThreeAndTwoFour) {
  const double fpb = -2.0;
  for (bool equal : {true, false}) {
    SweepState s = small_state(4, 2, fpb);
    // Equal: all spins 0. Differing: (1,3) and (2,4) both join unequal spins.
    s.st = equal ? std::vector<std::int8_t>{0, 0, 0, 0} : std::vector<std::int8_t>{0, 0, 1, 1};
    // The six pairs of four vertices are walked row by row: (1,2), (1,3), (1,4), (2,3), (2,4),
    // (3,4). Steps 2 and 3 land on positions 2 and 5, and 5 more gives 10, past the end. The 0.5
    // must stay unread, so the position is 3 whether or not the tried pairs become bonds.
    auto r = scripted({draw_for_step(2, fpb), draw_for_step(3, fpb), draw_for_step(5, fpb), 0.5});
    sp2cl(s, *r);
    EXPECT_EQ(stream_position(*r), 3u);
    if (equal) {
      ASSERT_EQ(s.nbonds, 2);
      EXPECT_EQ(std::vector<std::int32_t>(s.bond_ends.begin(), s.bond_ends.begin() + 4),
                (std::vector<std::int32_t>{1, 3, 2, 4}));
    } else {
      EXPECT_EQ(s.nbonds, 0);
    }
  }
}

TEST(BondWalk, FirstStepSevenPassesEveryRowWithOneDraw) {
  const double fpb = -2.0;
  SweepState s = small_state(4, 1, fpb);
  // Step 7 passes all six pairs at once. The second draw is there to be left alone: a walk that
  // drew afresh for each row would consume it and move the position beyond 1.
  auto r = scripted({draw_for_step(7, fpb), draw_for_step(1, fpb)});
  sp2cl(s, *r);
  EXPECT_EQ(stream_position(*r), 1u);
  EXPECT_EQ(s.nbonds, 0);
}

TEST(BondWalk, AllEqualSpinsMakeEveryTriedPairABond) {
  // Steps of 1 try every pair; with one state all of them are bonds, many
  // more than 30 at every vertex, and every one is kept.
  const std::int32_t v = 40;
  // A step is 1 + trunc(fpb ln u). Even the smallest draw above 0, 2^-32, gives 0.01 * 22.2 =
  // 0.22, which truncates to 0, so the step is 1.
  const double fpb = -0.01;
  SweepState s = small_state(v, 1, fpb);
  auto r = std::make_unique<Rng>();
  set_rng(*r, 3);
  sp2cl(s, *r);
  ASSERT_EQ(s.nbonds, v * (v - 1) / 2);
  // 780 draws land on the 780 pairs, and one more carries the walk past the last pair and ends it.
  EXPECT_EQ(stream_position(*r), 1u + v * (v - 1) / 2);
  std::int64_t b = 0;
  for (std::int32_t i = 1; i < v; ++i)
    for (std::int32_t c = i + 1; c <= v; ++c, ++b) {
      ASSERT_EQ(s.bond_ends[2 * b], i);
      ASSERT_EQ(s.bond_ends[2 * b + 1], c);
    }
  const std::uint64_t before = stream_position(*r);
  cl2sp(s, *r);
  EXPECT_EQ(stream_position(*r) - before, 1u);  // one cluster
  EXPECT_EQ(s.occbndcl, v * (v - 1) / 2);
  EXPECT_EQ(s.szcl[1], 1.0);
  EXPECT_EQ(s.szcl[2], 1.0);
  // The single cluster puts all 40 vertices in one state, so the pairs of equal spins are again
  // all 780.
  EXPECT_EQ(s.lnksp, v * (v - 1) / 2);
}

// With V = 1 there is no pair to try, yet the first step is drawn before the walk can find that it
// is over.
TEST(BondWalk, OneVertexDrawsOnceAndPlacesNothing) {
  SweepState s = small_state(1, 2, testing::critical_fpb(2, 1));
  auto r = std::make_unique<Rng>();
  set_rng(*r, 3);
  sp2cl(s, *r);
  EXPECT_EQ(stream_position(*r), 1u);
  EXPECT_EQ(s.nbonds, 0);
}

struct ClusterCase {
  const char* name;
  std::int32_t v, m;
  std::vector<std::int32_t> bonds;  // in walk order
  std::vector<double> draws;
  std::vector<std::int8_t> spins;  // expected
  std::int32_t bond_count;
  double szcl1, szcl2;
};

TEST(ClusterGrowth, HandCases) {
  const ClusterCase cases[] = {
      {"triangle", 3, 2, {1, 2, 1, 3, 2, 3}, {0.75}, {1, 1, 1}, 3, 1.0, 1.0},
      // clang-format off
      {"one bond", 4, 2, {2, 4}, {0.1, 0.6, 0.9}, {0, 1, 1, 1}, 1,
       0.25 * 0.25 + 0.5 * 0.5 + 0.25 * 0.25, std::pow(0.25, 4.0) * 2 + std::pow(0.5, 4.0)},
      {"no bonds", 4, 4, {}, {0.0, 0.3, 0.6, 0.99}, {0, 1, 2, 3}, 0, 4 * std::pow(0.25, 2.0),
       4 * std::pow(0.25, 4.0)},
      {"one state", 4, 1, {1, 2}, {0.9, 0.5, 0.5}, {0, 0, 0, 0}, 1, 0.5 * 0.5 + 2 * 0.25 * 0.25,
       // clang-format on
       std::pow(0.5, 4.0) + 2 * std::pow(0.25, 4.0)},
      {"all four", 4, 2, {1, 2, 1, 4, 2, 3, 3, 4}, {0.7}, {1, 1, 1, 1}, 4, 1.0, 1.0},
      // Each row hangs the clusters of the rows above it under its own
      // vertex; the last bond's far end sits three levels below the root.
      {"chain of rows", 6, 2, {1, 6, 2, 4, 3, 5, 3, 6, 4, 6}, {0.2}, {0, 0, 0, 0, 0, 0}, 5, 1.0, 1.0},
      // clang-format off
      {"root above a singleton", 5, 2, {2, 5, 3, 4, 4, 5}, {0.9, 0.1}, {1, 0, 0, 0, 0}, 3,
       std::pow(0.2, 2.0) + std::pow(0.8, 2.0), std::pow(0.2, 4.0) + std::pow(0.8, 4.0)},
      // clang-format on
  };
  for (const ClusterCase& c : cases) {
    SCOPED_TRACE(c.name);
    SweepState s = small_state(c.v, c.m, -1.0);
    s.bond_ends = c.bonds;
    s.nbonds = static_cast<std::int64_t>(c.bonds.size() / 2);
    auto r = scripted(c.draws);
    cl2sp(s, *r);
    EXPECT_EQ(stream_position(*r), c.draws.size());  // one draw per cluster
    EXPECT_EQ(s.st, c.spins);
    EXPECT_EQ(s.occbndcl, c.bond_count);
    EXPECT_DOUBLE_EQ(s.szcl[1], c.szcl1);
    EXPECT_DOUBLE_EQ(s.szcl[2], c.szcl2);
    std::int64_t n[4] = {0, 0, 0, 0};
    for (auto x : s.st) ++n[x];
    EXPECT_EQ(s.lnksp, n[0] * (n[0] - 1) / 2 + n[1] * (n[1] - 1) / 2 + n[2] * (n[2] - 1) / 2 + n[3] * (n[3] - 1) / 2);
    if (c.m == 1) {
      EXPECT_EQ(s.m1[1], 0.0);
    }
  }
}

TEST(ClusterGrowth, OneClusterOfFourCarriesItsStateVectorExactly) {
  for (double u : {0.2, 0.8}) {
    SweepState s = small_state(4, 2, -1.0);
    s.bond_ends = {1, 2, 2, 3, 3, 4};
    s.nbonds = 3;
    auto r = scripted({u});
    cl2sp(s, *r);
    const int state = u < 0.5 ? 0 : 1;
    // A cluster of all vertices has weight 1, so its vector must arrive without any rounding,
    // hence the exact comparison.
    EXPECT_EQ(s.m1[1], s.m_tb[state][1]);
    EXPECT_EQ(s.m1[2], 0.0);
    EXPECT_EQ(s.szcl[1], 1.0);
    EXPECT_EQ(s.szcl[2], 1.0);
  }
}

TEST(SweepState, PottsVectorsAreTheStoredDecimals) {
  SweepState s;
  for (int m = 1; m <= 4; ++m) {
    allocate(s, 16, m, -1.0);
    fill_m_tb(s);
    double sum = 0.0;
    for (auto& row : s.m_tb)
      for (double e : row) sum += e != 0.0;
    // This counts nonzero entries. For m = 4 the rows hold 2, 3, 3 and 1 of them, which makes 9.
    EXPECT_EQ(sum, m == 1 ? 0 : (m == 2 ? 2 : (m == 3 ? 5 : 9)));
  }
  allocate(s, 16, 2, -1.0);
  fill_m_tb(s);
  EXPECT_EQ(s.m_tb[0][1], 0.7071067811865475);
  EXPECT_NE(s.m_tb[0][1], std::sqrt(0.5));  // the stored decimal, one bit below
  allocate(s, 16, 4, -1.0);
  fill_m_tb(s);
  EXPECT_EQ(s.m_tb[3][3], 0.8660254037844386);
  EXPECT_EQ(s.m_tb[0][3], -0.2886751345948129);
}

// The program's table is the one derived from the definition, bit for bit,
// and the derived vectors are a regular simplex of the scale the
// measurement relies on: they sum to 0, each has squared length (m-1)/m,
// two different ones have scalar product -1/m.
TEST(SweepState, PottsVectorsAreTheDerivedOnes) {
  for (int m = 1; m <= 4; ++m) {
    SCOPED_TRACE(::testing::Message() << "m = " << m);
    SweepState s;
    allocate(s, 16, m, -1.0);
    fill_m_tb(s);
    double want[4][4];
    testing_support::derive_potts_vectors(m, want);
    // All 16 entries are compared, so the rows past m and component 0 must agree as well.
    for (int st = 0; st < 4; ++st)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(s.m_tb[st][k], want[st][k]) << "state " << st << ", component " << k;
    if (m == 1) continue;
    for (int k = 1; k <= 3; ++k) {
      double sum = 0.0;
      for (int st = 0; st < m; ++st) sum += want[st][k];
      EXPECT_NEAR(sum, 0.0, 1e-15) << "component " << k;
    }
    for (int a = 0; a < m; ++a) {
      for (int b = 0; b < m; ++b) {
        double dot = 0.0;
        for (int k = 1; k <= 3; ++k) dot += want[a][k] * want[b][k];
        // For m = 4, states 0 and 3 share only component 3: -0.2887 * 0.8660 = -0.25, which is
        // -1/4.
        EXPECT_NEAR(dot, a == b ? (m - 1.0) / m : -1.0 / m, 1e-15) << "states " << a << ", " << b;
      }
    }
  }
}

// The pair counts are V(V-1)/2. At V = 65536 the product before halving already exceeds 32 bits,
// and at V = 1048576 the result does too.
TEST(SweepState, ResetDescribesTheAllZeroConfiguration) {
  // clang-format off
  struct Case { std::int32_t v, m; double m1[4]; std::int64_t pairs; };
  // clang-format on
  const Case cases[] = {
      {4, 2, {0, 0.7071067811865475, 0, 0}, 6},
      {16, 4, {0, 0.816496580927726, 0, -0.2886751345948129}, 120},
      {16, 1, {0, 0, 0, 0}, 120},
      {65536, 3, {0, 0.816496580927726, 0, 0}, 2147450880LL},
      {1048576, 2, {0, 0.7071067811865475, 0, 0}, 549755289600LL},
  };
  for (const Case& c : cases) {
    SweepState s;
    allocate(s, c.v, c.m, -1.0);
    fill_m_tb(s);
    // Values the reset must overwrite are planted first, so that a field it left alone would show
    // up below.
    s.st.assign(c.v, 1);
    s.szcl[1] = 3;
    s.occbndcl = 5;
    s.nbonds = 9;
    clear_memory(s);
    for (auto x : s.st) ASSERT_EQ(x, 0);
    EXPECT_EQ(s.nbonds, 0);
    EXPECT_EQ(s.occbndcl, 0);
    EXPECT_EQ(s.lnksp, c.pairs);
    EXPECT_EQ(s.szcl[1], 0.0);
    EXPECT_EQ(s.szcl[2], 0.0);
    EXPECT_EQ(s.altspsz, 0);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.m1[k], c.m1[k]);
    // The reset changes contents only: both arrays must still have one entry per vertex.
    EXPECT_EQ(s.st.size(), static_cast<std::size_t>(c.v));
    EXPECT_EQ(s.parent.size(), static_cast<std::size_t>(c.v));
  }
}

}  // namespace
}  // namespace cgpotts
