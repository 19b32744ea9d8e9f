#include "sweep/steps_ahead.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>

namespace cgpotts {
namespace {

// How long the idle helper spins (the owner soon needs more steps, and a
// sleep and wake-up take longer) before it sleeps until the run needs it.
constexpr auto kSpin = std::chrono::microseconds(50);

// Spins until done() or the time is up; true when done() became true.
template <class Done>
bool spin_until(Done done, std::chrono::microseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      if (done()) return true;
      _mm_pause();
    }
    if (std::chrono::steady_clock::now() > until) return done();
  }
}

}  // namespace

std::int32_t StepsAhead::slots_for(std::int32_t v) {
  // A sweep draws one word per cluster (at most v) and one per tried pair
  // (about as many again at the critical point).
  if (v <= kLinkVertices) return kSlots;
  return std::max<std::int32_t>(kSlots, 2 * (v / Rng::kHanded) + kSlots);
}

StepsAhead::StepsAhead(const Rng& from, double fpb, std::int32_t v)
    : ring_(from, fpb, slots_for(v), bell_), links_(bell_) {
  thread_ = std::thread([this] { work(); });
}

StepsAhead::~StepsAhead() {
  stop_.store(true);
  bell_.ring();
  thread_.join();
}

void StepsAhead::work() {
  while (!stop_.load(std::memory_order_relaxed)) {
    // Steps for the near future first, then the bonds to join, then steps
    // further ahead.
    if (ring_.within(kNearSlots) && ring_.make()) continue;
    if (!links_.piece() && !ring_.make()) idle();
  }
}

// Sleeps (after a short spin) until the run has used up half the ring, a
// joining has work, or the helper is stopped.
void StepsAhead::idle() {
  const std::uint64_t target = ring_.wake_target();
  auto busy = [&] { return stop_.load() || ring_.reached(target) || links_.pending(); };
  if (spin_until(busy, kSpin)) return;
  bell_.sleep_unless(busy);
}

}  // namespace cgpotts
