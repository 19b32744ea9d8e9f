#include "sweep/steps_ahead.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "sweep/geometric_step.h"

namespace cgpotts {
namespace {

// Words compared between the run's buffer and the helper's before the
// helper's steps are used: a buffer that is not the one the helper made
// (a stream loaded from elsewhere, say) differs in some of them.
constexpr int kSampleAt[] = {0, 1, 2, 3, 4999, 9996, 9997, 9998};
constexpr int kSamples = sizeof kSampleAt / sizeof kSampleAt[0];
constexpr std::uint64_t kNone = ~std::uint64_t{0};

}  // namespace

struct StepsAhead::Slot {
  std::atomic<std::uint64_t> gen{kNone};  // the refill count of the buffer held
  std::atomic<std::int32_t> ready{0};     // its words whose steps are made, stored after them
  std::int32_t sample[kSamples] = {};
  std::int32_t steps[Rng::kHanded] = {};
};

StepsAhead::StepsAhead(const Rng& from, double fpb)
    : fpb_(fpb), copy_(std::make_unique<Rng>(from)), slots_(std::make_unique<Slot[]>(kSlots)) {
  current_.store(from.nrefill);
  thread_ = std::thread([this] { work(); });
}

StepsAhead::~StepsAhead() {
  stop_.store(true);
  bell_.fetch_add(1);
  bell_.notify_all();
  thread_.join();
}

void StepsAhead::work() {
  Rng& w = *copy_;
  std::uint64_t h = w.nrefill;  // the buffer of the copy
  for (;;) {
    // Room for buffer h: the run is on buffer h - kSlots + 1 or later.
    // Otherwise sleep until there is room for half the ring.
    while (h > current_.load() + (kSlots - 1)) {
      if (stop_.load()) return;
      const std::uint64_t target = h - (kSlots - 1) + kSlots / 2;
      wake_at_.store(target);
      const std::uint32_t b = bell_.load();
      if (current_.load() >= target || stop_.load()) continue;
      bell_.wait(b);
    }
    if (stop_.load()) return;
    if (h >= current_.load()) {  // else the run is past this buffer already
      // Published batch by batch: a run that has reached this buffer
      // already takes the steps from the point the helper has passed.
      Slot& s = slots_[h % kSlots];
      s.gen.store(kNone, std::memory_order_relaxed);
      s.ready.store(0, std::memory_order_relaxed);
      for (int k = 0; k < kSamples; ++k) s.sample[k] = w.irn[kSampleAt[k]];
      s.gen.store(h, std::memory_order_release);
      for (int at = 0; at < Rng::kHanded; at += kStepBatch) {
        const int n = std::min(kStepBatch, Rng::kHanded - at);
        step_batch(w.irn + at, n, fpb_, s.steps + at);
        s.ready.store(at + n, std::memory_order_release);
        if (stop_.load(std::memory_order_relaxed)) return;
      }
    }
    refill(w);
    h = w.nrefill;
  }
}

void StepsAhead::announce(std::uint64_t g) {
  // The helper only runs forward: a stream that went back is not its own.
  if (seen_ != kNone && g < seen_) {
    lost_ = true;
    seen_slot_ = nullptr;
    return;
  }
  seen_ = g;
  seen_slot_ = nullptr;
  current_.store(g);
  if (g >= wake_at_.load()) {
    bell_.fetch_add(1);
    bell_.notify_one();
  }
}

const StepsAhead::Slot* StepsAhead::lookup(const Rng& r) {
  const std::uint64_t g = r.nrefill;
  if (g != seen_) announce(g);
  if (lost_) return nullptr;
  const Slot& s = slots_[g % kSlots];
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

const std::int32_t* StepsAhead::steps(const Rng& r, double fpb, int n) {
  if (lost_ || std::bit_cast<std::uint64_t>(fpb) != std::bit_cast<std::uint64_t>(fpb_)) return nullptr;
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
  return s->steps + r.nrannr;
}

}  // namespace cgpotts
