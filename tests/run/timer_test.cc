// The wall-clock timer on a scripted clock.
#include "run/timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace cgpotts {
namespace {

class ScriptedClock : public Clock {
 public:
  // Each read: day, hour, minute, second, millisecond.
  std::vector<std::vector<int>> reads;
  std::size_t next = 0;
  ClockReading now() override {
    const auto& r = reads.at(next++);
    ClockReading c;
    c.tval[0] = 2026;
    c.tval[1] = 12;
    c.tval[2] = r[0];
    c.tval[3] = 60;
    c.tval[4] = r[1];
    c.tval[5] = r[2];
    c.tval[6] = r[3];
    c.tval[7] = r[4];
    return c;
  }
};

double elapsed(std::vector<int> first, std::vector<int> second) {
  ScriptedClock clock;
  clock.reads = {first, second};
  Timer t;
  set_time_elapse(t, clock);
  time_elapse(t, clock);
  return t.t_elap;
}

TEST(Timer, IntervalsAndTheMidnightRule) {
  EXPECT_NEAR(elapsed({1, 10, 20, 30, 0}, {1, 10, 20, 30, 250}), 0.25, 1e-9);
  EXPECT_NEAR(elapsed({1, 23, 59, 59, 500}, {2, 0, 0, 0, 250}), 0.75, 1e-9);
  EXPECT_NEAR(elapsed({1, 10, 0, 0, 0}, {2, 9, 30, 0, 0}), 84600.0, 1e-9);
  EXPECT_EQ(elapsed({1, 10, 0, 0, 0}, {2, 10, 0, 0, 0}), 0.0);
  EXPECT_EQ(elapsed({1, 10, 0, 0, 0}, {2, 11, 0, 0, 0}), 3600.0);  // a whole day is not seen
  // Seconds of the day, summed as hour, minute, second, then milliseconds.
  EXPECT_EQ(elapsed({1, 0, 0, 0, 0}, {1, 1, 2, 3, 4}), ((3600.0 * 1 + 60.0 * 2) + 3) + 0.001 * 4);
}

TEST(Timer, EachReadMovesTheReferenceAndOnlyTimeElapseSetsTheInterval) {
  ScriptedClock clock;
  clock.reads = {{1, 12, 0, 0, 0}, {1, 12, 0, 1, 0}, {1, 12, 0, 5, 0}, {1, 12, 0, 7, 500}};
  Timer t;
  set_time_elapse(t, clock);
  EXPECT_EQ(t.t_elap, 0.0);
  time_elapse(t, clock);
  EXPECT_EQ(t.t_elap, 1.0);
  set_time_elapse(t, clock);
  EXPECT_EQ(t.t_elap, 1.0);
  EXPECT_EQ(t.t_prev, 43205.0);
  time_elapse(t, clock);
  EXPECT_EQ(t.t_elap, 2.5);
  EXPECT_EQ(t.h_prev, 12);
}

}  // namespace
}  // namespace cgpotts
