// Exact equilibrium values of the observables at the program's coupling, at
// every finite size: sums over the occupation numbers of the q states, the
// component laws of the random graphs the bonds form, and for q = 2 the exact
// move of the number of + spins from one sweep to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exact/phase_weights.h"

namespace cgpotts {

struct ExactRow {
  int row;          // the table's row number (observable_rows.h)
  double mean;      // its exact expectation
  double variance;  // variance of one sample; NaN where not computed (rows 13, 14, and 7 on large graphs)
};

struct ExactValues {
  std::int32_t l = 0, q = 0;
  std::int64_t v = 0;
  double pb = 0;
  // The rows that have an exact value, in row order: 1-12 (7 and 8 as below)
  // and the specific heats 13 and 14, whose estimates both tend to V Var(row 1).
  std::vector<ExactRow> rows;
  // <m4>/<m2>^2 and V <m2>; the Binder ratio is NaN at q = 1, where m2 is 0.
  double binder_ratio = 0, susceptibility = 0;
  // Exact tau_int = 1/2 + sum_{t>=1} rho(t) of the energy and m2 series (one
  // sample per sweep), q = 2 only, V up to kTauMaxV.
  std::optional<double> tau_energy, tau_m2;
  // The same for the bond density and the cluster second moment, series of
  // the bonds each sweep dissolves (the latter where rows 7, 8 are computed).
  std::optional<double> tau_bond_density, tau_cluster_s2;
  // q = 3, 4 up to the sizes of phase_weights.h: the exact law of the
  // energy split into the ordered and the disordered phase.
  std::optional<PhaseWeights> phases;
};

// Sizes computed here. Rows 1-6 and 9-14 at every accepted L for q = 1, 2,
// and up to L = kExactMaxL34 for q = 3, 4 (q = 3 at L = 1024 takes about
// 40 s on one core; builds with a larger MxL refuse the larger L there);
// the cluster
// rows 7 and 8 (they need the component laws of every group size) up to
// V = kClusterMaxV, beyond that the mean of row 7 for q >= 2 (it equals the
// mean of m2); tau_int up to V = kTauMaxV.
inline constexpr std::int32_t kExactMaxL34 = 1024;
inline constexpr std::int64_t kClusterMaxV = 16384;
inline constexpr std::int64_t kTauMaxV = 4096;

// False with a one-line reason in *err when (L, q) is refused or beyond what
// is computed here.
bool exact_values(std::int32_t l, std::int32_t q, ExactValues* out, std::string* err, bool with_tau = true);

// The same for any number of vertices v >= 2 and bond probability pb (no
// limits checked; l is left 0). Tests and the validation use it directly.
// The times are those of samples `stride` sweeps apart (a run's nw).
ExactValues exact_values_for(std::int64_t v, std::int32_t q, double pb, bool with_clusters, bool with_tau,
                             std::int32_t stride = 1);

// Exact tau_int of m2 (and so of the energy, an affine function of m2 when
// q = 2) for samples taken every `stride` sweeps, q = 2, v <= kTauMaxV.
double exact_tau_m2(std::int64_t v, double pb, std::int32_t stride);

}  // namespace cgpotts
