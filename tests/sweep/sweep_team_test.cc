// The team's phases: every piece runs once per phase, on whichever threads
// come, and each phase sees everything the one before wrote.
#include "sweep/sweep_team.h"

#include "sweep/one_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace cgpotts {
namespace {

TEST(SweepTeam, EachPhaseRunsEveryIndexOnceAndSeesThePhaseBefore) {
  SweepTeam team(6);
  EXPECT_EQ(team.capacity(), 6);
  std::vector<std::uint64_t> data(6 * 1000, 0);  // grows fast: unsigned, so it wraps
  for (int n : {1, 6, 2, 5, 3, 6}) {
    SCOPED_TRACE(n);
    std::vector<int> calls(6, 0);
    for (int phase = 0; phase < 20; ++phase) {
      // Each index adds to its slice what the next index's slice held after
      // the phase before: a phase that saw stale data, or ran twice, shows.
      std::vector<std::uint64_t> before(data);
      team.run(n, [&](int t) {
        ++calls[t];
        const int from = (t + 1) % n;
        for (int k = 0; k < 1000; ++k) data[t * 1000 + k] += before[from * 1000 + k] + 1;
      });
      for (int t = 0; t < n; ++t)
        for (int k = 0; k < 1000; k += 250)
          ASSERT_EQ(data[t * 1000 + k], before[t * 1000 + k] + before[((t + 1) % n) * 1000 + k] + 1);
    }
    for (int t = 0; t < 6; ++t) EXPECT_EQ(calls[t], t < n ? 20 : 0) << "index " << t;
  }
}

// More threads than processors: the pieces of a worker the system has not
// scheduled are taken by the others (the caller alone, at worst), and a
// worker that comes late finds its phase gone rather than running a piece
// of it twice or a piece of the next phase with the old job.
TEST(SweepTeam, OnOneProcessorEveryPieceRunsOnceWhicheverThreadsCome) {
  const testing::OneProcessor one;  // the workers start here and inherit it
  {
    SweepTeam team(8);
    std::vector<std::atomic<int>> calls(8);
    std::vector<std::int64_t> value(8, 0);
    std::set<std::thread::id> threads;
    std::mutex m;
    for (int phase = 0; phase < 2000; ++phase) {
      const int n = 2 + phase % 7;
      team.run(n, [&, phase](int t) {
        calls[t].fetch_add(1, std::memory_order_relaxed);
        value[t] += phase;  // unsynchronised: a piece run twice at once, or late, shows to TSan
        if (phase % 97 == 0) {
          std::lock_guard<std::mutex> hold(m);
          threads.insert(std::this_thread::get_id());
        }
      });
    }
    std::int64_t want_calls[8] = {}, want_value[8] = {};
    for (int phase = 0; phase < 2000; ++phase)
      for (int t = 0; t < 2 + phase % 7; ++t) ++want_calls[t], want_value[t] += phase;
    for (int t = 0; t < 8; ++t) {
      EXPECT_EQ(calls[t].load(), want_calls[t]) << t;
      EXPECT_EQ(value[t], want_value[t]) << t;
    }
    EXPECT_GE(threads.size(), 1u);
  }
}

TEST(SweepTeam, SizesAreKeptWithinTheCapacity) {
  SweepTeam team(3);
  for (const auto& [asked, kept] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{3, 3}, std::pair{9, 3}}) {
    team.set_size(asked);
    EXPECT_EQ(team.size(), kept) << asked;
    std::atomic<int> calls{0};
    team.run([&](int) { calls.fetch_add(1); });
    EXPECT_EQ(calls.load(), kept);
  }
  SweepTeam alone(1);  // no workers: the caller does the one index
  int called = -1;
  alone.run(4, [&](int t) { called = t; });
  EXPECT_EQ(called, 0);
}

}  // namespace
}  // namespace cgpotts
