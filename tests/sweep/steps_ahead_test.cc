// The helper's steps: the same as the steps made on the spot, buffer after
// buffer, and never handed out for a stream that is not the helper's.
#include "sweep/steps_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "rng/rng.h"
#include "sweep/geometric_step.h"
#include "sweep/sweep_fixture.h"

namespace cgpotts {
namespace {

// Waits (a bounded while) for the helper to have r's buffer ready.
const std::int32_t* ready_steps(StepsAhead& ahead, const Rng& r, double fpb, int n = 1) {
  for (int tries = 0; tries < 20000; ++tries) {
    if (const std::int32_t* s = ahead.steps(r, fpb, n)) return s;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return nullptr;
}

TEST(StepsAhead, EveryBufferGivesTheStepsMadeOnTheSpot) {
  for (const std::int32_t v : {16, 4096, 1 << 20}) {
    const double fpb = testing::critical_fpb(2, v);
    auto r = std::make_unique<Rng>();
    set_rng(*r, 4321);
    StepsAhead ahead(*r, fpb);
    std::int32_t own[kStepBatch];  // pieces of at most 250 words
    // Through more buffers than the helper holds, drawn in uneven pieces.
    for (int piece = 0; piece < 400; ++piece) {
      const int n = std::min<std::int32_t>(upcoming_words(*r), 37 + 71 * (piece % 4));
      const std::int32_t* made = ready_steps(ahead, *r, fpb, n);
      ASSERT_NE(made, nullptr) << "V " << v << " piece " << piece;
      step_batch(upcoming(*r), n, fpb, own);
      for (int k = 0; k < n; ++k) ASSERT_EQ(made[k], own[k]) << "V " << v << " piece " << piece << " word " << k;
      take_words(*r, n);
      // Every other piece jumps over most of a buffer.
      if (piece % 2 == 1) take_words(*r, std::min<std::int32_t>(upcoming_words(*r), 6000));
    }
    EXPECT_GT(ahead.hits(), 0u);
  }
}

TEST(StepsAhead, NothingForAnotherStreamScaleOrAStreamThatWentBack) {
  const double fpb = testing::critical_fpb(4, 4096);
  auto r = std::make_unique<Rng>();
  set_rng(*r, 1);
  upcoming_words(*r);  // as every caller does first: the first buffer is made
  StepsAhead ahead(*r, fpb);
  ASSERT_NE(ready_steps(ahead, *r, fpb), nullptr);
  EXPECT_EQ(ahead.steps(*r, fpb * 2.0, 1), nullptr);  // another scale

  auto other = std::make_unique<Rng>();
  set_rng(*other, 2);  // another stream on the same buffer count
  upcoming_words(*other);
  ASSERT_EQ(other->nrefill, r->nrefill);
  EXPECT_EQ(ahead.steps(*other, fpb, 1), nullptr);

  // Forward, then back to an earlier state of the same stream.
  auto earlier = std::make_unique<Rng>(*r);
  for (int k = 0; k < 3 * Rng::kHanded; ++k) rn(*r);
  upcoming_words(*r);
  ASSERT_NE(ready_steps(ahead, *r, fpb), nullptr);
  upcoming_words(*earlier);
  EXPECT_EQ(ahead.steps(*earlier, fpb, 1), nullptr);
  EXPECT_EQ(ahead.steps(*r, fpb, 1), nullptr);  // and it stays off
}

}  // namespace
}  // namespace cgpotts
