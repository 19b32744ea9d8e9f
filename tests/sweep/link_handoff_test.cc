// The joining handed over during the placement, without the helper thread:
// the test calls piece() where the helper would, so that every interleaving
// below is exact. (steps_ahead_test runs it with the thread, stopped at
// random moments.)
#include "sweep/link_handoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sweep/plain_union_find.h"
#include "sweep/union_find.h"

namespace cgpotts {
namespace {

// Random bonds a < c over v vertices (1-based), from a fixed generator.
std::vector<std::int32_t> random_bonds(std::int32_t v, std::int64_t nb, std::uint64_t x) {
  std::vector<std::int32_t> ends(2 * nb);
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
  return ends;
}

TEST(LinkHandoff, PiecesOfThePublishedBondsThenTheRestGiveTheSameClusters) {
  const std::int32_t v = 5000;
  const std::int64_t nb = 3300;
  const std::vector<std::int32_t> ends = random_bonds(v, nb, 77);
  const testing::PlainClusters want = testing::plain_clusters(v, ends);
  HelperBell bell;
  LinkHandoff links(bell);
  struct Case {
    std::int64_t published;  // bonds published before the pieces
    int pieces;              // pieces the helper gets before the stop
    std::int64_t joined;     // bonds it has joined then
  };
  const Case cases[] = {
      {0, 3, 0},                     // nothing published
      {nb, 0, 0},                    // stopped before any piece
      {100, 1, 100},                 // less than a piece
      {nb, 1, LinkHandoff::kPiece},  // one piece of many
      {nb, 3, 3 * LinkHandoff::kPiece},
      {1200, 5, 1200},  // all it was told, then nothing more
      {nb, 100, nb},    // everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("published " + std::to_string(c.published) + ", pieces " + std::to_string(c.pieces));
    std::vector<std::int32_t> parent(v, -1);
    links.open(parent.data(), ends.data());
    EXPECT_TRUE(links.is_open());
    links.publish(c.published);
    for (int k = 0; k < c.pieces; ++k) links.piece();
    EXPECT_EQ(links.pending(), c.joined < c.published);
    std::int32_t joins = -1;
    const std::int64_t linked = links.close(&joins);
    EXPECT_FALSE(links.is_open());
    EXPECT_EQ(linked, c.joined);
    EXPECT_FALSE(links.piece());  // stopped: nothing more is joined
    EXPECT_FALSE(links.pending());
    joins += link_forward(parent.data(), ends.data(), linked, nb);
    EXPECT_EQ(joins, want.joins);
    EXPECT_EQ(testing::clusters_of(parent), want.clusters);
  }
}

TEST(LinkHandoff, AJoiningNeverReportsTheCountsOfAnEarlierOne) {
  const std::int32_t v = 3000;
  const std::vector<std::int32_t> ends = random_bonds(v, 2000, 5);
  HelperBell bell;
  LinkHandoff links(bell);
  std::vector<std::int32_t> parent(v, -1);
  links.open(parent.data(), ends.data());
  links.publish(2000);
  ASSERT_TRUE(links.piece());
  // Opened again without a close (the first one is closed on the way), and
  // closed before the helper took it up: none of its bonds were joined.
  std::vector<std::int32_t> fresh(v, -1);
  links.open(fresh.data(), ends.data());
  std::int32_t joins = -1;
  EXPECT_EQ(links.close(&joins), 0);
  EXPECT_EQ(joins, 0);
  EXPECT_EQ(fresh, std::vector<std::int32_t>(v, -1));
  std::int32_t none = -1;
  EXPECT_EQ(links.close(&none), 0);  // closing a closed joining
  EXPECT_EQ(none, 0);
}

TEST(LinkHandoff, TheStopWaitsForThePieceInHand) {
  // A helper thread joining piece after piece, stopped at every moment of a
  // piece: the count returned covers exactly the bonds in the forest.
  const std::int32_t v = 1 << 16;
  const std::int64_t nb = 40000;
  const std::vector<std::int32_t> ends = random_bonds(v, nb, 11);
  const testing::PlainClusters want = testing::plain_clusters(v, ends);
  HelperBell bell;
  LinkHandoff links(bell);
  std::vector<std::int32_t> parent(v);
  for (int trial = 0; trial < 40; ++trial) {
    std::fill(parent.begin(), parent.end(), -1);
    links.open(parent.data(), ends.data());
    links.publish(nb);
    std::atomic<bool> stop{false};
    std::thread helper([&] {
      while (!stop.load()) links.piece();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5 * trial);
    while (std::chrono::steady_clock::now() < until) {
    }
    std::int32_t joins = -1;
    const std::int64_t linked = links.close(&joins);
    stop.store(true);
    helper.join();
    ASSERT_GE(linked, 0);
    ASSERT_LE(linked, nb);
    joins += link_forward(parent.data(), ends.data(), linked, nb);
    EXPECT_EQ(joins, want.joins) << "trial " << trial << ", " << linked << " joined by the helper";
    EXPECT_EQ(testing::clusters_of(parent), want.clusters) << "trial " << trial;
  }
}

}  // namespace
}  // namespace cgpotts
