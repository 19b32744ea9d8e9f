// Capacities of the build. MxL and MxSamp are chosen when the program is
// built (-DCGPOTTS_MAX_L=N, 1024 to 8192, and -DCGPOTTS_MAX_SAMP=N, 1024000
// to 10^7, set for every target by the top CMakeLists); the others are
// fixed. The defaults are the documented capacities. Checkpoints record all
// of them and are refused by a build with other ones.
#pragma once

#include <cstdint>
#include <string>

#ifndef CGPOTTS_MAX_L
#define CGPOTTS_MAX_L 1024
#endif
#ifndef CGPOTTS_MAX_SAMP
#define CGPOTTS_MAX_SAMP 1024000
#endif

namespace cgpotts {

inline constexpr std::int32_t MxL = CGPOTTS_MAX_L;        // largest L
inline constexpr std::int32_t Mxq = 4;                    // largest q
inline constexpr std::int32_t MnBlck = 2;                 // fewest blocks
inline constexpr std::int32_t MxBlck = 1024;              // most blocks
inline constexpr std::int32_t MxSamp = CGPOTTS_MAX_SAMP;  // most samples, Nsamp*NBlck
static_assert(MxL >= 1024 && MxL <= 8192, "CGPOTTS_MAX_L must lie from 1024 to 8192");
static_assert(MxSamp >= 1024000 && MxSamp <= 10000000, "CGPOTTS_MAX_SAMP must lie from 1024000 to 10000000");

// True for the documented capacities (the default build).
inline constexpr bool kDefaultCapacities = MxL == 1024 && MxSamp == 1024000;

// The capacities in one line, e.g. "L up to 1024 (V up to 1048576), up to
// 1024000 samples per run (Nsamp*NBlck)".
std::string capacities_text();

}  // namespace cgpotts
