// The parallel sweep beside the plain one, each on its own stream from the
// same seed, compared after every sweep (spins, bonds, sums, pair count,
// position in the stream) on teams of several sizes; and beside the
// one-thread sweep, the whole state and the stream's, with the team's size
// changing from sweep to sweep and the helper's half-joined forests.
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rng/literal_rng.h"
#include "sweep/one_processor.h"
#include "sweep/parallel_sweep.h"
#include "sweep/plain_union_find.h"
#include "sweep/steps_ahead.h"
#include "sweep/sweep_fixture.h"

namespace cgpotts {
namespace {

struct TeamRun {
  std::int32_t l, q, seed, sweeps, threads;
  std::int32_t slots = 30;
};

void compare_with_plain(const TeamRun& p) {
  testing::SideBySide both(p.l, p.q, p.seed, p.slots);
  const std::int32_t v = both.v;
  SweepState& f = both.fast;
  auto& rf = both.rf;
  literal::LiteralSweep& l = both.plain;
  auto& rl = both.rl;
  auto draw = [&] { return literal::rn(*rl); };
  ParallelSweep team(p.threads);
  for (int n = 1; n <= p.sweeps; ++n) {
    if (n % 2 == 0) {  // the whole sweep, the sums added during the placement
      team.markov(f, *rf);
      literal::markov(l, draw);
    } else {
      team.cl2sp(f, *rf);
      literal::cl2sp(l, draw);
      ASSERT_EQ(stream_position(*rf), rl->drawn) << "cl2sp of sweep " << n;
      // (The team's cl2sp leaves the bond list as scratch until sp2cl.)
      for (std::int32_t i = 0; i < v; ++i) ASSERT_EQ(f.st[i], l.st[i]) << "after cl2sp, spin of " << i + 1;
      for (int k = 1; k <= 2; ++k) ASSERT_TRUE(testing::same_bits(f.szcl[k], l.szcl[k])) << "szcl " << k;
      for (int k = 1; k <= 3; ++k) ASSERT_TRUE(testing::same_bits(f.m1[k], l.m1[k])) << "m1 " << k;
      ASSERT_EQ(f.lnksp, l.lnksp);
      ASSERT_EQ(f.occbndcl, l.occbndcl);
      team.sp2cl(f, *rf);
      literal::sp2cl(l, draw);
    }
    ASSERT_FALSE(l.overflow);
    ASSERT_EQ(stream_position(*rf), rl->drawn) << "sp2cl of sweep " << n;
    testing::expect_same(f, l, "after a sweep");
    if (::testing::Test::HasFatalFailure()) FAIL() << "sweep " << n;
  }
}

class ParallelSweepDifferential : public ::testing::TestWithParam<TeamRun> {};

TEST_P(ParallelSweepDifferential, EverySweepMatchesThePlainProcedure) { compare_with_plain(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Sizes, ParallelSweepDifferential,
                         ::testing::Values(TeamRun{2, 2, 7, 200, 2}, TeamRun{3, 4, -9, 200, 3},
                                           TeamRun{5, 3, 1635, 40, 8}, TeamRun{16, 1, 4, 30, 5},
                                           TeamRun{64, 2, 12345, 150, 2}, TeamRun{64, 4, 2024, 40, 7},
                                           TeamRun{64, 3, 8, 25, 15}, TeamRun{200, 2, 41, 12, 3},
                                           TeamRun{520, 4, 6, 3, 4}, TeamRun{520, 2, 31, 3, 15}),
                         [](const ::testing::TestParamInfo<TeamRun>& i) {
                           return "L" + std::to_string(i.param.l) + "q" + std::to_string(i.param.q) + "t" +
                                  std::to_string(i.param.threads);
                         });

#if CGPOTTS_MAX_L >= 4096
// Beyond L = 1024, where the parallel sweep is meant to run: pair positions
// past 2^32, rows from the double-precision root (lists of 20 and 16 slots,
// as for the one-thread sweep).
INSTANTIATE_TEST_SUITE_P(LargeGraphs, ParallelSweepDifferential,
                         ::testing::Values(TeamRun{2048, 4, 5, 3, 6, 20}, TeamRun{4096, 2, 8, 2, 11, 16}),
                         [](const ::testing::TestParamInfo<TeamRun>& i) {
                           return "L" + std::to_string(i.param.l) + "q" + std::to_string(i.param.q) + "t" +
                                  std::to_string(i.param.threads);
                         });
#endif

// Everything a sweep leaves that the next one or a checkpoint reads.
void expect_same_state(const SweepState& a, const SweepState& b, const Rng& ra, const Rng& rb) {
  ASSERT_EQ(a.st, b.st);
  ASSERT_EQ(a.nbonds, b.nbonds);
  ASSERT_TRUE(std::equal(a.bond_ends.begin(), a.bond_ends.begin() + 2 * a.nbonds, b.bond_ends.begin()));
  for (int k = 1; k <= 2; ++k) ASSERT_TRUE(testing::same_bits(a.szcl[k], b.szcl[k]));
  for (int k = 1; k <= 3; ++k) ASSERT_TRUE(testing::same_bits(a.m1[k], b.m1[k]));
  ASSERT_EQ(a.occbndcl, b.occbndcl);
  ASSERT_EQ(a.lnksp, b.lnksp);
  ASSERT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << "the streams' states";
}

// The team's size changing between sweeps (1 .. 8), the helper's sweeps in
// between (with their half-joined forests handed to the team), against the
// one-thread sweep.
TEST(ParallelSweepAnyTeam, SameStateAsOneThreadWhateverTheTeamAndTheHelper) {
  for (int q : {2, 4}) {
    SCOPED_TRACE("q " + std::to_string(q));
    const std::int32_t v = 600 * 600;  // past 2^18: the helper joins, the packed spins
    const double fpb = testing::critical_fpb(q, v);
    SweepState a, b;
    for (SweepState* s : {&a, &b}) {
      allocate(*s, v, q, fpb);
      fill_m_tb(*s);
      clear_memory(*s);
    }
    auto ra = std::make_unique<Rng>(), rb = std::make_unique<Rng>();
    set_rng(*ra, 3 + q);
    set_rng(*rb, 3 + q);
    ParallelSweep team(8);
    std::unique_ptr<StepsAhead> ahead;
    const int sizes[] = {2, 8, 3, 1, 5, 8, 2, 7};
    for (int n = 0; n < 8; ++n) {
      markov(a, *ra);
      if (n % 3 == 2) {  // a helped placement, then the team's cl2sp
        ahead = std::make_unique<StepsAhead>(*rb, fpb, v);
        cl2sp(b, *rb, ahead.get());
        sp2cl(b, *rb, ahead.get());
        ahead.reset();
      } else {
        team.team().set_size(sizes[n]);
        markov(b, *rb, nullptr, &team);
      }
      expect_same_state(a, b, *ra, *rb);
      if (::testing::Test::HasFatalFailure()) FAIL() << "sweep " << n;
    }
  }
}

// A team of 8 on one processor: its pieces run on whichever thread the
// system schedules, often all on one, one after another, and none may wait
// for another.
TEST(ParallelSweepAnyTeam, OnOneProcessorTheSameStateAsOneThread) {
  const testing::OneProcessor one;
  const std::int32_t v = 600 * 600;
  const double fpb = testing::critical_fpb(2, v);
  SweepState a, b;
  for (SweepState* s : {&a, &b}) {
    allocate(*s, v, 2, fpb);
    fill_m_tb(*s);
    clear_memory(*s);
  }
  auto ra = std::make_unique<Rng>(), rb = std::make_unique<Rng>();
  set_rng(*ra, 11);
  set_rng(*rb, 11);
  ParallelSweep team(8);
  for (int n = 0; n < 4; ++n) {
    markov(a, *ra);
    markov(b, *rb, nullptr, &team);
    expect_same_state(a, b, *ra, *rb);
    if (::testing::Test::HasFatalFailure()) FAIL() << "sweep " << n;
  }
}

#if CGPOTTS_MAX_L >= 8192
// The recolouring written the plain way from a plain union-find of the
// bonds: vertex by vertex, a root draws its cluster's state and adds its
// sums, every other vertex copies its root's state. What the literal sweep
// does at every size the differential tests reach, without its lists (16 GB
// at L = 8192).
template <class Draw>
void plain_recolour(SweepState& s, Draw& rn) {
  const testing::PlainClusters pc =
      testing::plain_clusters(s.v, std::vector<std::int32_t>(s.bond_ends.begin(), s.bond_ends.begin() + 2 * s.nbonds));
  const double dv = static_cast<double>(s.v);
  s.szcl[1] = s.szcl[2] = 0.0;
  s.m1[1] = s.m1[2] = s.m1[3] = 0.0;
  std::int64_t n[4] = {0, 0, 0, 0};
  for (std::int32_t j = 0; j < s.v; ++j) {
    const std::int32_t c = pc.clusters[j];
    if (c < 0) {
      std::int32_t ns = static_cast<std::int32_t>(std::floor(static_cast<double>(s.m) * rn()));
      if (ns > s.m - 1) ns = s.m - 1;
      s.st[j] = static_cast<std::int8_t>(ns);
      const double x = static_cast<double>(-c) / dv;
      s.szcl[1] = s.szcl[1] + std::pow(x, 2.0);
      s.szcl[2] = s.szcl[2] + std::pow(x, 4.0);
      for (int k = 1; k <= s.m - 1; ++k) s.m1[k] = s.m1[k] + (static_cast<double>(-c) * s.m_tb[ns][k]) / dv;
    } else {
      s.st[j] = s.st[c];
    }
    ++n[s.st[j]];
  }
  s.occbndcl = static_cast<std::int32_t>(s.nbonds);
  s.lnksp = 0;
  for (std::int64_t c : n) s.lnksp += c * (c - 1) / 2;
}

// The largest graph, L = 8192, q = 2, spins at random: the team's bond
// placement (on 15 threads) against the plain walk over the rows, every
// bond in the same place and the same draws; then a whole sweep of the team
// (on 6 threads) against the plain recolouring and the plain walk again.
TEST(LargeGraphsParallelSweep, ThePlacementAndOneSweepAtTheLargestSize) {
  const std::int32_t v = 8192 * 8192;
  const int q = 2;
  const double fpb = testing::critical_fpb(q, v);
  SweepState f;
  allocate(f, v, q, fpb);
  fill_m_tb(f);
  std::mt19937_64 gen(5);
  for (auto& x : f.st) x = static_cast<std::int8_t>(gen() % static_cast<std::uint64_t>(q));
  auto rf = std::make_unique<Rng>();
  set_rng(*rf, 17);
  auto rl = std::make_unique<literal::LiteralRng>();
  literal::set_rng(*rl, 17);
  auto draw = [&] { return literal::rn(*rl); };
  ParallelSweep team(15);
  auto placement = [&](const char* which) {
    SCOPED_TRACE(which);
    team.sp2cl(f, *rf);
    std::vector<std::int32_t> bonds;
    literal::walk_pairs(f.st, v, fpb, draw, bonds);
    ASSERT_EQ(stream_position(*rf), rl->drawn);
    ASSERT_EQ(f.nbonds, static_cast<std::int64_t>(bonds.size() / 2));
    ASSERT_TRUE(std::equal(bonds.begin(), bonds.end(), f.bond_ends.begin()));
  };
  placement("the first placement");
  SweepState plain;  // the plain recolouring's copy
  plain.v = v;
  plain.m = q;
  fill_m_tb(plain);
  plain.st = f.st;
  plain.bond_ends.assign(f.bond_ends.begin(), f.bond_ends.begin() + 2 * f.nbonds);
  plain.nbonds = f.nbonds;
  team.team().set_size(6);
  team.cl2sp(f, *rf);
  plain_recolour(plain, draw);
  ASSERT_EQ(stream_position(*rf), rl->drawn);
  ASSERT_EQ(f.st, plain.st);
  for (int k = 1; k <= 2; ++k) EXPECT_TRUE(testing::same_bits(f.szcl[k], plain.szcl[k])) << "szcl " << k;
  EXPECT_TRUE(testing::same_bits(f.m1[1], plain.m1[1]));
  EXPECT_EQ(f.occbndcl, plain.occbndcl);
  EXPECT_EQ(f.lnksp, plain.lnksp);
  placement("the placement after it");
}
#endif

}  // namespace
}  // namespace cgpotts
