// Geometric steps made ahead by a second thread. A step depends only on its
// buffer word and the scale fpb, so a helper can run its own copy of the
// random stream a few buffers ahead of the run's and turn every handed-out
// word of each buffer into the step it gives. The bond placement then reads
// the steps of its words instead of computing them; a buffer the helper has
// not finished (or a stream that is not the one the helper copied) is
// simply computed as without a helper. The steps are the same numbers
// either way, so nothing the run prints depends on the helper.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "rng/rng.h"

namespace cgpotts {

class StepsAhead {
 public:
  // Starts the helper on a copy of `from` as it is now, for the scale fpb.
  StepsAhead(const Rng& from, double fpb);
  ~StepsAhead();  // stops and joins the helper
  StepsAhead(const StepsAhead&) = delete;
  StepsAhead& operator=(const StepsAhead&) = delete;

  // The steps of the next n words of r's buffer (from upcoming(r)), for the
  // scale fpb, or nullptr when they are not ready or r is not the
  // stream the helper copied (once a stream goes back to an earlier buffer,
  // always nullptr). Valid until the next call. Only the thread that owns r
  // calls this.
  const std::int32_t* steps(const Rng& r, double fpb, int n);

  // Tells the helper which buffer r is on (any part of the sweep that draws
  // whole buffers calls this, so that the helper keeps ahead of them).
  void follow(const Rng& r) {
    if (r.nrefill != seen_) announce(r.nrefill);
  }

  // Look-ups answered with the helper's steps, and look-ups that were not
  // ready (for tests and benchmarks).
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

  static constexpr int kSlots = 8;

 private:
  struct Slot;
  void work();
  const Slot* lookup(const Rng& r);
  void announce(std::uint64_t g);

  double fpb_;
  std::unique_ptr<Rng> copy_;
  std::unique_ptr<Slot[]> slots_;
  // The buffer (refill count) the run is on: the helper never writes the
  // slot of that buffer, and runs at most kSlots - 1 buffers past it.
  std::atomic<std::uint64_t> current_{0};
  std::atomic<std::uint64_t> wake_at_{0};   // the helper sleeps until current_ reaches this
  std::atomic<std::uint32_t> bell_{0};      // rung to wake it
  std::atomic<bool> stop_{false};
  // Owner side: the buffer last looked up and its steps (nullptr: not ready).
  std::uint64_t seen_ = ~std::uint64_t{0};
  const Slot* seen_slot_ = nullptr;  // its slot (nullptr: not ready)
  std::int32_t seen_ready_ = 0;      // the slot's ready count as last read
  const Rng* seen_rng_ = nullptr;
  std::int32_t seen_first_ = 0, seen_last_ = 0;
  bool lost_ = false;  // the stream went back: not the helper's any more
  std::uint64_t hits_ = 0, misses_ = 0;
  std::thread thread_;
};

}  // namespace cgpotts
