// The sum over the occupation numbers n_1..n_q (sum V) of the equilibrium
// weight V!/prod n_s! (1-pb)^(-N), N = sum n_s(n_s-1)/2, as a convolution of
// per-state terms. Everything a row needs is a function of the additive
// quantity a = sum_s t(n_s), t(n) = q (n - V/q)^2 / ((q-1) V^2) (a is the
// scaled squared magnetisation, and N is affine in it), and of the additive
// cluster sums of the groups; so the sum carries the weighted moments of a
// (up to the fourth) and of the cluster sums, and combines groups of states
// as independent sums do. Groups are built as pairs: q = 3 is pair (+) one,
// q = 4 pair (+) pair, each pair sum over its own significant terms only.
#pragma once

#include <cstdint>

#include "exact/random_graph.h"

namespace cgpotts {

struct OccupationMoments {
  long double a_mean = 0;
  long double central[5] = {1, 0, 0, 0, 0};  // E[(a - a_mean)^k], k = 0..4
  // E of the cluster sums over the groups (sizes^2 and ^4, not scaled):
  // M2 = sum_s <S2 | n_s>, V2 = sum_s Var(S2 | n_s), likewise M4, V4.
  long double m2 = 0, m2_sq = 0, v2 = 0, m4 = 0, m4_sq = 0, v4 = 0;
};

// Terms more than this below the largest (as logarithms) are left out.
inline constexpr long double kPruneLog = 80.0L;

// clusters: the moments of G(n, pb) for every n <= v, or null (then the
// cluster fields stay 0).
OccupationMoments occupation_moments(std::int64_t v, std::int32_t q, double pb, const ClusterMoments* clusters);

}  // namespace cgpotts
