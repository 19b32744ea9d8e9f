// The straight-run refill against the ring-walking one, word for word and
// register for register, over many refills (the taps pass the ring's end at
// a different place in every refill).
#include <gtest/gtest.h>

#include <memory>

#include "rng/literal_rng.h"
#include "rng/rng.h"

namespace cgpotts {
namespace {

void expect_same_state(const Rng& f, const literal::LiteralRng& l, int refill_no) {
  for (int i = 0; i < Rng::kBuffer; ++i) ASSERT_EQ(f.irn[i], l.irn[i]) << "refill " << refill_no << " word " << i;
  for (int i = 0; i < Rng::kLong; ++i) ASSERT_EQ(f.ir1[i], l.ir1[i]) << "refill " << refill_no;
  for (int i = 0; i < Rng::kShort; ++i) ASSERT_EQ(f.ir2[i], l.ir2[i]) << "refill " << refill_no;
  ASSERT_EQ(f.ipnt1, l.ipnt1);
  ASSERT_EQ(f.ipnf1, l.ipnf1);
  ASSERT_EQ(f.ipnt2, l.ipnt2);
  ASSERT_EQ(f.ipnf2, l.ipnf2);
  ASSERT_EQ(f.nrefill, l.nrefill);
}

TEST(RngRefill, MatchesTheRingWalkOverManyRefills) {
  for (std::int32_t seed : {0, 1, -2147483647 - 1, 1635, 987654321}) {
    auto f = std::make_unique<Rng>();
    auto l = std::make_unique<literal::LiteralRng>();
    set_rng(*f, seed);
    literal::set_rng(*l, seed);
    // 9689 / gcd(9689, 311) refills bring the first tap back to the start;
    // 400 refills move it through every kind of wrap many times.
    for (int k = 1; k <= 400; ++k) {
      refill(*f);
      literal::refill(*l);
      expect_same_state(*f, *l, k);
    }
  }
}

TEST(RngRefill, DrawsMatchTheLiteralStream) {
  auto f = std::make_unique<Rng>();
  auto l = std::make_unique<literal::LiteralRng>();
  set_rng(*f, 31337);
  literal::set_rng(*l, 31337);
  for (int i = 0; i < 200000; ++i) {
    ASSERT_EQ(rn(*f), literal::rn(*l)) << i;
    ASSERT_EQ(stream_position(*f), l->drawn);
  }
}

TEST(RngRefill, ReadingAheadHandsOutTheSameValues) {
  // Taking runs of words through upcoming_words/take_words, in run lengths
  // that cross refills, gives the values and positions of plain draws.
  auto f = std::make_unique<Rng>();
  auto g = std::make_unique<Rng>();
  set_rng(*f, 5);
  set_rng(*g, 5);
  const int lengths[] = {1, 64, 9999, 3, 9998, 1, 1, 500, 7000, 64};
  for (int round = 0; round < 20; ++round) {
    for (int want : lengths) {
      while (want > 0) {
        const std::int32_t avail = upcoming_words(*f);
        ASSERT_GE(avail, 1);
        const int n = want < avail ? want : avail;
        const std::int32_t* w = upcoming(*f);
        for (int k = 0; k < n; ++k) ASSERT_EQ(word_to_uniform(w[k]), rn(*g));
        take_words(*f, n);
        ASSERT_EQ(stream_position(*f), stream_position(*g));
        want -= n;
      }
    }
  }
  EXPECT_EQ(rn(*f), rn(*g));
}

}  // namespace
}  // namespace cgpotts
