#include "run/version.h"

#include "input/capacities.h"
#include "sweep/pair_kernels.h"

#ifndef CGPOTTS_VERSION
#error "CGPOTTS_VERSION is set by the build"
#endif

namespace cgpotts {
namespace {

// The vector extensions the compiler was allowed to use everywhere, from its
// predefined macros (a CGPOTTS_HOST_ISA build has the host's); the bond
// placement's kernels have an AVX2 build on x86 in any case, chosen at run
// time. FMA, where the compiler has it, never contracts an expression
// (-ffp-contract=off).
std::string compiled_for() {
  std::string s;
#ifdef __SSE2__
  s += " SSE2";
#endif
#ifdef __SSE3__
  s += " SSE3";
#endif
#ifdef __SSSE3__
  s += " SSSE3";
#endif
#ifdef __SSE4_1__
  s += " SSE4.1";
#endif
#ifdef __SSE4_2__
  s += " SSE4.2";
#endif
#ifdef __AVX__
  s += " AVX";
#endif
#ifdef __AVX2__
  s += " AVX2";
#endif
#ifdef __FMA__
  s += " FMA";
#endif
#ifdef __AVX512F__
  s += " AVX-512F";
#endif
#ifdef __ARM_NEON
  s += " NEON";
#endif
#ifdef __ARM_FEATURE_SVE
  s += " SVE";
#endif
  return s.empty() ? " none" : s;
}

// Which build of the bond kernels this processor runs.
std::string kernels_in_use() {
#if defined(__x86_64__) || defined(__i386__)
  const bool has_avx2 = __builtin_cpu_supports("avx2");
  return std::string("baseline and AVX2 builds; this processor ") + (has_avx2 ? "has AVX2" : "has no AVX2") +
         ", in use: " + (wide_kernels() ? "AVX2" : "baseline");
#else
  return "one build, for the baseline";
#endif
}

}  // namespace

std::string version_text() {
  std::string t = "cgpotts " CGPOTTS_VERSION "\n";
  t += "capacities: " + capacities_text() + ", q from 1 to " + std::to_string(Mxq) + ", NBlck from " +
       std::to_string(MnBlck) + " to 200 or " + std::to_string(MxBlck) + "\n";
  t += "compiled for:" + compiled_for() + "\n";
  t += "bond kernels: " + kernels_in_use() + "\n";
  return t;
}

}  // namespace cgpotts
