#include "sweep/steps_ahead.h"

#include "sweep/union_find.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <chrono>

namespace cgpotts {
namespace {

// Words compared between the run's buffer and the helper's before the
// helper's work on it is used: a buffer that is not the one the helper made
// (a stream loaded from elsewhere, say) differs in some of them.
constexpr int kSampleAt[] = {0, 1, 2, 3, 4999, 9996, 9997, 9998};
constexpr int kSamples = sizeof kSampleAt / sizeof kSampleAt[0];
constexpr std::uint64_t kNone = ~std::uint64_t{0};
constexpr int kCountBits = 24;  // chunk counts in made_ and used_
constexpr std::uint64_t kCountMask = (std::uint64_t{1} << kCountBits) - 1;
constexpr int kReleaseEvery = 8;  // batches between two stores of used_
constexpr std::int64_t kLinkPiece = 512;  // bonds joined between two looks at the owner

// How long the idle helper spins (it answers a posted walk at once) before
// it sleeps until the run needs it again.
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

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

struct StepsAhead::Slot {
  std::atomic<std::uint64_t> gen{kNone};  // the refill count of the buffer held
  std::atomic<std::int32_t> ready{0};     // its words whose steps are made, stored after them
  std::int32_t sample[kSamples] = {};
  std::int32_t steps[Rng::kHanded] = {};
};

std::int32_t StepsAhead::slots_for(std::int32_t v) {
  // A sweep draws one word per cluster (at most v) and one per tried pair
  // (about as many again at the critical point).
  if (v <= kWalkVertices) return kSlots;
  return std::max<std::int32_t>(kSlots, 2 * (v / Rng::kHanded) + kSlots);
}

StepsAhead::StepsAhead(const Rng& from, double fpb, std::int32_t v)
    : fpb_(fpb),
      nslots_(slots_for(v)),
      copy_(std::make_unique<Rng>(from)),
      slots_(std::make_unique<Slot[]>(nslots_)),
      chunks_(std::make_unique<Chunk[]>(kChunks)) {
  current_.store(from.nrefill);
  h_ = from.nrefill;
  thread_ = std::thread([this] { work(); });
}

StepsAhead::~StepsAhead() {
  stop_.store(true);
  bell_.fetch_add(1);
  bell_.notify_all();
  thread_.join();
}

// ---- the helper ----

void StepsAhead::work() {
  for (;;) {
    if (stop_.load(std::memory_order_relaxed)) return;
    if (walk_serial_.load() != served_) {
      walk();
      continue;
    }
    // Steps for the near future first, then the bonds to join, then steps
    // further ahead.
    if (h_ < current_.load(std::memory_order_relaxed) + kNearSlots && produce_unit()) continue;
    if (!link_piece() && !produce_unit()) idle();
  }
}

bool StepsAhead::link_pending() const {
  const std::uint64_t serial = link_serial_.load(std::memory_order_relaxed);
  if (serial == 0 || serial == lk_stopped_) return false;
  return serial != lk_serial_ || published_.load(std::memory_order_relaxed) > lk_done_;
}

// Joins the next piece of the bonds stored; false when there was nothing
// to join. The owner stops the joining by storing its serial in link_stop_
// and then waiting while link_busy_ is set: of the two stores (link_stop_
// there, link_busy_ here) and the two loads after them, one side sees the
// other's, so either this piece sees the stop or the owner waits for it.
bool StepsAhead::link_piece() {
  if (!link_pending()) return false;
  const std::uint64_t serial = link_serial_.load(std::memory_order_acquire);
  if (serial != lk_serial_) {
    lk_serial_ = serial;
    lk_done_ = 0;
    lk_joins_ = 0;
  }
  if (published_.load(std::memory_order_relaxed) <= lk_done_) return false;
  link_busy_.store(true);
  if (link_stop_.load() >= serial) {
    link_busy_.store(false, std::memory_order_release);
    lk_stopped_ = serial;
    return false;
  }
  const std::int64_t to = std::min(published_.load(std::memory_order_acquire), lk_done_ + kLinkPiece);
  if (to > lk_done_) {
    lk_joins_ += link_forward(link_parent_.load(std::memory_order_relaxed),
                              link_ends_.load(std::memory_order_relaxed), lk_done_, to);
    lk_done_ = to;
    linked_serial_.store(serial, std::memory_order_relaxed);
    linked_count_.store(to, std::memory_order_relaxed);
    linked_joins_.store(lk_joins_, std::memory_order_relaxed);
  }
  link_busy_.store(false, std::memory_order_release);
  return true;
}

// The steps of the next batch of the buffer in hand (published batch by
// batch: a run that has reached the buffer takes the steps from the point
// the helper has passed), or the move to the next buffer; false when the
// ring has no room for the buffer in hand.
bool StepsAhead::produce_unit() {
  const std::uint64_t cur = current_.load();
  if (h_ > cur + (nslots_ - 1)) return false;
  Rng& w = *copy_;
  if (at_ == 0 && h_ < cur) {  // the run is past this buffer already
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

// Sleeps (after a short spin) until the run has used up half the ring or
// posts a walk.
void StepsAhead::idle() {
  const std::uint64_t target = h_ - (nslots_ - 1) + nslots_ / 2;
  auto busy = [&] {
    return stop_.load() || walk_serial_.load() != served_ || current_.load() >= target || link_pending();
  };
  if (spin_until(busy, kSpin)) return;
  wake_at_.store(target);
  sleeping_.store(true);
  const std::uint32_t b = bell_.load();
  if (!busy()) bell_.wait(b);
  sleeping_.store(false);
}

bool StepsAhead::walk_gone(std::uint64_t serial) const {
  return stop_.load(std::memory_order_relaxed) || cancel_.load(std::memory_order_relaxed) == serial ||
         walk_serial_.load(std::memory_order_relaxed) != serial;
}

void StepsAhead::walk() {
  // The start, read between two looks at the serial so that it belongs to it.
  std::uint64_t serial, g;
  std::int32_t i, v;
  std::int64_t last;
  for (;;) {
    serial = walk_serial_.load(std::memory_order_acquire);
    g = walk_gen_.load(std::memory_order_relaxed);
    i = walk_index_.load(std::memory_order_relaxed);
    v = walk_v_.load(std::memory_order_relaxed);
    last = walk_last_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (walk_serial_.load(std::memory_order_relaxed) == serial) break;
  }
  served_ = serial;
  std::int64_t pos = 0;
  std::int64_t q[kStepBatch + kLanes];
  std::int32_t ends[2 * (kStepBatch + kLanes)];
  std::uint64_t used = 0;  // batches the owner has done, as last read
  for (std::uint64_t k = 0; k < kCountMask; ++k) {
    // Room in the ring: the owner is past batch k - kChunks.
    while (k >= used + kChunks) {
      const std::uint64_t u = used_.load(std::memory_order_acquire);
      used = (u >> kCountBits) == serial ? (u & kCountMask) : 0;
      if (k < used + kChunks) break;
      if (walk_gone(serial)) return;
      _mm_pause();
    }
    if (k % kReleaseEvery == 0 && walk_gone(serial)) return;
    // The steps of the batch, made here first if they are not yet.
    const int n = std::min(kStepBatch, Rng::kHanded - i);
    const Slot& s = slots_[g % nslots_];
    while (!(s.gen.load(std::memory_order_relaxed) == g && s.ready.load(std::memory_order_relaxed) >= i + n)) {
      if (h_ > g || walk_gone(serial) || !produce_unit()) return;  // out of reach: the owner makes the rest
    }
    const std::int32_t* st = s.steps + i;
    Chunk& c = chunks_[k % kChunks];
    c.pos_before = pos;
    const int tried = positions_of_steps(st, n, last, &pos, q);
    const bool end = tried < n;
    pairs_of_positions(q, tried, v, ends);
    for (int t = 0; t < tried; ++t)
      c.pairs[t] = static_cast<std::uint32_t>(ends[2 * t]) | static_cast<std::uint32_t>(ends[2 * t + 1]) << 16;
    c.gen = g;
    c.index = i;
    c.words = n;
    c.tried = tried;
    c.end = end;
    c.pos = pos;
    for (int t = 0; t < kSamples; ++t) c.sample[t] = s.sample[t];
    made_.store((serial << kCountBits) | (k + 1), std::memory_order_release);
    if (end) return;
    i += n;
    if (i == Rng::kHanded) {
      ++g;
      i = 0;
    }
  }
}

// ---- the owner ----

void StepsAhead::ring() {
  bell_.fetch_add(1);
  bell_.notify_one();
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
  if (sleeping_.load() && g >= wake_at_.load()) ring();
}

const StepsAhead::Slot* StepsAhead::lookup(const Rng& r) {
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

const std::int32_t* StepsAhead::steps(const Rng& r, double fpb, int n) {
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
  // The next batch's steps were written in the helper's cache: fetching
  // them now, a batch ahead, hides most of the transfer (only the words
  // already made: a line the helper still writes would bounce).
  const std::int32_t* next = s->steps + r.nrannr + n;
  const std::int32_t* end = s->steps + std::min(seen_ready_, r.nrannr + n + kStepBatch);
  for (const std::int32_t* p = next; p < end; p += 16) __builtin_prefetch(p);
  return s->steps + r.nrannr;
}

void StepsAhead::post_walk(std::uint64_t gen, std::int32_t index, std::int64_t last, std::int32_t v, double fpb) {
  open_ = false;
  if (!walks_ || lost_ || v > kWalkVertices || !same_bits(fpb, fpb_)) return;
  if (walk_pause_ > 0) {
    --walk_pause_;
    return;
  }
  used_at_post_ = chunks_used_;
  ++posted_;
  walk_gen_.store(gen, std::memory_order_relaxed);
  walk_index_.store(index, std::memory_order_relaxed);
  walk_v_.store(v, std::memory_order_relaxed);
  walk_last_.store(last, std::memory_order_relaxed);
  walk_serial_.store(posted_);
  if (sleeping_.load()) ring();
  open_ = true;
  posted_v_ = v;
}

const StepsAhead::Chunk* StepsAhead::walk_chunk(std::int64_t k, const Rng& r, int n, std::int64_t pos) {
  const std::uint64_t want = (posted_ << kCountBits) | static_cast<std::uint64_t>(k + 1);
  if (made_seen_ < want) {
    made_seen_ = made_.load(std::memory_order_acquire);
    if (made_seen_ < want) return nullptr;
  }
  const Chunk& c = chunks_[k % kChunks];
  if (c.gen != r.nrefill || c.index != r.nrannr || c.words != n || c.pos_before != pos) return nullptr;
  // The chunk was made from the helper's copy of this buffer: r must hold
  // the same words (checked in full once per buffer).
  if (verified_ != r.nrefill || &r != verified_rng_ || r.irn[0] != c.sample[0]) {
    for (int t = 0; t < kSamples; ++t)
      if (c.sample[t] != r.irn[kSampleAt[t]]) return nullptr;
    verified_ = r.nrefill;
    verified_rng_ = &r;
  }
  ++chunks_used_;
  return &c;
}

void StepsAhead::release(std::int64_t k) {
  if ((k + 1) % kReleaseEvery == 0)
    used_.store((posted_ << kCountBits) | static_cast<std::uint64_t>(k + 1), std::memory_order_release);
}

void StepsAhead::open_links(std::int32_t* parent, const std::int32_t* ends) {
  if (link_open_) {
    std::int32_t joins;
    close_links(&joins);
  }
  ++link_posted_;
  published_.store(0, std::memory_order_relaxed);
  link_parent_.store(parent, std::memory_order_relaxed);
  link_ends_.store(ends, std::memory_order_relaxed);
  link_serial_.store(link_posted_, std::memory_order_release);
  link_open_ = true;
  if (sleeping_.load()) ring();
}

std::int64_t StepsAhead::close_links(std::int32_t* joins) {
  *joins = 0;
  if (!link_open_) return 0;
  link_open_ = false;
  link_stop_.store(link_posted_);
  // A piece takes microseconds; a helper that lost its core meanwhile gets
  // this one.
  for (int k = 0; link_busy_.load(); ++k)
    if (k < 4096)
      _mm_pause();
    else
      std::this_thread::yield();
  if (linked_serial_.load(std::memory_order_relaxed) != link_posted_) return 0;
  *joins = linked_joins_.load(std::memory_order_relaxed);
  return linked_count_.load(std::memory_order_relaxed);
}

void StepsAhead::end_walk(std::int64_t batches) {
  if (open_) cancel_.store(posted_);
  if (open_ && 2 * static_cast<std::int64_t>(chunks_used_ - used_at_post_) < batches) walk_pause_ = kWalkPause;
  open_ = false;
}

}  // namespace cgpotts
