// Geometric steps made ahead of the run, buffer by buffer, in a ring of
// slots.
//
// A step depends only on its buffer word and the scale fpb, so the maker
// runs its own copy of the random stream ahead of the run's and turns every
// handed-out word of each buffer into its step; the bond placement takes
// those steps instead of computing them. The maker is the helper thread, or
// a test calling make() itself.
//
// Invariants:
// - Slot g % slots() holds the steps of buffer g (refill count g) of the
//   maker's stream, or is being filled with them, or holds nothing (gen is
//   kNone while it is reset).
// - The maker writes the slot of the buffer the owner is on only with that
//   buffer's steps, never with another buffer's: it runs at most slots() - 1
//   buffers past the owner's.
// - A slot's gen is stored (release) after its sample words and before any
//   step; its ready count (release) after the steps it covers. ready only
//   grows while gen stays.
// - steps() returns steps only for the owner's buffer when the slot's gen
//   is that buffer, ready covers the words asked for and the slot's sample
//   words are the buffer's own: steps from another stream are never used.
//   Once the owner's stream has gone back to an earlier buffer, it returns
//   nullptr for good.
//
// Thread safety: steps(), follow() and the counters are called only by the
// thread that owns the run's stream (the owner); make(), within(),
// wake_target() and reached() only by the maker. The constructor and destructor run while
// neither is active. Every field written by one side lies on a cache line of
// its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "rng/rng.h"
#include "sweep/helper_bell.h"

namespace cgpotts {

class StepRing {
 public:
  // A ring of `slots` buffers for the scale fpb, the maker starting on a
  // copy of `from` as it is now; bell is rung when the owner reaches the
  // buffer the sleeping maker waits for.
  StepRing(const Rng& from, double fpb, std::int32_t slots, HelperBell& bell);
  ~StepRing();
  StepRing(const StepRing&) = delete;
  StepRing& operator=(const StepRing&) = delete;

  // ---- owner ----
  // The steps of the next n words of r's buffer (from upcoming(r)), for the
  // scale fpb, or nullptr when they are not ready or r is not the stream
  // the maker copied. Valid until the next call.
  const std::int32_t* steps(const Rng& r, double fpb, int n);
  // Tells the maker which buffer r is on (every part of the sweep that
  // draws whole buffers calls it, so that the maker keeps ahead of them).
  void follow(const Rng& r) {
    if (r.nrefill != seen_) announce(r.nrefill);
  }
  // Look-ups answered with made steps, and look-ups that were not ready.
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }
  std::int32_t slots() const { return nslots_; }

  // ---- maker ----
  // Makes the steps of the next batch of the buffer in hand (a slot becomes
  // usable batch by batch), or moves to the next buffer; false when the
  // ring has no room for the buffer in hand.
  bool make();
  // Whether the maker is fewer than n buffers ahead of the owner.
  bool within(int n) const { return h_ < current_.load(std::memory_order_relaxed) + n; }
  // Before the maker sleeps: the buffer whose arrival (half the ring used
  // up) wakes it, stored so that the owner rings then; and whether the
  // owner is there already.
  std::uint64_t wake_target();
  bool reached(std::uint64_t target) const { return current_.load() >= target; }

 private:
  struct Slot;
  const Slot* lookup(const Rng& r);
  void announce(std::uint64_t g);

  double fpb_;
  std::int32_t nslots_;
  HelperBell& bell_;
  std::unique_ptr<Rng> copy_;
  std::unique_ptr<Slot[]> slots_;
  // Written by the owner: the buffer (refill count) it is on.
  alignas(64) std::atomic<std::uint64_t> current_{0};
  // Written by the maker: the owner's buffer that wakes it.
  alignas(64) std::atomic<std::uint64_t> wake_at_{0};
  // Maker side: the buffer in hand and how many of its words are made.
  alignas(64) std::uint64_t h_ = 0;
  std::int32_t at_ = 0;
  // Owner side: the buffer last looked up, its slot (nullptr: not ready),
  // the slot's ready count as last read, and marks of the stream it was.
  alignas(64) std::uint64_t seen_ = ~std::uint64_t{0};
  const Slot* seen_slot_ = nullptr;
  std::int32_t seen_ready_ = 0;
  const Rng* seen_rng_ = nullptr;
  std::int32_t seen_first_ = 0, seen_last_ = 0;
  bool lost_ = false;  // the stream went back: not the maker's any more
  std::uint64_t hits_ = 0, misses_ = 0;
};

}  // namespace cgpotts
