// The two builds of the vector kernels and the choice between them. The
// AVX2 build is used only where the processor has AVX2; FMA stays off in it.
#include "sweep/pair_kernels.h"

#include <immintrin.h>

#include <climits>
#include <cstdint>

#include "rng/rng.h"
#include "sweep/geometric_step.h"

// The 32-byte vectors of the baseline build never cross a call boundary
// (everything is inlined), so the ABI note about them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace cgpotts {
namespace {

inline __m128d half_sqrt(__m128d x) { return _mm_sqrt_pd(x); }

}  // namespace

namespace base_isa {
typedef double vd4 __attribute__((vector_size(32)));
inline vd4 sqrt4(vd4 x) {
  __m128d lo, hi;
  __builtin_memcpy(&lo, &x, 16);
  __builtin_memcpy(&hi, reinterpret_cast<const char*>(&x) + 16, 16);
  lo = half_sqrt(lo);
  hi = half_sqrt(hi);
  vd4 r;
  __builtin_memcpy(&r, &lo, 16);
  __builtin_memcpy(reinterpret_cast<char*>(&r) + 16, &hi, 16);
  return r;
}
}  // namespace base_isa

#define KERNEL_NS base_isa
#define KERNEL_SQRT sqrt4
#include "sweep/pair_kernels.inc"
#undef KERNEL_NS
#undef KERNEL_SQRT

#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2_isa {
typedef double vd4 __attribute__((vector_size(32)));
inline vd4 sqrt4(vd4 x) { return reinterpret_cast<vd4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x))); }
}  // namespace avx2_isa
#define KERNEL_NS avx2_isa
#define KERNEL_SQRT sqrt4
#include "sweep/pair_kernels.inc"
#undef KERNEL_NS
#undef KERNEL_SQRT
__attribute__((noinline)) static int steps_avx2(const std::int32_t* w, int n, double fpb, std::int32_t* out) {
  return avx2_isa::steps(w, n, fpb, out);
}
__attribute__((noinline)) static void pairs_avx2(std::int64_t* q, int n, std::int32_t v, std::int32_t* out) {
  avx2_isa::pairs(q, n, v, out);
}
#pragma GCC pop_options

namespace {

const bool kWide = __builtin_cpu_supports("avx2");

}  // namespace

bool wide_kernels() { return kWide; }

int step_batch(const std::int32_t* words, int n, double fpb, std::int32_t* steps) {
  // The lanes need every x in the int32 range, the draw 0 included (its lane
  // computes ln 0 as -1023 ln 2): |x| <= 709.1 |fpb|. Every graph within the
  // capacities has |fpb| below 1.1e6.
  if (!(fpb <= 0.0 && fpb >= -3.0e6)) {
    for (int k = 0; k < n; ++k) steps[k] = exact_step(word_to_uniform(words[k]), fpb);
    return n;
  }
  const int flagged = kWide ? steps_avx2(words, n, fpb, steps) : base_isa::steps(words, n, fpb, steps);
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
  if (kWide)
    pairs_avx2(q, n, v, ends);
  else
    base_isa::pairs(q, n, v, ends);
}

}  // namespace cgpotts
