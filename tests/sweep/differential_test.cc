// The fast sweep beside the plain one, each on its own stream from the same
// seed, compared after every sweep: spins, bonds, sums, pair count and the
// position in the stream.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rng/literal_rng.h"
#include "sweep/steps_ahead.h"
#include "sweep/sweep_fixture.h"

namespace cgpotts {
namespace {

struct SweepRun {
  std::int32_t l, q, seed, sweeps;
  std::int32_t slots = 30;  // bond slots per vertex of the plain sweep's lists
};

class SweepDifferential : public ::testing::TestWithParam<SweepRun> {};

enum class Helper { kNone, kHelper, kHelperSmallList, kSwitching };

// With a helper thread, the steps are made ahead (early buffers are usually
// not ready yet and later ones are, so both paths are taken), and on large
// graphs the helper joins part of the bonds while they are placed. With
// kHelperSmallList the bond list is given too little room before every
// placement, so that it has to grow (and the joining stop) on the way. With
// kSwitching the helper comes and goes as a run's may: a new one on the
// stream as it stands, none, the same one, or one for a single half.
void compare_sweeps(const SweepRun& p, Helper helper) {
  const bool helped = helper != Helper::kNone;
  testing::SideBySide both(p.l, p.q, p.seed, p.slots);
  const std::int32_t v = both.v;
  const double fpb = both.fpb;
  SweepState& f = both.fast;
  auto& rf = both.rf;
  literal::LiteralSweep& l = both.plain;
  auto& rl = both.rl;
  auto draw = [&] { return literal::rn(*rl); };
  std::unique_ptr<StepsAhead> ahead;
  if (helped) ahead = std::make_unique<StepsAhead>(*rf, fpb, v);

  for (int k = 0; k < 4; ++k)
    for (int c = 1; c <= 3; ++c) ASSERT_EQ(f.m_tb[k][c], l.m_tb[k][c]);
  testing::expect_same(f, l, "after the reset");
  for (int n = 1; n <= p.sweeps; ++n) {
    StepsAhead* for_cl2sp = ahead.get();
    StepsAhead* for_sp2cl = ahead.get();
    if (helper == Helper::kSwitching) {
      switch (n % 5) {
        case 0: ahead = std::make_unique<StepsAhead>(*rf, fpb, v); break;
        case 1: ahead.reset(); break;
        case 3: for_cl2sp = nullptr; break;
        // clang-format off
        case 4: ahead.reset(); ahead = std::make_unique<StepsAhead>(*rf, fpb, v); for_sp2cl = nullptr; break;
          // clang-format on
      }
      if (n % 5 != 3) for_cl2sp = ahead.get();
      if (n % 5 != 4) for_sp2cl = ahead.get();
    }
    cl2sp(f, *rf, for_cl2sp);
    literal::cl2sp(l, draw);
    ASSERT_EQ(stream_position(*rf), rl->drawn) << "cl2sp of sweep " << n;
    if (helper == Helper::kHelperSmallList) {
      std::vector<std::int32_t>().swap(f.bond_ends);
      f.bond_ends.reserve(static_cast<std::size_t>(v) / 2);
    }
    sp2cl(f, *rf, for_sp2cl);
    literal::sp2cl(l, draw);
    ASSERT_FALSE(l.overflow);
    ASSERT_EQ(stream_position(*rf), rl->drawn) << "sp2cl of sweep " << n;
    testing::expect_same(f, l, "after a sweep");
    if (::testing::Test::HasFatalFailure()) FAIL() << "sweep " << n;
  }
}

TEST_P(SweepDifferential, EverySweepMatchesThePlainProcedure) { compare_sweeps(GetParam(), Helper::kNone); }

TEST_P(SweepDifferential, EverySweepMatchesThePlainProcedureWithTheStepHelper) {
  compare_sweeps(GetParam(), Helper::kHelper);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SweepDifferential,
                         ::testing::Values(SweepRun{2, 1, 0, 400}, SweepRun{2, 2, 7, 400}, SweepRun{2, 4, 11, 400},
                                           SweepRun{3, 1, 5, 400}, SweepRun{3, 3, 1635, 400}, SweepRun{3, 4, -9, 400},
                                           SweepRun{4, 2, 3, 400}, SweepRun{4, 4, 21, 400}, SweepRun{8, 2, 99, 300},
                                           SweepRun{16, 3, 4, 300}, SweepRun{64, 1, 17, 200},
                                           SweepRun{64, 2, 12345, 300}, SweepRun{64, 3, 8, 200},
                                           SweepRun{64, 4, 2024, 300},
                                           // Beyond 2^15 vertices the helper joins bonds too.
                                           SweepRun{200, 2, 41, 20}, SweepRun{200, 4, 43, 20},
                                           // Beyond 2^18 vertices: the packed spins and the fetches ahead.
                                           SweepRun{520, 2, 31, 4}, SweepRun{520, 4, 6, 4}),
                         [](const ::testing::TestParamInfo<SweepRun>& i) {
                           return "L" + std::to_string(i.param.l) + "q" + std::to_string(i.param.q) + "s" +
                                  std::to_string(i.param.seed < 0 ? -i.param.seed : i.param.seed);
                         });

#if CGPOTTS_MAX_L >= 4096
// Graphs beyond L = 1024, for builds that accept them: pair positions past
// 2^32, rows from the double-precision root, steps from the lanes with the
// draw 0 kept out. The plain sweep's lists get 20 and 16 slots (a vertex
// has about 2 bonds on average, 3.3 in the first sweep at q = 4; an
// overflow fails the comparison): its 30 would take 4 GB at L = 4096.
INSTANTIATE_TEST_SUITE_P(LargeGraphs, SweepDifferential,
                         ::testing::Values(SweepRun{2048, 4, 5, 3, 20}, SweepRun{4096, 2, 8, 2, 16}),
                         [](const ::testing::TestParamInfo<SweepRun>& i) {
                           return "L" + std::to_string(i.param.l) + "q" + std::to_string(i.param.q);
                         });
#endif

// The one-thread ways of the largest graphs (the bonds joined in increasing
// order, the parents' states fetched ahead in the scan), taken at every size.
TEST(SweepDifferentialOneThreadWays, EverySweepMatchesWithTheForwardJoinAndTheFetchedStates) {
  const OneThreadTuning was = one_thread_tuning({0, 0});
  for (const SweepRun& p : {SweepRun{2, 2, 7, 200}, SweepRun{9, 3, 5, 200}, SweepRun{64, 2, 12345, 200},
                            SweepRun{64, 4, 2024, 200}, SweepRun{520, 4, 6, 3}}) {
    SCOPED_TRACE("L " + std::to_string(p.l) + " q " + std::to_string(p.q));
    compare_sweeps(p, Helper::kNone);
  }
  one_thread_tuning({1 << 30, 0});
  compare_sweeps(SweepRun{200, 2, 41, 8}, Helper::kNone);
  one_thread_tuning({0, 1 << 30});
  compare_sweeps(SweepRun{200, 4, 43, 8}, Helper::kNone);
  one_thread_tuning(was);
}

TEST(SweepDifferentialSwitchingHelper, EverySweepMatchesWithTheHelperComingAndGoing) {
  for (const SweepRun& p : {SweepRun{64, 2, 12345, 300}, SweepRun{64, 4, 2024, 200}, SweepRun{200, 4, 43, 20}}) {
    SCOPED_TRACE("L " + std::to_string(p.l) + " q " + std::to_string(p.q));
    compare_sweeps(p, Helper::kSwitching);
  }
}

#if CGPOTTS_MAX_L >= 8192
// The bond placement of the largest graph, L = 8192 (V = 2^26, pair
// positions up to 2.25e15, steps up to 1.5e9), against the plain walk over
// the rows: spins at random, one pass of each, every bond in the same place
// of the list and the same number of draws; q = 2 on one thread, q = 4 with
// the helper's steps. The clusters of graphs this large take the code paths of L = 4096
// (above).
TEST(LargeGraphsPlacement, EveryBondOfAPassAtTheLargestSize) {
  const std::int32_t v = 8192 * 8192;
  for (int q : {2, 4}) {
    const bool helped = q == 4;
    SCOPED_TRACE(::testing::Message() << "q " << q << (helped ? " with the helper" : ""));
    const double fpb = testing::critical_fpb(q, v);
    SweepState f;
    allocate(f, v, q, fpb);
    std::mt19937_64 gen(static_cast<std::uint64_t>(q));
    for (auto& x : f.st) x = static_cast<std::int8_t>(gen() % static_cast<std::uint64_t>(q));
    auto rf = std::make_unique<Rng>();
    set_rng(*rf, 11 + q);
    std::unique_ptr<StepsAhead> ahead;
    if (helped) ahead = std::make_unique<StepsAhead>(*rf, fpb, v);
    sp2cl(f, *rf, ahead.get());
    ahead.reset();

    auto rl = std::make_unique<literal::LiteralRng>();
    literal::set_rng(*rl, 11 + q);
    auto draw = [&] { return literal::rn(*rl); };
    std::vector<std::int32_t> bonds;
    const std::int64_t draws = literal::walk_pairs(f.st, v, fpb, draw, bonds);
    EXPECT_GT(draws, v / 2);  // about K V / 2 tried pairs
    ASSERT_EQ(f.nbonds, static_cast<std::int64_t>(bonds.size() / 2));
    EXPECT_TRUE(std::equal(bonds.begin(), bonds.end(), f.bond_ends.begin()));
    // The same position in the stream: the next draws agree.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rn(*rf), literal::rn(*rl));
  }
}
#endif

TEST(SweepDifferentialGrowingList, EverySweepMatchesWithTheStepHelperJoiningUntilTheListMoves) {
  for (const SweepRun& p : {SweepRun{200, 2, 41, 12}, SweepRun{520, 4, 6, 3}}) {
    SCOPED_TRACE("L " + std::to_string(p.l) + " q " + std::to_string(p.q));
    compare_sweeps(p, Helper::kHelperSmallList);
  }
}

TEST(SweepRestore, ContinuesLikeTheUninterruptedRun) {
  // Copy st, bond_ends, nbonds and the sums into a fresh state, restore its
  // scratch, and both go on identically.
  const std::int32_t v = 64 * 64;
  const double fpb = testing::critical_fpb(2, v);
  SweepState a;
  allocate(a, v, 2, fpb);
  fill_m_tb(a);
  clear_memory(a);
  auto ra = std::make_unique<Rng>();
  set_rng(*ra, 77);
  for (int n = 0; n < 37; ++n) markov(a, *ra);

  SweepState b;
  allocate(b, v, 2, fpb);
  fill_m_tb(b);
  b.st = a.st;
  b.bond_ends.assign(a.bond_ends.begin(), a.bond_ends.begin() + 2 * a.nbonds);
  b.nbonds = a.nbonds;
  for (int k = 0; k < 4; ++k) b.m1[k] = a.m1[k];
  for (int k = 0; k < 3; ++k) b.szcl[k] = a.szcl[k];
  b.occbndcl = a.occbndcl;
  b.lnksp = a.lnksp;
  b.parent.assign(v, 12345);  // whatever was there before
  restore_scratch(b);
  auto rb = std::make_unique<Rng>(*ra);
  for (int n = 0; n < 50; ++n) {
    markov(a, *ra);
    markov(b, *rb);
    ASSERT_EQ(a.st, b.st);
    ASSERT_EQ(a.nbonds, b.nbonds);
    ASSERT_TRUE(std::equal(a.bond_ends.begin(), a.bond_ends.begin() + 2 * a.nbonds, b.bond_ends.begin()));
    ASSERT_TRUE(testing::same_bits(a.szcl[1], b.szcl[1]));
    ASSERT_TRUE(testing::same_bits(a.m1[1], b.m1[1]));
    ASSERT_EQ(a.lnksp, b.lnksp);
    ASSERT_EQ(stream_position(*ra), stream_position(*rb));
  }
}

}  // namespace
}  // namespace cgpotts
