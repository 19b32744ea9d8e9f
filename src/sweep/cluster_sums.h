// The per-sweep sums over the clusters, added one cluster at a time in
// increasing order of the clusters' lowest vertices, and the state a draw
// gives a cluster: shared by the one-thread and the parallel recolouring, so
// that both make exactly the same operations in the same order.
#pragma once

#include <cmath>
#include <cstdint>

#include "sweep/sweep.h"

namespace cgpotts {

// The state that the buffer word w gives: floor(m u) = (m k) >> 32 for u =
// k 2^-32, k = w + 2^31 (m u is exact, so this is the same integer).
template <std::uint64_t M>
inline std::int32_t state_of(std::int32_t w) {
  return static_cast<std::int32_t>((M * (static_cast<std::uint32_t>(w) ^ 0x80000000u)) >> 32);
}

// The running sums of a sweep.
struct Sums {
  double sz1 = 0.0, sz2 = 0.0, m1a = 0.0, m1b = 0.0, m1c = 0.0;
};

// Adds the cluster of `size` vertices and state ns (dv = V as a double).
// Only components 1..M-1 are added: the others would add +0.0 to +0.0.
template <std::uint64_t M>
inline void add_cluster(const SweepState& s, std::int32_t size, std::int32_t ns, double dv, Sums& a) {
  if (size < SweepState::kSmall) {
    a.sz1 += s.pow2_small[size];
    a.sz2 += s.pow4_small[size];
    if constexpr (M > 1) a.m1a += s.m1_small[ns][1][size];
    if constexpr (M > 2) a.m1b += s.m1_small[ns][2][size];
    if constexpr (M > 3) a.m1c += s.m1_small[ns][3][size];
  } else {
    const double x = static_cast<double>(size) / dv;
    a.sz1 += std::pow(x, 2.0);
    a.sz2 += std::pow(x, 4.0);
    if constexpr (M > 1) a.m1a += (static_cast<double>(size) * s.m_tb[ns][1]) / dv;
    if constexpr (M > 2) a.m1b += (static_cast<double>(size) * s.m_tb[ns][2]) / dv;
    if constexpr (M > 3) a.m1c += (static_cast<double>(size) * s.m_tb[ns][3]) / dv;
  }
}

// The pairs of equal spins of a configuration with n[k] vertices in state k.
inline std::int64_t equal_pairs(const std::int64_t n[4]) {
  return n[0] * (n[0] - 1) / 2 + n[1] * (n[1] - 1) / 2 + n[2] * (n[2] - 1) / 2 + n[3] * (n[3] - 1) / 2;
}

}  // namespace cgpotts
