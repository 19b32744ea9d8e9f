// The team's phases: every thread index runs once per phase, on as many
// threads as asked, and each phase sees everything the one before wrote.
#include "sweep/sweep_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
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
    std::vector<std::thread::id> ids(6);
    for (int phase = 0; phase < 20; ++phase) {
      // Each index adds to its slice what the next index's slice held after
      // the phase before: a phase that saw stale data, or ran twice, shows.
      std::vector<std::uint64_t> before(data);
      team.run(n, [&](int t) {
        ++calls[t];
        ids[t] = std::this_thread::get_id();
        const int from = (t + 1) % n;
        for (int k = 0; k < 1000; ++k) data[t * 1000 + k] += before[from * 1000 + k] + 1;
      });
      for (int t = 0; t < n; ++t)
        for (int k = 0; k < 1000; k += 250)
          ASSERT_EQ(data[t * 1000 + k], before[t * 1000 + k] + before[((t + 1) % n) * 1000 + k] + 1);
    }
    for (int t = 0; t < 6; ++t) EXPECT_EQ(calls[t], t < n ? 20 : 0) << "index " << t;
    EXPECT_EQ(ids[0], std::this_thread::get_id());  // index 0 on the caller
    EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.begin() + n).size(), static_cast<std::size_t>(n));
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
