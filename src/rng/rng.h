// The run's one random stream: two generalised feedback shift registers
// (x^9689 + x^471 + 1 and x^127 + x^30 + 1) combined by XOR, handed out
// from a buffer of 10000 words refilled in one pass.
#pragma once

#include <cstdint>

namespace cgpotts {

struct Rng {
  static constexpr int kLong = 9689;   // words of register 1
  static constexpr int kShort = 127;   // words of register 2
  static constexpr int kBuffer = 10000;
  static constexpr int kHanded = 9999; // words of each refill that are handed out

  // Trivially copyable: a checkpoint stores this struct as it is.
  std::int32_t ir1[kLong];
  std::int32_t ir2[kShort];
  std::int32_t irn[kBuffer];   // irn[i-1] is word i of the buffer
  std::int32_t ipnt1, ipnf1, ipnt2, ipnf2;  // tap positions, 1-based
  std::int32_t nrannr;         // position of the word handed out last (1-based)
  std::uint64_t nrefill;       // refills so far: the stream position is
                               // (nrefill - 1) * 9999 + nrannr draws
};

// Seeds the stream from `seed` (seeds s and -s give the same stream).
void set_rng(Rng& r, std::int32_t seed);

// Makes the next 10000 words of the buffer.
void refill(Rng& r);

// The next uniform draw: a multiple of 2^-32 in [0, 1 - 2^-32].
inline double rn(Rng& r) {
  if (++r.nrannr > Rng::kHanded) {
    r.nrannr = 1;
    refill(r);
  }
  return static_cast<double>(r.irn[r.nrannr - 1]) * 0x1p-32 + 0.5;
}

}  // namespace cgpotts
