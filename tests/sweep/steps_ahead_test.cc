// The helper thread as a whole: its steps are the same as the steps made on
// the spot, buffer after buffer, and never handed out for a stream that is
// not the helper's; the bonds it joins, stopped at any moment, give the same
// clusters. (step_ring_test and link_handoff_test take the pieces one at a
// time, without the thread.)
#include "sweep/steps_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "rng/rng.h"
#include "sweep/geometric_step.h"
#include "sweep/pair_kernels.h"
#include "sweep/plain_union_find.h"
#include "sweep/sweep_fixture.h"
#include "sweep/union_find.h"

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
    StepsAhead ahead(*r, fpb, v);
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

TEST(StepsAhead, BondsJoinedByTheHelperUpToAnyStopGiveTheSameClusters) {
  // Random bonds over v vertices; the plain reference adds them one by one
  // with a root search each, the lower root taking the higher.
  const std::int32_t v = StepsAhead::kLinkVertices * 2;
  const std::int64_t nb = v / 2 + 999;
  std::vector<std::int32_t> ends(2 * nb);
  std::uint64_t x = 12345;
  for (std::int64_t b = 0; b < nb; ++b) {
    std::int32_t a, c;
    do {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      a = static_cast<std::int32_t>((x >> 33) % v) + 1;
      c = static_cast<std::int32_t>((x >> 13) % v) + 1;
    } while (a == c);
    ends[2 * b] = std::min(a, c);
    ends[2 * b + 1] = std::max(a, c);
  }
  const testing::PlainClusters want = testing::plain_clusters(v, ends);

  const double fpb = testing::critical_fpb(2, v);
  auto r = std::make_unique<Rng>();
  set_rng(*r, 8);
  StepsAhead ahead(*r, fpb, v);
  std::vector<std::int32_t> parent(v);
  // Stopped at once, part way, or after everything was told and some wait.
  for (int trial = 0; trial < 24; ++trial) {
    std::fill(parent.begin(), parent.end(), -1);
    ahead.open_links(parent.data(), ends.data());
    const std::int64_t told = trial % 3 == 0 ? 0 : trial % 3 == 1 ? nb / 2 + 77 * trial : nb;
    for (std::int64_t at = 0; at < told;) {
      at = std::min(told, at + 4096);
      ahead.publish_bonds(at);
      if (trial % 4 == 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (trial % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::int32_t joins = -1;
    const std::int64_t linked = ahead.close_links(&joins);
    ASSERT_GE(linked, 0);
    ASSERT_LE(linked, told);
    joins += link_forward(parent.data(), ends.data(), linked, nb);
    EXPECT_EQ(joins, want.joins) << "trial " << trial << ", " << linked << " joined by the helper";
    EXPECT_EQ(testing::clusters_of(parent), want.clusters)
        << "trial " << trial << ", " << linked << " joined by the helper";
  }
  // Nothing is joined once the joining is closed.
  std::fill(parent.begin(), parent.end(), -1);
  ahead.publish_bonds(nb);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(parent, std::vector<std::int32_t>(v, -1));
}

}  // namespace
}  // namespace cgpotts
