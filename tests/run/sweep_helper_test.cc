// The run's helper thread coming and going as its gate decides, forced here
// to start and stop many times in the middle of the sweeps: the run's state
// after every phase is the one of a run without a helper, bit for bit.
#include "run/sweep_helper.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/params_from_line.h"
#include "run/driver.h"

namespace cgpotts {
namespace {

class StillClock : public Clock {
 public:
  ClockReading now() override { return {}; }
};

// A run's state after its set-up, as the driver makes it, without output.
std::unique_ptr<RunState> set_up_quietly(const char* line, int threads) {
  auto rs = std::make_unique<RunState>();
  rs->par = testing_support::params_from_line(line);
  rs->threads = threads;
  allocate_run(*rs);
  set_rng(rs->rng, rs->par.seed);
  clear_memory(rs->sw);
  clear(rs->stats);
  return rs;
}

// A clock for the gate that moves `step` seconds at each reading.
std::function<double()> stepping_clock(double* t, double step) {
  return [t, step] {
    const double now = *t;
    *t += step;
    return now;
  };
}

bool same_bits(const double* a, const double* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

void expect_same_run(const RunState& a, const RunState& b) {
  EXPECT_EQ(a.pos.phase, b.pos.phase);
  EXPECT_EQ(a.sw.st, b.sw.st);
  ASSERT_EQ(a.sw.nbonds, b.sw.nbonds);
  EXPECT_TRUE(std::equal(a.sw.bond_ends.begin(), a.sw.bond_ends.begin() + 2 * a.sw.nbonds, b.sw.bond_ends.begin()));
  EXPECT_TRUE(same_bits(a.sw.m1, b.sw.m1, 4));
  EXPECT_TRUE(same_bits(a.sw.szcl, b.sw.szcl, 3));
  EXPECT_EQ(a.sw.lnksp, b.sw.lnksp);
  EXPECT_EQ(stream_position(a.rng), stream_position(b.rng));
  EXPECT_EQ(0, std::memcmp(a.rng.irn, b.rng.irn, sizeof a.rng.irn));
  ASSERT_EQ(a.stats.obs_store.size(), b.stats.obs_store.size());
  EXPECT_TRUE(same_bits(a.stats.obs_store.data(), b.stats.obs_store.data(), a.stats.obs_store.size()));
  ASSERT_EQ(a.series.samp.size(), b.series.samp.size());
  EXPECT_TRUE(same_bits(a.series.samp.data(), b.series.samp.data(), a.series.samp.size()));
}

TEST(SweepHelper, StartsAndStopsMidRunLeaveTheRunAsWithoutAHelper) {
  // The clock moves `step` seconds per sweep; processors are idle for 1.5 s,
  // then busy for 1.5 s, and so on (with the helper running they stay idle
  // in the idle spells, so each start lasts out its spell). On the large
  // graph the helper joins bonds as well, and a stop may come right after
  // a placement whose bonds it has half joined.
  struct Case {
    const char* line;
    double step;
  };
  const Case cases[] = {
      {"64 2 2 40 3 7 4", 0.05},   // 504 sweeps
      {"64 4 1 30 2 -3 4", 0.11},  // 248 sweeps
      {"200 2 1 8 2 5 2", 0.3},    // 36 sweeps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StillClock clock;
    auto plain = set_up_quietly(c.line, 1);
    ASSERT_TRUE(run_sweeps(*plain, clock, nullptr));

    auto helped = set_up_quietly(c.line, 0);
    double t = 0.0;
    auto gate = std::make_unique<HelperGate>([&] { return std::fmod(t, 3.0) < 1.5 ? 3.0 : 0.0; }, 42);
    SweepHelper helper(*helped, std::move(gate), stepping_clock(&t, c.step));
    ASSERT_TRUE(run_sweeps(*helped, clock, nullptr, nullptr, nullptr, &helper));
    ASSERT_NE(helper.gate(), nullptr);
    EXPECT_GE(helper.gate()->starts(), 4);
    EXPECT_GE(helper.gate()->stops(), 4);
    expect_same_run(*helped, *plain);
  }
}

TEST(SweepHelper, TheTeamComingAndGoingOnALargeGraphLeavesTheRunAsOnOneThread) {
  // V = 360000, past ParallelSweep::kMinVertices (the run's own threshold,
  // SweepHelper::kTeamVertices, is lowered to it, and the least team to
  // ParallelSweep::kMinThreads): the gate sees 14, 0, 2.6
  // and 6 idle processors in turn, so the run goes from the team (at most
  // --threads, 13 or 14 threads at first, later more or fewer) to one thread,
  // to the helper (two processors), to a team again, each after a few sweeps.
  // With --threads 3 (or a default of fewer than 4 processors) there is no
  // team, only the helper.
  const char* line = "600 2 1 6 2 5 2";  // 36 sweeps
  StillClock clock;
  auto plain = set_up_quietly(line, 1);
  ASSERT_TRUE(run_sweeps(*plain, clock, nullptr));
  for (int threads : {0, 3, 4, 8}) {
    SCOPED_TRACE("--threads " + std::to_string(threads));
    auto teamed = set_up_quietly(line, threads);
    double t = 0.0;
    const double idle[] = {14.0, 0.0, 2.6, 6.0};
    auto gate = std::make_unique<HelperGate>([&] { return idle[static_cast<int>(t / 1.2) % 4]; }, 7);
    SweepHelper helper(*teamed, std::move(gate), stepping_clock(&t, 0.3), ParallelSweep::kMinVertices,
                       ParallelSweep::kMinThreads);
    ASSERT_TRUE(run_sweeps(*teamed, clock, nullptr, nullptr, nullptr, &helper));
    if (usable_threads(threads) >= ParallelSweep::kMinThreads) {
      ASSERT_NE(helper.team(), nullptr);
      EXPECT_GT(helper.team()->times().join, 0.0) << "the team never swept";
    } else {
      EXPECT_EQ(helper.team(), nullptr);
    }
    EXPECT_GE(helper.gate()->starts(), 2);
    expect_same_run(*teamed, *plain);
  }
}

// The first sweep of a run with a team: the gate's first window ends during
// its recolouring (each reading of the clock here is 0.3 s later), so the
// placement is already the team's, and the state is the one-thread sweep's.
// (Whole runs that begin so: TheTeamComingAndGoing... above.)
TEST(SweepHelper, TheFirstSweepsPlacementIsTheTeamsOnceTheGateHasMeasured) {
  const char* line = "600 2 1 2 1 5 2";
  auto plain = set_up_quietly(line, 1);
  markov(plain->sw, plain->rng);
  auto teamed = set_up_quietly(line, 8);
  double t = 0.0;
  SweepHelper helper(*teamed, std::make_unique<HelperGate>([] { return 14.0; }, 7), stepping_clock(&t, 0.3),
                     ParallelSweep::kMinVertices, ParallelSweep::kMinThreads);
  ASSERT_NE(helper.team(), nullptr);
  helper.sweep(*teamed);
  EXPECT_EQ(helper.team()->times().join, 0.0) << "the recolouring was on one thread";
  EXPECT_GT(helper.team()->times().bonds, 0.0) << "the placement was not the team's";
  expect_same_run(*teamed, *plain);
}

// Which runs have a team: past kTeamVertices, with at least least_team(V)
// threads (12 up to kLargeTeamVertices, 4 beyond).
TEST(SweepHelper, ATeamOnlyWhereItGains) {
  struct Case {
    const char* line;
    int threads;
    bool team;
  };
  const Case cases[] = {
      {"724 2 1 2 1 1 2", 15, false},                                   // V = 524176: not past kTeamVertices
      {"725 2 1 2 1 1 2", 11, false},                                   // V = 525625: needs 12
      {"725 2 1 2 1 1 2", 12, true},  {"1448 2 1 2 1 1 2", 11, false},  // V = 2096704: still needs 12
      {"1449 2 1 2 1 1 2", 3, false},                                   // V = 2099601: needs 4
      {"1449 2 1 2 1 1 2", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " --threads " + std::to_string(c.threads));
    auto rs = set_up_quietly(c.line, c.threads);
    SweepHelper helper(*rs, std::make_unique<HelperGate>([] { return 14.0; }, 7), [] { return 0.0; });
    EXPECT_EQ(helper.team() != nullptr, c.team);
  }
  EXPECT_EQ(SweepHelper::least_team(SweepHelper::kLargeTeamVertices), SweepHelper::kLeastSmallTeam);
  EXPECT_EQ(SweepHelper::least_team(SweepHelper::kLargeTeamVertices + 1), ParallelSweep::kMinThreads);
}

TEST(SweepHelper, NoHelperWithOneThreadOrWithoutSweeps) {
  struct Case {
    const char* line;
    int threads;
    bool gate;
  };
  const Case cases[] = {
      {"16 2 2 10 2 1 2", 1, false},  // --threads 1
      {"16 2 2 10 2 1 2", 2, true},
      {"16 2 0 10 0 1 2", 0, false},  // no sweeps at all
      {"1 2 2 10 2 1 2", 0, false},   // one vertex: no pairs to place
  };
  for (const Case& c : cases) {
    auto rs = set_up_quietly(c.line, c.threads);
    SweepHelper helper(*rs);
    EXPECT_EQ(helper.gate() != nullptr, c.gate) << c.line << " --threads " << c.threads;
    if (!c.gate) {
      EXPECT_EQ(helper.before_sweep(*rs), nullptr) << c.line;
    }
  }
}

}  // namespace
}  // namespace cgpotts
