// Seeding and refill of the combined shift-register stream.
//
// The refill produces the words of both registers in straight runs, with no
// wrap test per word: register 2 is unrolled into a linear sequence, and
// register 1 is advanced in place in runs that stop at the ring's end and
// are never longer than the tap distance, so that within one run no word is
// read after being written (which is what lets the loops vectorise).
#include "rng/rng.h"

#include <cstring>

namespace cgpotts {
namespace {

constexpr std::int32_t kModulus = 2796203;

inline std::int32_t wrap(std::uint32_t x) { return static_cast<std::int32_t>(x); }
inline std::uint32_t bits(std::int32_t x) { return static_cast<std::uint32_t>(x); }

// One run of register 1: dst[k] ^= src[k]; out[k] = dst[k] ^ y[k]. The
// pointers never overlap (see advance_long), and the body is cut into
// blocks of 8 so that the loop vectorises under the cheapest cost model.
inline __attribute__((always_inline)) void long_run(std::int32_t* __restrict dst, const std::int32_t* __restrict src,
                                                    const std::int32_t* __restrict y, std::int32_t* __restrict out,
                                                    int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    for (int j = 0; j < 8; ++j) {
      const std::int32_t x = dst[k + j] ^ src[k + j];
      dst[k + j] = x;
      out[k + j] = x ^ y[k + j];
    }
  }
  for (; k < n; ++k) {
    const std::int32_t x = dst[k] ^ src[k];
    dst[k] = x;
    out[k] = x ^ y[k];
  }
}

}  // namespace

SeedStart seed_start(std::int32_t seed) {
  // |seed| + 1 modulo 2^32: the magnitude of -2^31 is itself.
  const std::uint32_t mag = seed < 0 ? 0u - bits(seed) : bits(seed);
  const std::int32_t a = wrap(mag + 1u);
  const std::int32_t b = wrap(2u * bits(a) + 387420489u);
  const std::int32_t p = wrap(bits(a) * 1313131u);
  const std::int32_t c = p % kModulus;  // truncated division: sign of p
  return {a, b, c};
}

void set_rng(Rng& r, std::int32_t seed) {
  std::memset(&r, 0, sizeof r);
  r.nrannr = Rng::kBuffer;
  r.nrefill = 0;
  const SeedStart s = seed_start(seed);
  std::uint32_t b = bits(s.b);
  std::int32_t c = s.c;
  for (int i = 0; i < Rng::kLong; ++i) {
    b *= 32781u;
    c = (125 * c) % kModulus;  // |125 c| < 2^31: exact
    r.ir1[i] = wrap(b + 8193u * bits(c));
  }
  for (int i = 0; i < Rng::kShort; ++i) {
    b *= 32781u;
    c = (125 * c) % kModulus;
    r.ir2[i] = wrap(b + 4099u * bits(c));
  }
  r.ipnt1 = 1;
  r.ipnf1 = 1 + Rng::kLongTap;
  r.ipnt2 = 1;
  r.ipnf2 = 1 + Rng::kShortTap;
}

// Built for AVX2 as well (chosen at load time where the processor has it):
// the loops are XORs of 32-bit words, so every build gives the same words.
// Not under ThreadSanitizer, whose checks cannot run in the load-time
// chooser (it runs before the sanitizer has started).
#if defined(__SANITIZE_THREAD__)
#define CGPOTTS_REFILL_BUILDS
#else
#define CGPOTTS_REFILL_BUILDS __attribute__((target_clones("avx2", "default")))
#endif
CGPOTTS_REFILL_BUILDS void refill(Rng& r) {
  constexpr int N1 = Rng::kLong, D1 = Rng::kLongTap;
  constexpr int N2 = Rng::kShort, D2 = Rng::kShortTap;
  constexpr int B = Rng::kBuffer;

  // Register 2 as a sequence: y[t] for t < 127 is the ring, oldest first;
  // then y(n) = y(n-127) XOR y(n-97).
  std::int32_t y[N2 + B];
  const int p2 = r.ipnt2 - 1;
  std::memcpy(y, r.ir2 + p2, sizeof(std::int32_t) * (N2 - p2));
  std::memcpy(y + (N2 - p2), r.ir2, sizeof(std::int32_t) * p2);
  for (int t = N2; t < N2 + B; ++t) y[t] = y[t - N2] ^ y[t - (N2 - D2)];
  const int q2 = (p2 + B) % N2;  // the new oldest position
  std::memcpy(r.ir2 + q2, y + B, sizeof(std::int32_t) * (N2 - q2));
  std::memcpy(r.ir2, y + B + (N2 - q2), sizeof(std::int32_t) * q2);
  r.ipnt2 = q2 + 1;
  r.ipnf2 = (q2 + D2) % N2 + 1;

  // Register 1 in place, run by run. A run ends where either tap reaches
  // the ring's end and is at most D1 long, so the words it reads (D1 ahead,
  // or N1 - D1 behind) are never the words it writes.
  int p = r.ipnt1 - 1;
  int done = 0;
  while (done < B) {
    const int f = (p + D1) % N1;
    int n = B - done;
    if (n > N1 - p) n = N1 - p;
    if (n > N1 - f) n = N1 - f;
    if (n > D1) n = D1;
    long_run(r.ir1 + p, r.ir1 + f, y + N2 + done, r.irn + done, n);
    done += n;
    p += n;
    if (p == N1) p = 0;
  }
  r.ipnt1 = p + 1;
  r.ipnf1 = (p + D1) % N1 + 1;
  ++r.nrefill;
}

}  // namespace cgpotts
