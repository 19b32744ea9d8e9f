// Whether the sweep's helper thread should run: only while a processor is
// left idle by everything else on the machine.
//
// A helper speeds up a run alone by taking work to a second processor, but
// it makes part of its work twice (its own copy of the random stream) and
// hands the rest over between caches: where every processor is busy, it
// only takes time from other runs, and the machine does less in all. So the
// gate measures, window by window, how many processors were idle, and:
// - starts the helper when at least kStartIdle were idle over a window (a
//   whole processor for it, with room to spare);
// - keeps it while at least kKeepIdle stay idle with the helper running,
//   and stops it otherwise;
// - after a helper that had to stop soon after its start (other runs took
//   the processors too), waits before the next start, twice as long after
//   each such attempt (kRetry up to kMaxRetry seconds, scattered so that
//   runs started together do not retry together);
// - keeps the helper on where idle processors cannot be measured.
// While it is on, the gate also counts the processors the run may use in
// all (processors()): 2 at a start after the short first window (all of the
// idle ones but half a processor after a longer one, such as a long sweep),
// more when at least kStartIdle stay idle beside the run's threads; the
// parallel sweep of large graphs takes that many threads, up to --threads.
// The first window is short, so that a run alone has its helper almost
// from the start. What the gate decides changes only who computes, never
// what: the sweep gives the same numbers with or without the helper.
#pragma once

#include <cstdint>
#include <functional>

namespace cgpotts {

class HelperGate {
 public:
  static constexpr double kFirstWindow = 0.05;  // seconds
  static constexpr double kWindow = 0.25;
  static constexpr double kStartIdle = 1.5;  // processors
  static constexpr double kKeepIdle = 0.5;
  static constexpr double kShortRun = 4 * kWindow;  // a helper stopped sooner was an attempt that failed
  static constexpr double kRetry = 1.0;             // seconds
  static constexpr double kMaxRetry = 16.0;

  // idle_since_last() gives the mean number of idle processors since its
  // previous call (NaN: unknown); seed scatters the waits.
  HelperGate(std::function<double()> idle_since_last, std::uint64_t seed);

  // Called between sweeps with the time in seconds (any origin, never
  // decreasing): whether the helper should run for the next sweep.
  bool wanted(double now) {
    if (now < window_end_) return on_;
    return decide(now);
  }

  // The processors the run may use for the next sweep, its own included: 1
  // while the gate is off, 2 or more while it is on.
  int processors() const { return on_ ? 1 + extra_ : 1; }

  // Starts and stops so far (for tests and benchmarks).
  int starts() const { return starts_; }
  int stops() const { return stops_; }

 private:
  bool decide(double now);
  double scatter();

  std::function<double()> idle_;
  std::uint64_t x_;
  bool started_ = false;  // the first window has begun
  bool on_ = false;
  int extra_ = 1;  // processors beside the run's own while on
  double window_start_ = 0.0;
  double window_end_ = 0.0;
  double on_since_ = 0.0;
  double retry_ = kRetry;    // the wait after the next failed attempt
  double not_before_ = 0.0;  // no start before this time
  int starts_ = 0, stops_ = 0;
};

}  // namespace cgpotts
