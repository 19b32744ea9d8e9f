// The stream against its published reference values and the wrap cases of
// the seeding.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "rng/rng.h"

namespace cgpotts {
namespace {

// Checks the seeding and the draws of Rng for exact equality with fixed numbers, then properties
// of the stream as a whole. Generators come from seeded, which puts a freshly seeded Rng on the
// heap at stream position 0. Since the buffer is filled only by a draw, tests that look at irn or
// at refill counts draw first.
std::unique_ptr<Rng> seeded(std::int32_t seed) {
  auto r = std::make_unique<Rng>();
  set_rng(*r, seed);
  return r;
}

TEST(RngSeeding, RegisterWordsOfSeedZero) {
  auto r = seeded(0);
  EXPECT_EQ(r->ir1[0], -1295650992);
  EXPECT_EQ(r->ir1[1], 236412771);
  EXPECT_EQ(r->ir2[0], -1212079827);
  EXPECT_EQ(r->nrannr, 10000);
  EXPECT_EQ(r->ipnt1, 1);
  EXPECT_EQ(r->ipnf1, 472);
  EXPECT_EQ(r->ipnt2, 1);
  EXPECT_EQ(r->ipnf2, 31);
  EXPECT_EQ(stream_position(*r), 0u);
}

TEST(RngSeeding, WrapCasesOfTheStartingValues) {
  struct Case {
    std::int32_t seed, a, c;
  };
  const Case cases[] = {
      {0, 1, 1313131},
      {1, 2, 2626262 % 2796203},
      {-1, 2, 2626262 % 2796203},
      {-2147483647 - 1, -2147483647, -1482816},
      {2147483647, -2147483647 - 1, 0},  // c checked below through p
      {-2147483647, -2147483647 - 1, 0},
      {1635, 1636, -1997279},
  };
  for (const Case& k : cases) {
    const SeedStart s = seed_start(k.seed);
    EXPECT_EQ(s.a, k.a) << k.seed;
    const std::int32_t p = static_cast<std::int32_t>(static_cast<std::uint32_t>(k.a) * 1313131u);
    EXPECT_EQ(s.c, p % 2796203) << k.seed;
    if (k.c != 0) {
      EXPECT_EQ(s.c, k.c) << k.seed;
    }
    EXPECT_EQ(s.b, static_cast<std::int32_t>(2u * static_cast<std::uint32_t>(k.a) + 387420489u));
  }
  // The products that wrap, as stated for the two extreme seeds.
  EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(-2147483647) * 1313131u), -2146170517);
  EXPECT_EQ(static_cast<std::int32_t>(1636u * 1313131u), -2146684980);
}

TEST(RngStream, FirstRefillOfSeedZero) {
  auto r = seeded(0);
  // This draw triggers the refill; its word -1595721920 times 2^-32 plus 0.5 gives u1.
  const double u1 = rn(*r);
  EXPECT_EQ(r->irn[0], -1595721920);
  EXPECT_EQ(r->irn[1], -1181494390);
  EXPECT_EQ(r->irn[2], -1034461897);
  EXPECT_EQ(r->irn[9999], -1723759336);  // made, never handed out
  EXPECT_EQ(u1, 0.12846703827381134);
  EXPECT_EQ(rn(*r), 0.22491190070286393);
  EXPECT_EQ(rn(*r), 0.259145570686087);
  EXPECT_EQ(rn(*r), 0.321572529617697);
  EXPECT_EQ(rn(*r), 0.017162958160042763);
  EXPECT_EQ(stream_position(*r), 5u);
}

TEST(RngStream, ValuesAcrossTheFirstRefillBoundary) {
  auto r = seeded(0);
  double u = 0;
  for (int i = 0; i < 9999; ++i) u = rn(*r);
  EXPECT_EQ(u, 0.05025560827925801);
  EXPECT_EQ(r->nrefill, 1u);
  EXPECT_EQ(stream_position(*r), 9999u);
  // One buffer serves 9999 draws, so draw 10000 forces the second refill.
  EXPECT_EQ(rn(*r), 0.5757145306561142);
  EXPECT_EQ(r->nrefill, 2u);
  EXPECT_EQ(r->nrannr, 1);
  EXPECT_EQ(stream_position(*r), 10000u);
}

TEST(RngStream, FirstValuesOfSeed1635) {
  auto r = seeded(1635);
  EXPECT_EQ(rn(*r), 0.7407653026748449);
  EXPECT_EQ(rn(*r), 0.7078683222644031);
  EXPECT_EQ(rn(*r), 0.35572733054868877);
}

TEST(RngStream, OppositeSeedsGiveTheSameStream) {
  // The lowest int32 is left out because -s would overflow.
  for (std::int32_t s : {1, 7, 1635, 123456789, 2147483647}) {
    auto a = seeded(s);
    auto b = seeded(-s);
    for (int i = 0; i < 25000; ++i) ASSERT_EQ(rn(*a), rn(*b)) << s << " draw " << i;
  }
}

TEST(RngStream, ValuesAreMultiplesOfTwoToTheMinus32BelowOne) {
  auto r = seeded(99);
  for (int i = 0; i < 30000; ++i) {
    const double u = rn(*r);
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    // Scaling by 2^32 is exact, so a fraction left in k would show as a difference after
    // truncation.
    const double k = u * 0x1p32;
    ASSERT_EQ(k, static_cast<double>(static_cast<std::uint64_t>(k)));
  }
  EXPECT_EQ(word_to_uniform(-2147483647 - 1), 0.0);
  EXPECT_EQ(word_to_uniform(2147483647), 1.0 - 0x1p-32);
}

TEST(RngStream, StateIsPlainBytes) {
  // A copy made with memcpy continues exactly like the original.
  auto a = seeded(4242);
  // Stops 2346 words into the second buffer, so the copy must carry a partly used buffer as well
  // as the registers; the 30000 draws after it cross three more refills.
  for (int i = 0; i < 12345; ++i) rn(*a);
  auto b = std::make_unique<Rng>();
  std::memcpy(b.get(), a.get(), sizeof(Rng));
  for (int i = 0; i < 30000; ++i) ASSERT_EQ(rn(*a), rn(*b));
  EXPECT_EQ(stream_position(*a), stream_position(*b));
}

}  // namespace
}  // namespace cgpotts
