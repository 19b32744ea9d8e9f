// When the sweep's helper runs: the gate's decisions over scripted idle
// processors, and the idle processors read from the kernel's figures.
#include "run/helper_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "run/idle_processors.h"

namespace cgpotts {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The gate asked every `step` seconds from 0 to `until`, the idle
// processors over each window given by idle(t) at the window's end; the
// times at which the answer changed, and how often the source was read.
struct Trace {
  std::vector<double> starts, stops;
  int reads = 0;
};
Trace trace(const std::function<double(double)>& idle, double until, std::uint64_t seed = 1, double step = 0.01) {
  Trace out;
  double t = 0.0;
  // clang-format off
  HelperGate gate([&] { ++out.reads; return idle(t); }, seed);
  // clang-format on
  bool on = false;
  for (int k = 0; (t = k * step) <= until; ++k) {
    const bool now_on = gate.wanted(t);
    if (now_on != on) (now_on ? out.starts : out.stops).push_back(t);
    on = now_on;
  }
  EXPECT_EQ(gate.starts(), static_cast<int>(out.starts.size()));
  EXPECT_EQ(gate.stops(), static_cast<int>(out.stops.size()));
  return out;
}

TEST(HelperGate, StartsAfterTheFirstWindowOnlyWhereAProcessorIsIdle) {
  struct Case {
    const char* what;
    double idle;
    bool starts;
  };
  const Case cases[] = {
      {"the machine to itself", 14.0, true},
      {"two idle", 2.0, true},
      {"one and a half idle", 1.5, true},
      {"just under", 1.49, false},
      {"one idle", 1.0, false},
      {"every processor busy", 0.0, false},
      {"unknown (no /proc/stat)", kNaN, true},
  };
  for (const Case& c : cases) {
    const Trace t = trace([&](double) { return c.idle; }, 10.0);
    if (c.starts) {
      ASSERT_EQ(t.starts.size(), 1u) << c.what;
      EXPECT_NEAR(t.starts[0], HelperGate::kFirstWindow, 1e-9) << c.what;
      EXPECT_TRUE(t.stops.empty()) << c.what;
    } else {
      EXPECT_TRUE(t.starts.empty()) << c.what;
    }
    // One read to begin with, then one per window: not one per sweep.
    EXPECT_NEAR(t.reads, 2 + (10.0 - HelperGate::kFirstWindow) / HelperGate::kWindow, 1.0) << c.what;
  }
}

TEST(HelperGate, KeepsTheHelperWhileProcessorsStayIdleAndStopsItWhenTheyFillUp) {
  // Idle with the helper running (it takes one of the three), until others
  // take the rest at t = 5.
  const Trace t = trace([](double now) { return now < 5.0 ? 2.0 : 0.2; }, 20.0);
  ASSERT_EQ(t.starts.size(), 1u);
  ASSERT_EQ(t.stops.size(), 1u);
  EXPECT_GE(t.stops[0], 5.0);
  EXPECT_LE(t.stops[0], 5.0 + HelperGate::kWindow + 0.011);
  // A measure of 0.5 keeps it, just under stops it.
  EXPECT_TRUE(trace([](double now) { return now < 0.1 ? 3.0 : 0.5; }, 5.0).stops.empty());
  EXPECT_EQ(trace([](double now) { return now < 0.1 ? 3.0 : 0.49; }, 5.0).stops.size(), 1u);
}

TEST(HelperGate, AttemptsThatFailWaitLongerEachTimeAndScatter) {
  // Idle processors whenever the helper is off, none while it runs: every
  // start fails within a window. The waits double from kRetry up to
  // kMaxRetry, each scattered by a factor in [0.5, 1.5).
  std::vector<double> first_waits;
  for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    bool on = false;
    double t = 0.0;
    HelperGate gate([&] { return on ? 0.0 : 3.0; }, seed);
    std::vector<double> starts, stops;
    for (int k = 0; (t = k * 0.01) <= 200.0; ++k) {
      const bool now_on = gate.wanted(t);
      if (now_on != on) (now_on ? starts : stops).push_back(t);
      on = now_on;
    }
    ASSERT_GE(stops.size(), 8u) << "seed " << seed;
    double retry = HelperGate::kRetry;
    for (std::size_t k = 0; k + 1 < starts.size() && k < stops.size(); ++k) {
      EXPECT_NEAR(stops[k] - starts[k], HelperGate::kWindow, 0.011) << "seed " << seed << " attempt " << k;
      const double wait = starts[k + 1] - stops[k];
      EXPECT_GE(wait, 0.5 * retry - 1e-9) << "seed " << seed << " attempt " << k;
      EXPECT_LE(wait, 1.5 * retry + HelperGate::kWindow + 0.011) << "seed " << seed << " attempt " << k;
      if (k == 0) first_waits.push_back(wait);
      retry = std::min(2.0 * retry, HelperGate::kMaxRetry);
    }
    // Over 200 s the helper ran only in its failed windows: a few percent.
    EXPECT_LT(static_cast<double>(starts.size()) * HelperGate::kWindow, 0.05 * 200.0) << "seed " << seed;
  }
  // Runs with other seeds do not retry in step.
  std::sort(first_waits.begin(), first_waits.end());
  EXPECT_GT(first_waits.back() - first_waits.front(), 0.3);
}

TEST(HelperGate, AHelperThatRanLongIsRetriedSoonAgain) {
  // Three idle until t = 10, then busy for 3 s, then idle again: the stop
  // after a long run is no failed attempt, so the next start does not wait.
  const Trace t = trace([](double now) { return now < 10.0 ? 2.0 : now < 13.0 ? 0.0 : 2.0; }, 20.0);
  ASSERT_EQ(t.starts.size(), 2u);
  ASSERT_EQ(t.stops.size(), 1u);
  EXPECT_LE(t.starts[1], 13.0 + HelperGate::kWindow + 0.011);
}

TEST(IdleProcessors, IdleTimeOfTheProcessorsOfTheSet) {
  const char* text =
      "cpu  900 0 90 9000 100 0 5 0 0 0\n"
      "cpu0 100 0 10 1000 10 0 1 0 0 0\n"
      "cpu1 200 0 20 2000 20 0 1 0 0 0\n"
      "cpu2 300 0 30 3000 30 0 1 0 0 0\n"
      "cpu3 300 0 30 3000 40 0 2 0 0 0\n"
      "intr 12345 1 2 3\n"
      "ctxt 999\n";
  struct Case {
    std::vector<bool> mine;
    bool found;
    double seconds;  // (idle + iowait) / 100 ticks per second
  };
  const Case cases[] = {
      {{true, true, true, true}, true, 91.0},
      {{false, true, false, true}, true, 50.6},
      {{false, false, true}, true, 30.3},
      {{false, false, false, false, false, true}, false, 0.0},  // cpu5 is not there
      {{}, false, 0.0},
  };
  for (const Case& c : cases) {
    double s = -1.0;
    EXPECT_EQ(IdleProcessors::idle_seconds(text, c.mine, 100.0, &s), c.found);
    EXPECT_NEAR(s, c.seconds, 1e-9);
  }
  double s = -1.0;
  EXPECT_FALSE(IdleProcessors::idle_seconds("", {true}, 100.0, &s));
  EXPECT_FALSE(IdleProcessors::idle_seconds("cpu  1 2 3 4 5\n", {true}, 100.0, &s));  // the total only
}

TEST(IdleProcessors, ThisMachineGivesAFigureWithinItsProcessors) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  IdleProcessors idle;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const double n = idle.sample();
  ASSERT_FALSE(std::isnan(n)) << "no idle time from /proc/stat";
  EXPECT_GE(n, 0.0);
  EXPECT_LE(n, CPU_COUNT(&set));
}

}  // namespace
}  // namespace cgpotts

namespace cgpotts {
namespace {

// The processors the gate lets the run take, window by window, over
// scripted idle counts (each the mean of the window just ended).
TEST(HelperGateProcessors, AllTheIdleButHalfAProcessorWhileOn) {
  struct Case {
    const char* what;
    std::vector<double> idle;  // by window, the first one the measurement's start
    std::vector<int> processors;
  };
  const Case cases[] = {
      // 2 at a start, whatever was idle: runs started together would
      // otherwise each take every idle processor at once.
      {"a run alone on 15", {0, 14.2, 13.1, 0.7, 0.6}, {1, 2, 14, 14, 14}},
      {"more become idle", {0, 2.0, 0.4 + 1.2, 3.6, 0.5}, {1, 2, 3, 6, 6}},
      {"others take them back", {0, 6.0, 5.0, 0.2, 9.0}, {1, 2, 6, 1, 1}},
      {"runs started together", {0, 14.0, 0.3, 0.0}, {1, 2, 1, 1}},
      {"idle unknown", {0, kNaN, kNaN}, {1, 2, 2}},
      {"never enough", {0, 1.4, 1.49, 0.0}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t at = 0;
    HelperGate gate([&] { return c.idle[at]; }, 3);
    double t = 0.0;
    for (at = 0; at < c.idle.size(); ++at) {
      gate.wanted(t);
      EXPECT_EQ(gate.processors(), c.processors[at]) << "window " << at;
      t += at == 0 ? HelperGate::kFirstWindow : HelperGate::kWindow;
    }
  }
}

// A start after a window longer than the first one (a sweep that lasts
// longer than a window, on a large graph): what it measured is the others'
// work, not runs starting at once, so the run takes all the idle
// processors but half a one at once.
TEST(HelperGateProcessors, AllTheIdleAtOnceAfterALongFirstWindow) {
  double idle = 0.0;
  HelperGate gate([&] { return idle; }, 3);
  EXPECT_FALSE(gate.wanted(0.0));
  idle = 14.2;
  EXPECT_TRUE(gate.wanted(1.3));  // the first sweep of L = 8192 on one thread
  EXPECT_EQ(gate.processors(), 14);
}

}  // namespace
}  // namespace cgpotts
