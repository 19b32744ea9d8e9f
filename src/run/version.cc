#include "run/version.h"

#include "input/params.h"
#include "sweep/pair_kernels.h"

#ifndef CGPOTTS_VERSION
#error "CGPOTTS_VERSION is set by the build"
#endif

namespace cgpotts {
namespace {

// The extensions the compiler was allowed everywhere (CGPOTTS_HOST_ISA
// builds for the host); the bond placement's kernels have an AVX2 build in
// any case, chosen at run time.
std::string compiled_for() {
  std::string s;
#ifdef __SSE2__
  s += " SSE2";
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
#ifdef __AVX512F__
  s += " AVX-512F";
#endif
  return s.empty() ? " none" : s;
}

}  // namespace

std::string version_text() {
  std::string t = "cgpotts " CGPOTTS_VERSION "\n";
  t += "capacities: L up to " + std::to_string(MxL) + " (MxL), q from 1 to " + std::to_string(Mxq) +
       ", Nsamp up to " + std::to_string(MxSamp) + " (MxSamp), NBlck from " + std::to_string(MnBlck) + " to " +
       std::to_string(MxBlck) + " (MxBlck)\n";
  t += "compiled for:" + compiled_for() + "\n";
  const bool has_avx2 = __builtin_cpu_supports("avx2");
  t += std::string("bond kernels: baseline and AVX2 builds; this processor ") +
       (has_avx2 ? "has AVX2" : "has no AVX2") + ", in use: " + (wide_kernels() ? "AVX2" : "baseline") + "\n";
  return t;
}

}  // namespace cgpotts
