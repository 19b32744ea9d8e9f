// The run's one random stream: two generalised feedback shift registers
// (x^9689 + x^471 + 1 and x^127 + x^30 + 1) combined by XOR, handed out
// from a buffer of 10000 words refilled in one pass.
#pragma once

#include <cstdint>

namespace cgpotts {

struct Rng {
  static constexpr int kLong = 9689;     // words of register 1
  static constexpr int kShort = 127;     // words of register 2
  static constexpr int kLongTap = 471;   // second tap of register 1, ahead of the first
  static constexpr int kShortTap = 30;   // second tap of register 2, ahead of the first
  static constexpr int kBuffer = 10000;  // words of the buffer irn
  static constexpr int kHanded = 9999;   // words of each refill that are handed out

  // Trivially copyable: a checkpoint stores this struct as it is.
  // The registers are rings: ir1[ipnt1-1] is the oldest word, the one the
  // next step overwrites; ipnf1 is always 471 positions ahead of ipnt1 on
  // the ring (ipnf2 30 ahead of ipnt2).
  std::int32_t ir1[kLong];                  // register 1, 9689 words
  std::int32_t ir2[kShort];                 // register 2, 127 words
  std::int32_t irn[kBuffer];                // irn[i-1] is word i of the buffer
  std::int32_t ipnt1, ipnf1, ipnt2, ipnf2;  // tap positions, 1-based
  std::int32_t nrannr;                      // position of the word handed out last (1-based)
  std::uint64_t nrefill;                    // refills so far: the stream position is
                                            // (nrefill - 1) * 9999 + nrannr draws
};

// Seeds the stream from `seed` (seeds s and -s give the same stream).
void set_rng(Rng& r, std::int32_t seed);

// The starting values a, b, c of the seeding recurrence for `seed`, all in
// wrapping 32-bit arithmetic (exposed so the wrap cases can be checked).
struct SeedStart {
  std::int32_t a, b, c;
};
SeedStart seed_start(std::int32_t seed);

// Makes the next 10000 words of the buffer.
void refill(Rng& r);

// The next random number (uniform draw): a multiple of 2^-32 in [0, 1 - 2^-32].
inline double rn(Rng& r) {
  if (++r.nrannr > Rng::kHanded) {
    r.nrannr = 1;
    refill(r);
  }
  return static_cast<double>(r.irn[r.nrannr - 1]) * 0x1p-32 + 0.5;
}

// The value that rn makes of a buffer word.
inline double word_to_uniform(std::int32_t w) { return static_cast<double>(w) * 0x1p-32 + 0.5; }

// Number of values handed out since seeding.
inline std::uint64_t stream_position(const Rng& r) {
  return r.nrefill == 0 ? 0 : (r.nrefill - 1) * Rng::kHanded + static_cast<std::uint64_t>(r.nrannr);
}

// Reading ahead without drawing. A caller that needs a run of upcoming
// values calls upcoming_words: it refills first exactly when the next rn
// would (so the state stays that of the plain stream), and returns how many
// of the next values are in the buffer (at least 1), which start at
// upcoming(r). take_words(r, n) then hands out the first n of them, exactly
// as n calls of rn would.
inline std::int32_t upcoming_words(Rng& r) {
  if (r.nrannr >= Rng::kHanded) {
    r.nrannr = 0;
    refill(r);
  }
  return Rng::kHanded - r.nrannr;
}
inline const std::int32_t* upcoming(const Rng& r) { return r.irn + r.nrannr; }
inline void take_words(Rng& r, std::int32_t n) { r.nrannr += n; }

}  // namespace cgpotts
