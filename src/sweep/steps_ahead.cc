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
  std::atomic<std::uint64_t> gen{kNone};  // the refill count of the buffer held, published last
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
      Slot& s = slots_[h % kSlots];
      s.gen.store(kNone, std::memory_order_relaxed);
      for (int at = 0; at < Rng::kHanded; at += kStepBatch)
        step_batch(w.irn + at, std::min(kStepBatch, Rng::kHanded - at), fpb_, s.steps + at);
      for (int k = 0; k < kSamples; ++k) s.sample[k] = w.irn[kSampleAt[k]];
      s.gen.store(h, std::memory_order_release);
    }
    refill(w);
    h = w.nrefill;
  }
}

void StepsAhead::announce(std::uint64_t g) {
  // The helper only runs forward: a stream that went back is not its own.
  if (seen_ != kNone && g < seen_) {
    lost_ = true;
    seen_steps_ = nullptr;
    return;
  }
  seen_ = g;
  seen_steps_ = nullptr;
  current_.store(g);
  if (g >= wake_at_.load()) {
    bell_.fetch_add(1);
    bell_.notify_one();
  }
}

const std::int32_t* StepsAhead::lookup(const Rng& r) {
  const std::uint64_t g = r.nrefill;
  if (g != seen_) announce(g);
  if (lost_) return nullptr;
  Slot& s = slots_[g % kSlots];
  if (s.gen.load(std::memory_order_acquire) != g) {
    ++misses_;
    return nullptr;
  }
  for (int k = 0; k < kSamples; ++k)
    if (s.sample[k] != r.irn[kSampleAt[k]]) {
      ++misses_;
      return nullptr;
    }
  ++hits_;
  seen_steps_ = s.steps;
  seen_rng_ = &r;
  seen_first_ = r.irn[0];
  seen_last_ = r.irn[Rng::kHanded - 1];
  return seen_steps_;
}

const std::int32_t* StepsAhead::steps(const Rng& r, double fpb) {
  if (lost_ || std::bit_cast<std::uint64_t>(fpb) != std::bit_cast<std::uint64_t>(fpb_)) return nullptr;
  // The buffer checked last, if r still holds it; else the full look-up.
  const bool same = seen_steps_ && r.nrefill == seen_ && &r == seen_rng_ && r.irn[0] == seen_first_ &&
                    r.irn[Rng::kHanded - 1] == seen_last_;
  const std::int32_t* base = same ? seen_steps_ : lookup(r);
  return base ? base + r.nrannr : nullptr;
}

}  // namespace cgpotts
