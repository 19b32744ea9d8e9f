// Geometric steps of the bond placement: step = 1 + (int)(fpb * ln u), with a
// draw of 0 read as 1. exact_step uses the library logarithm; step_batch
// makes a batch of steps with a vectorisable logarithm and falls back to
// exact_step for every draw whose step its error bound cannot settle.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace cgpotts {

// Steps are capped at this value: a step of the cap already runs past the
// last pair of every graph with 2 <= V <= 2^20 and K >= 1 (the largest real
// step there is below 23.3e6), and the cap keeps degenerate scales (V < 2,
// where fpb may be NaN) from converting an out-of-range double.
inline constexpr double kStepCap = 1073741824.0;  // 2^30

inline std::int32_t step_of(double x) {
  if (!(x < kStepCap)) x = kStepCap;  // NaN too
  return 1 + static_cast<std::int32_t>(x);
}

inline std::int32_t exact_step(double u, double fpb) {
  if (u < 0x1p-32) u = 1.0;
  return step_of(fpb * std::log(u));
}

// Coefficients of the series 2 atanh(s) = 2 s (1 + s^2/3 + s^4/5 + ...).
inline constexpr double kLogC3 = 1.0 / 3.0, kLogC5 = 1.0 / 5.0, kLogC7 = 1.0 / 7.0;
inline constexpr double kLogC9 = 1.0 / 9.0, kLogC11 = 1.0 / 11.0;
inline constexpr double kLn2 = 0.6931471805599453;

// ln u for u in [2^-32, 1] (for u = 0 it gives -1023 ln 2). u = 2^e f with
// f in [sqrt(1/2), sqrt(2)); ln f = 2 atanh(s), s = (f-1)/(f+1), |s| <=
// 0.17158, z = s^2 <= 0.029438, the series cut after s^11 and summed in
// Estrin's order (short dependency chains). The terms left out sum to at
// most s^13 / (13 (1 - z)), so relative to atanh(s) >= s the cut costs
// z^6 / (13 (1 - z)) < 5.2e-11 < 2^-34.1. The roundings (f - 1 is exact, the
// quotient, the few products and sums of the series, e ln 2 and the final
// sum, which cancels at most a factor 2 when e = -1) add a few 2^-52
// relative, so the result is within 2^-34 of ln u relative (the tests check
// this over many draws). Plain double arithmetic, no branches; the vector
// kernels compute exactly the same operations lane by lane.
inline double approx_log(double u) {
  // Integer work on the bits only (u > 0 is a normal number), so that the
  // compiler has no floating-point operation to make conditional.
  const std::uint64_t b = std::bit_cast<std::uint64_t>(u);
  const std::uint64_t mant = b & 0x000FFFFFFFFFFFFFull;
  // 1 when the mantissa exceeds that of sqrt(2), by a carry into bit 52
  // (no 64-bit compare: baseline x86-64 has none in vector registers).
  const std::uint64_t high = (mant + (0x000FFFFFFFFFFFFFull - 0x0006A09E667F3BCDull)) >> 52;
  const std::uint64_t fb = (mant | 0x3FF0000000000000ull) - (high << 52);  // f in [sqrt(1/2), sqrt(2))
  const std::uint64_t ebits = (b >> 52) + high;                             // biased exponent
  // The exponent as an exact double: 2^52 + E read back, minus 2^52 + 1023.
  const double e = std::bit_cast<double>(ebits | 0x4330000000000000ull) - (0x1p52 + 1023.0);
  const double f = std::bit_cast<double>(fb);
  const double s = (f - 1.0) / (f + 1.0);
  const double z = s * s;
  const double z2 = z * z;
  const double p = (z * kLogC3 + 1.0) + z2 * ((z * kLogC7 + kLogC5) + z2 * (z * kLogC11 + kLogC9));
  return e * kLn2 + (s + s) * p;
}

// Relative half-width of the interval around x = fpb * approx_log(u) that is
// sure to hold the exact product fpb * std::log(u). The two logarithms differ
// by less than 2^-34 relative (std::log is within an ulp), the products add
// 2^-53 each, so the exact product lies within 2^-34 |x| of x. The ends are
// made as approx_log(u) * (fpb (1 -+ 2^-32)), each within 2^-52 |x| of x (1
// -+ 2^-32), so [lo end, hi end] covers the exact product four times over;
// when both ends truncate to the same integer n, the exact step is n + 1.
inline constexpr double kStepSlack = 0x1p-32;

inline constexpr int kStepBatch = 256;

// steps[k] for the draws made of words[0..n); returns the
// number of draws that needed the library logarithm.
int step_batch(const std::int32_t* words, int n, double fpb, std::int32_t* steps);

}  // namespace cgpotts
