// The two builds of the vector kernels and the choice between them. The
// AVX2 build is used only where the processor has AVX2; FMA stays off in it.
#include "sweep/pair_kernels.h"

#include <immintrin.h>

#include <atomic>
#include <climits>
#include <cstdint>

#include "rng/rng.h"
#include "sweep/geometric_step.h"

// The 32-byte vectors of the baseline build never cross a call boundary
// (everything is inlined), so the ABI note about them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace cgpotts {
namespace {

inline __m128 half_sqrt(__m128 x) { return _mm_sqrt_ps(x); }

}  // namespace

namespace base_isa {
typedef float vf8 __attribute__((vector_size(32)));
inline vf8 sqrt8(vf8 x) {
  __m128 lo, hi;
  __builtin_memcpy(&lo, &x, 16);
  __builtin_memcpy(&hi, reinterpret_cast<const char*>(&x) + 16, 16);
  lo = half_sqrt(lo);
  hi = half_sqrt(hi);
  vf8 r;
  __builtin_memcpy(&r, &lo, 16);
  __builtin_memcpy(reinterpret_cast<char*>(&r) + 16, &hi, 16);
  return r;
}
typedef double vd4 __attribute__((vector_size(32)));
inline vd4 sqrt4(vd4 x) {
  __m128d lo, hi;
  __builtin_memcpy(&lo, &x, 16);
  __builtin_memcpy(&hi, reinterpret_cast<const char*>(&x) + 16, 16);
  lo = _mm_sqrt_pd(lo);
  hi = _mm_sqrt_pd(hi);
  vd4 r;
  __builtin_memcpy(&r, &lo, 16);
  __builtin_memcpy(reinterpret_cast<char*>(&r) + 16, &hi, 16);
  return r;
}
typedef std::int64_t vl4 __attribute__((vector_size(32)));
inline vl4 mulu32(vl4 a, vl4 b) {
  __m128i a0, a1, b0, b1;
  __builtin_memcpy(&a0, &a, 16);
  __builtin_memcpy(&a1, reinterpret_cast<const char*>(&a) + 16, 16);
  __builtin_memcpy(&b0, &b, 16);
  __builtin_memcpy(&b1, reinterpret_cast<const char*>(&b) + 16, 16);
  a0 = _mm_mul_epu32(a0, b0);
  a1 = _mm_mul_epu32(a1, b1);
  vl4 r;
  __builtin_memcpy(&r, &a0, 16);
  __builtin_memcpy(reinterpret_cast<char*>(&r) + 16, &a1, 16);
  return r;
}
}  // namespace base_isa

#define KERNEL_NS     base_isa
#define KERNEL_SQRT   sqrt8
#define KERNEL_SQRTD  sqrt4
#define KERNEL_MULU32 mulu32
#include "sweep/pair_kernels.inc"
#undef KERNEL_NS
#undef KERNEL_SQRT
#undef KERNEL_SQRTD
#undef KERNEL_MULU32

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2_isa {
typedef float vf8 __attribute__((vector_size(32)));
inline vf8 sqrt8(vf8 x) { return reinterpret_cast<vf8>(_mm256_sqrt_ps(reinterpret_cast<__m256>(x))); }
typedef double vd4 __attribute__((vector_size(32)));
inline vd4 sqrt4(vd4 x) { return reinterpret_cast<vd4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x))); }
typedef std::int64_t vl4 __attribute__((vector_size(32)));
inline vl4 mulu32(vl4 a, vl4 b) {
  return reinterpret_cast<vl4>(_mm256_mul_epu32(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}
}  // namespace avx2_isa
#define KERNEL_NS     avx2_isa
#define KERNEL_SQRT   sqrt8
#define KERNEL_SQRTD  sqrt4
#define KERNEL_MULU32 mulu32
#include "sweep/pair_kernels.inc"
#undef KERNEL_NS
#undef KERNEL_SQRT
#undef KERNEL_SQRTD
#undef KERNEL_MULU32
__attribute__((noinline)) static int steps_avx2(const std::int32_t* w, int n, double fpb, std::int32_t* out) {
  return avx2_isa::steps(w, n, fpb, out);
}
__attribute__((noinline)) static int steps_f_avx2(const std::int32_t* w, int n, double fpb, std::int32_t* out,
                                                  std::int32_t* where) {
  return avx2_isa::steps_f(w, n, fpb, out, where);
}
__attribute__((noinline)) static void pairs_avx2(std::int64_t* q, int n, std::int32_t v, std::int32_t* out) {
  avx2_isa::pairs(q, n, v, out);
}
__attribute__((noinline)) static void pairs_far_avx2(std::int64_t* q, int n, std::int32_t v, std::int32_t* out) {
  avx2_isa::pairs_far(q, n, v, out);
}
#pragma GCC pop_options

namespace {

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
// The builds in use; the helper thread of steps_ahead reads it too.
std::atomic<bool> kWide{kHasAvx2};
constexpr int kKernelSteps = 4 * base_isa::kGroups;  // words per kernel call
static_assert(8 * base_isa::kGroupsF == kKernelSteps);

}  // namespace

bool wide_kernels() { return kWide.load(std::memory_order_relaxed); }

bool use_wide_kernels(bool want) { return kWide.exchange(want && kHasAvx2, std::memory_order_relaxed); }

int step_batch(const std::int32_t* words, int n, double fpb, std::int32_t* steps) {
  // The lanes need every x in the int32 range, the draw 0 included (its lane
  // computes ln 0 as -1023 ln 2): |x| <= 709.1 |fpb|, which holds for every
  // |fpb| up to kNearScale (every graph up to L = 1732). On larger scales
  // the draw 0 is handed to the lanes as the harmless word 0 (the draw 1/2)
  // and its step made afterwards; every other draw is at least 2^-32, so
  // |x| <= 22.19 |fpb|, in range for |fpb| up to kFarScale. Every graph up
  // to L = 8192 has |fpb| below 6.72e7.
  constexpr double kNearScale = 3.0e6, kFarScale = 9.0e7;
  if (!(fpb <= 0.0 && fpb >= -kFarScale)) {
    for (int k = 0; k < n; ++k) steps[k] = exact_step(word_to_uniform(words[k]), fpb);
    return n;
  }
  const bool wide = kWide.load(std::memory_order_relaxed);
  // On small scales single precision first; the lanes it leaves (about
  // 2^-19 |fpb| of them) go through the double kernel together.
  const bool single = fpb >= -kFloatScale;
  int flagged = 0;
  for (int at = 0; at < n; at += kKernelSteps) {
    const int len = n - at < kKernelSteps ? n - at : kKernelSteps;
    std::int32_t* out = steps + at;
    if (!single) {
      const std::int32_t* in = words + at;
      std::int32_t cleaned[kKernelSteps];
      bool zero = false;
      if (fpb < -kNearScale) {
        for (int t = 0; t < len; ++t) {
          const bool z = in[t] == INT32_MIN;
          zero |= z;
          cleaned[t] = z ? 0 : in[t];
        }
        in = cleaned;
      }
      flagged |= wide ? steps_avx2(in, len, fpb, out) : base_isa::steps(in, len, fpb, out);
      if (zero) {
        for (int t = 0; t < len; ++t)
          if (words[at + t] == INT32_MIN) out[t] = 0;  // made by exact_step below
        flagged = 1;
      }
      continue;
    }
    std::int32_t where[kKernelSteps], redo[kKernelSteps], got[kKernelSteps];
    const int m =
        wide ? steps_f_avx2(words + at, len, fpb, out, where) : base_isa::steps_f(words + at, len, fpb, out, where);
    if (m == 0) continue;
    for (int t = 0; t < m; ++t) redo[t] = words[at + where[t]];
    flagged |= wide ? steps_avx2(redo, m, fpb, got) : base_isa::steps(redo, m, fpb, got);
    for (int t = 0; t < m; ++t) out[where[t]] = got[t];
  }
  if (!flagged) return 0;
  int slow = 0;
  for (int k = 0; k < n; ++k)
    if (steps[k] == 0) {
      steps[k] = exact_step(word_to_uniform(words[k]), fpb);
      ++slow;
    }
  return slow;
}

void pairs_of_positions(std::int64_t* q, int n, std::int32_t v, std::int32_t* ends) {
  const bool wide = kWide.load(std::memory_order_relaxed);
  const bool far = v > kSinglePrecisionPairs;
  for (int at = 0; at < n; at += base_isa::kMaxPairs) {
    const int len = n - at < base_isa::kMaxPairs ? n - at : base_isa::kMaxPairs;
    if (far) wide ? pairs_far_avx2(q + at, len, v, ends + 2 * at) : base_isa::pairs_far(q + at, len, v, ends + 2 * at);
    else if (wide) pairs_avx2(q + at, len, v, ends + 2 * at);
    else base_isa::pairs(q + at, len, v, ends + 2 * at);
  }
}

}  // namespace cgpotts
