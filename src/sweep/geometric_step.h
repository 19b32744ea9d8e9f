// Geometric steps of the bond placement: step = 1 + (int)(fpb * ln u), with a
// draw of 0 read as 1. exact_step uses the library logarithm; step_batch
// makes a batch of steps with vectorisable logarithms (single precision
// first on small scales, then double precision for the draws its guard
// leaves) and falls back to exact_step for every draw whose step neither
// error bound can settle.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace cgpotts {

// Steps are capped at this value, so that 1 + the cap is the largest 32-bit
// integer: no real step of a graph with 2 <= V <= 2^26 (L up to 8192) and
// K >= 0.999999 comes near it (the largest, 1 - fpb ln 2^-32, is below
// 1.4886e9 there, at q = 1 and L = 8192), and the cap keeps degenerate
// scales (V < 2, where fpb may be NaN) from converting an out-of-range
// double.
inline constexpr double kStepCap = 2147483646.0;  // 2^31 - 2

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
  const std::uint64_t ebits = (b >> 52) + high;                            // biased exponent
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

// The single-precision path, for scales |fpb| <= kFloatScale (the smaller
// graphs): twice the lanes per instruction, and a wider guard.
//
// approx_log_f(w) is ln u for the draw u = k 2^-32 of buffer word w (k = w +
// 2^31 >= 1). k is made a float as (k >> 16) 2^16 + (k & 0xFFFF), one
// rounding (relative 2^-24, so ln k moves by at most 1.0000001 2^-24); then
// k = 2^E f exactly, f in [sqrt(1/2), sqrt(2)], e = E - 32, and ln f =
// 2 atanh(s), s = (f-1)/(f+1) (f - 1 exact; two roundings, s within 2^-23
// of the true quotient relative, which moves ln f by at most 1.031 2^-23
// |ln f|), the series cut after s^9 (the rest below 0.012 2^-24 for |s| <=
// 0.17158), its sum within 2.1 2^-24 relative and the product by 2s one more
// 2^-24: with |ln f| <= 0.3466, ln f comes out within 1.8 2^-24. e ln 2 is
// e 0.693359375 (exact: 9 bits times at most 6) plus e times the float
// nearest the rest (off by under 0.01 2^-24 in all); the two sums round by
// 2^-26 and by 2^-24 |result|. In all, |approx_log_f - ln u| <= 2^-24 (3.1 +
// |ln u|) < 2^-22 (1 + |ln u|) (the tests check this for every word: at most
// 0.39 of the right-hand side).
//
// The step guard: with x = float(fpb) * approx_log_f (one more rounding,
// 2^-24 |x|, and float(fpb) within 2^-24 |fpb|), the exact product fpb ln u
// lies within 2^-22 |fpb| (1 + |ln u|) + 2^-23 |x| < 2^-21 (|fpb| + |x|) of
// x; the guard takes x -+ 2^-20 (|fpb| + |x|), twice that, so that its own
// roundings (2^-24 |x| each) stay inside. When both ends truncate to the
// same n, the exact step is n + 1; otherwise the double path decides.
inline constexpr double kFloatScale = 8192.0;
inline constexpr float kLn2HiF = 0.693359375f;
inline constexpr float kLn2LoF = static_cast<float>(kLn2 - 0.693359375);
inline constexpr float kFloatSlack = 0x1p-20f;

inline float approx_log_f(std::int32_t w) {
  const std::uint32_t k = static_cast<std::uint32_t>(w) ^ 0x80000000u;
  const float kf = static_cast<float>(static_cast<std::int32_t>(k >> 16)) * 65536.0f +
                   static_cast<float>(static_cast<std::int32_t>(k & 0xFFFFu));
  const std::uint32_t b = std::bit_cast<std::uint32_t>(kf);
  const std::uint32_t mant = b & 0x7FFFFFu;
  const std::uint32_t high = (mant + (0x7FFFFFu - 0x3504F3u)) >> 23;  // mantissa above sqrt(2)'s
  const std::uint32_t fb = (mant | 0x3F800000u) - (high << 23);
  const float e = static_cast<float>(static_cast<std::int32_t>((b >> 23) + high) - (127 + 32));
  const float f = std::bit_cast<float>(fb);
  const float s = (f - 1.0f) / (f + 1.0f);
  const float z = s * s;
  const float z2 = z * z;
  const float p = (z * (1.0f / 3.0f) + 1.0f) + z2 * ((z * (1.0f / 7.0f) + (1.0f / 5.0f)) + z2 * (1.0f / 9.0f));
  return e * kLn2HiF + (e * kLn2LoF + (s + s) * p);
}

inline constexpr int kStepBatch = 256;

// steps[k] for the draws made of words[0..n); returns the
// number of draws that needed the library logarithm.
int step_batch(const std::int32_t* words, int n, double fpb, std::int32_t* steps);

}  // namespace cgpotts
