// The shift-register stream written the plain way: rings walked through
// successor tables, one wrap look-up per word. The reference for the fast
// refill (tests) and its baseline (benchmarks).
#pragma once

#include <cstdint>

namespace cgpotts::literal {

// Produces uniform doubles in [0, 1) by XORing two feedback registers of 9689 and 127 words.
// set_rng must run before the first draw: it fills both rings and leaves nrannr at 10000, which
// makes the first rn call refill. A refill steps both rings 10000 times, overwriting them in
// place, and stores the combined words in irn for rn to convert one by one. Ring positions and
// nrannr count from 1, hence the - 1 in the subscripts.
struct LiteralRng {
  std::int32_t ir1[9689], inxt1[9689];
  std::int32_t ir2[127], inxt2[127];
  std::int32_t irn[10000];
  std::int32_t ipnt1 = 0, ipnf1 = 0, ipnt2 = 0, ipnf2 = 0;
  std::int32_t nrannr = 0;
  std::uint64_t nrefill = 0;
  std::uint64_t drawn = 0;  // values handed out
};

inline void set_rng(LiteralRng& r, std::int32_t seed) {
  r.nrannr = 10000;
  r.nrefill = 0;
  r.drawn = 0;
  // Negating as unsigned stays defined for the lowest int32, whose magnitude is 2147483648.
  std::uint32_t mag = seed < 0 ? 0u - static_cast<std::uint32_t>(seed) : static_cast<std::uint32_t>(seed);
  std::int32_t a = static_cast<std::int32_t>(mag + 1u);
  std::int32_t b = static_cast<std::int32_t>(2u * static_cast<std::uint32_t>(a) + 387420489u);
  std::int32_t c = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * 1313131u) % 2796203;
  for (int i = 1; i <= 9689; ++i) {
    b = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) * 32781u);
    // The remainder keeps c within 2796202 of zero, so 125 * c cannot overflow.
    c = (125 * c) % 2796203;
    r.ir1[i - 1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) + 8193u * static_cast<std::uint32_t>(c));
  }
  for (int i = 1; i <= 127; ++i) {
    b = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) * 32781u);
    c = (125 * c) % 2796203;
    r.ir2[i - 1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(b) + 4099u * static_cast<std::uint32_t>(c));
  }
  for (int i = 1; i < 9689; ++i) r.inxt1[i - 1] = i + 1;
  r.inxt1[9688] = 1;
  r.ipnt1 = 1;
  r.ipnf1 = 472;
  for (int i = 1; i < 127; ++i) r.inxt2[i - 1] = i + 1;
  r.inxt2[126] = 1;
  r.ipnt2 = 1;
  r.ipnf2 = 31;
}

inline void refill(LiteralRng& r) {
  for (int i = 1; i <= 10000; ++i) {
    const std::int32_t x = r.ir1[r.ipnt1 - 1] ^ r.ir1[r.ipnf1 - 1];
    const std::int32_t y = r.ir2[r.ipnt2 - 1] ^ r.ir2[r.ipnf2 - 1];
    r.irn[i - 1] = x ^ y;
    r.ir1[r.ipnt1 - 1] = x;
    r.ipnt1 = r.inxt1[r.ipnt1 - 1];
    r.ipnf1 = r.inxt1[r.ipnf1 - 1];
    r.ir2[r.ipnt2 - 1] = y;
    r.ipnt2 = r.inxt2[r.ipnt2 - 1];
    r.ipnf2 = r.inxt2[r.ipnf2 - 1];
  }
  ++r.nrefill;
}

inline double rn(LiteralRng& r) {
  ++r.drawn;
  r.nrannr = r.nrannr + 1;
  // Word 10000 is never handed out: after draw 9999 the next one refills and takes word 1.
  if (r.nrannr > 9999) {
    r.nrannr = 1;
    refill(r);
  }
  return static_cast<double>(r.irn[r.nrannr - 1]) * 0x1p-32 + 0.5;
}

}  // namespace cgpotts::literal
