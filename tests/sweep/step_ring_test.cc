// The ring of steps without the helper thread: the test itself is the maker
// and calls make() where the helper would, so every interleaving below is
// exact. (steps_ahead_test runs the same ring with its thread.)
#include "sweep/step_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "rng/rng.h"
#include "sweep/geometric_step.h"
#include "sweep/pair_kernels.h"
#include "sweep/sweep_fixture.h"

namespace cgpotts {
namespace {

// The stream after `draws` draws, with its buffer made (as every caller of
// the ring does first).
std::unique_ptr<Rng> stream_at(std::int32_t seed, int draws) {
  auto r = std::make_unique<Rng>();
  set_rng(*r, seed);
  for (int k = 0; k < draws; ++k) rn(*r);
  upcoming_words(*r);
  return r;
}

void expect_steps_of(const std::int32_t* made, const Rng& r, int n, double fpb) {
  ASSERT_NE(made, nullptr);
  std::int32_t own[kStepBatch];
  step_batch(upcoming(r), n, fpb, own);
  for (int k = 0; k < n; ++k) ASSERT_EQ(made[k], own[k]) << "word " << k;
}

// Moves r to the start of its next buffer.
void next_buffer(Rng& r) {
  take_words(r, upcoming_words(r));
  upcoming_words(r);
}

TEST(StepRing, StepsAreReadyBatchByBatchAndTheMakerStaysWithinTheRing) {
  const double fpb = testing::critical_fpb(2, 4096);
  auto r = stream_at(7, 0);
  HelperBell bell;
  constexpr int kSlots = 4;
  StepRing ring(*r, fpb, kSlots, bell);
  EXPECT_EQ(ring.steps(*r, fpb, 1), nullptr);  // nothing made yet
  // One batch of the owner's buffer: the words of that batch are ready, the
  // next one is not.
  ASSERT_TRUE(ring.make());
  expect_steps_of(ring.steps(*r, fpb, kStepBatch), *r, kStepBatch, fpb);
  EXPECT_EQ(ring.steps(*r, fpb, kStepBatch + 1), nullptr);
  // The maker fills the ring: the owner's buffer and kSlots - 1 more, then
  // it has no room until the owner moves on.
  const int batches = (Rng::kHanded + kStepBatch - 1) / kStepBatch;
  int made = 1;
  while (ring.make()) ++made;
  EXPECT_EQ(made, kSlots * batches);
  EXPECT_FALSE(ring.within(kSlots));
  for (int b = 1; b < kSlots; ++b) {  // every buffer of the ring is the owner's next
    next_buffer(*r);
    take_words(*r, 1000 * b);
    expect_steps_of(ring.steps(*r, fpb, 100), *r, 100, fpb);
    ASSERT_TRUE(ring.make()) << "room again for buffer " << b;
    while (ring.make()) {
    }
  }
  EXPECT_GT(ring.hits(), 0u);
  EXPECT_GT(ring.misses(), 0u);
}

TEST(StepRing, AnOwnerThatJumpedAheadGetsTheStepsOfItsBuffer) {
  const double fpb = testing::critical_fpb(4, 1 << 20);
  auto r = stream_at(-31, 0);
  HelperBell bell;
  StepRing ring(*r, fpb, 8, bell);
  for (int b = 0; b < 11; ++b) next_buffer(*r);  // past the whole ring
  ring.follow(*r);
  EXPECT_EQ(ring.steps(*r, fpb, 1), nullptr);
  for (int k = 0; k < 11 + 1; ++k) ASSERT_TRUE(ring.make());  // refills up to it, then its first batch
  expect_steps_of(ring.steps(*r, fpb, kStepBatch), *r, kStepBatch, fpb);
}

TEST(StepRing, NothingForAnotherStreamScaleOrAStreamThatWentBack) {
  const double fpb = testing::critical_fpb(4, 4096);
  auto r = stream_at(1, 0);
  HelperBell bell;
  StepRing ring(*r, fpb, 8, bell);
  while (ring.make()) {
  }
  ASSERT_NE(ring.steps(*r, fpb, 1), nullptr);
  EXPECT_EQ(ring.steps(*r, fpb * 2.0, 1), nullptr);  // another scale

  auto other = stream_at(2, 0);  // another stream on the same buffer count
  ASSERT_EQ(other->nrefill, r->nrefill);
  EXPECT_EQ(ring.steps(*other, fpb, 1), nullptr);
  ASSERT_NE(ring.steps(*r, fpb, 1), nullptr);

  // A copy of the same stream is the same stream.
  auto copy = std::make_unique<Rng>(*r);
  EXPECT_NE(ring.steps(*copy, fpb, 1), nullptr);

  // Forward, then back to an earlier state of the same stream: off for good.
  auto earlier = std::make_unique<Rng>(*r);
  next_buffer(*r);
  next_buffer(*r);
  ASSERT_NE(ring.steps(*r, fpb, 1), nullptr);
  EXPECT_EQ(ring.steps(*earlier, fpb, 1), nullptr);
  EXPECT_EQ(ring.steps(*r, fpb, 1), nullptr);
}

TEST(StepRing, TheOwnerWakesASleepingMakerWhenHalfTheRingIsUsed) {
  // The maker's sleep against the owner's moves, many times over: a lost
  // wake-up hangs the test (and fails it at its time limit).
  const double fpb = testing::critical_fpb(2, 4096);
  auto r = stream_at(3, 0);
  HelperBell bell;
  constexpr int kSlots = 8;
  StepRing ring(*r, fpb, kSlots, bell);
  for (int round = 0; round < 200; ++round) {
    while (ring.make()) {
    }
    // The full ring holds the owner's buffer and kSlots - 1 more: the maker
    // wakes when the owner is on the first buffer of the ring's second half.
    const std::uint64_t target = ring.wake_target();
    ASSERT_EQ(target, r->nrefill + kSlots / 2 + 1) << "round " << round;
    std::thread maker([&] { bell.sleep_unless([&] { return ring.reached(target); }); });
    if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
    while (r->nrefill < target) {
      next_buffer(*r);
      ring.follow(*r);
    }
    maker.join();
  }
}

}  // namespace
}  // namespace cgpotts
