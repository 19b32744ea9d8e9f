#include "sweep/step_ring.h"

#include <algorithm>
#include <bit>

#include "sweep/geometric_step.h"
#include "sweep/pair_kernels.h"

namespace cgpotts {
namespace {

// Words compared between the run's buffer and the maker's before the
// maker's steps of it are used: a buffer that is not the one the maker made
// (a stream loaded from elsewhere, say) differs in some of them.
constexpr int kSampleAt[] = {0, 1, 2, 3, 4999, 9996, 9997, 9998};
constexpr int kSamples = sizeof kSampleAt / sizeof kSampleAt[0];
constexpr std::uint64_t kNone = ~std::uint64_t{0};

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

struct StepRing::Slot {
  std::atomic<std::uint64_t> gen{kNone};  // the refill count of the buffer held
  std::atomic<std::int32_t> ready{0};     // its words whose steps are made, stored after them
  std::int32_t sample[kSamples] = {};
  std::int32_t steps[Rng::kHanded] = {};
};

StepRing::StepRing(const Rng& from, double fpb, std::int32_t slots, HelperBell& bell)
    : fpb_(fpb),
      nslots_(slots),
      bell_(bell),
      copy_(std::make_unique<Rng>(from)),
      slots_(std::make_unique<Slot[]>(slots)) {
  current_.store(from.nrefill);
  h_ = from.nrefill;
}

StepRing::~StepRing() = default;

// ---- maker ----

bool StepRing::make() {
  const std::uint64_t cur = current_.load();
  if (h_ > cur + (nslots_ - 1)) return false;
  Rng& w = *copy_;
  if (at_ == 0 && h_ < cur) {  // the owner is past this buffer already
    refill(w);
    h_ = w.nrefill;
    return true;
  }
  Slot& s = slots_[h_ % nslots_];
  if (at_ == 0) {
    s.gen.store(kNone, std::memory_order_relaxed);
    s.ready.store(0, std::memory_order_relaxed);
    for (int k = 0; k < kSamples; ++k) s.sample[k] = w.irn[kSampleAt[k]];
    s.gen.store(h_, std::memory_order_release);
  }
  const int n = std::min(kStepBatch, Rng::kHanded - at_);
  step_batch(w.irn + at_, n, fpb_, s.steps + at_);
  at_ += n;
  s.ready.store(at_, std::memory_order_release);
  if (at_ == Rng::kHanded) {
    refill(w);
    h_ = w.nrefill;
    at_ = 0;
  }
  return true;
}

std::uint64_t StepRing::wake_target() {
  const std::uint64_t target = h_ - (nslots_ - 1) + nslots_ / 2;
  wake_at_.store(target);
  return target;
}

// ---- owner ----

void StepRing::announce(std::uint64_t g) {
  // The maker only runs forward: a stream that went back is not its own.
  if (seen_ != kNone && g < seen_) {
    lost_ = true;
    seen_slot_ = nullptr;
    return;
  }
  seen_ = g;
  seen_slot_ = nullptr;
  current_.store(g);
  if (bell_.sleeping() && g >= wake_at_.load()) bell_.ring();
}

const StepRing::Slot* StepRing::lookup(const Rng& r) {
  const std::uint64_t g = r.nrefill;
  if (g != seen_) announce(g);
  if (lost_) return nullptr;
  const Slot& s = slots_[g % nslots_];
  if (s.gen.load(std::memory_order_acquire) != g) return nullptr;
  for (int k = 0; k < kSamples; ++k)
    if (s.sample[k] != r.irn[kSampleAt[k]]) return nullptr;
  seen_slot_ = &s;
  seen_rng_ = &r;
  seen_first_ = r.irn[0];
  seen_last_ = r.irn[Rng::kHanded - 1];
  seen_ready_ = 0;
  return seen_slot_;
}

const std::int32_t* StepRing::steps(const Rng& r, double fpb, int n) {
  if (lost_ || !same_bits(fpb, fpb_)) return nullptr;
  // The buffer checked last, if r still holds it; else the full look-up.
  const bool same = seen_slot_ && r.nrefill == seen_ && &r == seen_rng_ && r.irn[0] == seen_first_ &&
                    r.irn[Rng::kHanded - 1] == seen_last_;
  const Slot* s = same ? seen_slot_ : lookup(r);
  if (s && r.nrannr + n > seen_ready_) seen_ready_ = s->ready.load(std::memory_order_acquire);
  if (!s || r.nrannr + n > seen_ready_) {
    ++misses_;
    return nullptr;
  }
  ++hits_;
  // The next batch's steps were written in the maker's cache: fetching
  // them now, a batch ahead, hides most of the transfer (only the words
  // already made: a line the maker still writes would bounce).
  const std::int32_t* next = s->steps + r.nrannr + n;
  const std::int32_t* end = s->steps + std::min(seen_ready_, r.nrannr + n + kStepBatch);
  for (const std::int32_t* p = next; p < end; p += 16) __builtin_prefetch(p);
  return s->steps + r.nrannr;
}

}  // namespace cgpotts
