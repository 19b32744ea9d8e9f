// The exact law of the energy of one configuration at q >= 3, where the
// program's coupling is the first-order point and the law has two peaks at
// finite V: the ordered phase (one state holds most vertices, many
// equal-spin pairs, low energy) and the disordered one. With n_s vertices in
// state s the energy is -N / E, N = sum n_s (n_s - 1)/2 the equal-spin pairs
// and E = V (V - 1)/2 the edges, and the occupations have the law
// V! / prod n_s! (1 - pb)^(-N) (exact_values.cc). Summed over the sorted
// occupation tuples (each with its number of orderings) into bins of N of
// V/16 and smoothed by a Gaussian of V/2 in N (about a peak's width; the
// peaks lie about V^2/6 apart), the law's two highest local maxima are the
// phases' peaks and its least point between them the dividing energy; the
// phase weights are the exact sums on either side of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cgpotts {

// Sizes summed here: about V^(q-1) / (q! (q-1)!) tuples; q = 4 at V = 1024
// about 0.1 s, at 2304 1 s; q = 3 at 16384 about 1 s on one core.
inline constexpr std::int64_t kPhaseMaxV3 = 16384;
inline constexpr std::int64_t kPhaseMaxV4 = 2304;

struct PhaseWeights {
  // False where the law has a single peak (small V): no phases to tell
  // apart; the fields below are then 0.
  bool two_peaks = false;
  double dividing_energy = 0;  // a sample with energy below it is in the ordered phase
  double ordered_weight = 0, disordered_weight = 0;
  double ordered_peak_energy = 0, disordered_peak_energy = 0;
  // The hysteresis band of the tunnelling count: halfway from the dividing
  // energy to either peak. A sample below the first is in the ordered
  // phase, above the second in the disordered one, between them where it
  // was.
  double band_ordered = 0, band_disordered = 0;
};

// q = 3 or 4, 2 <= v <= the size limit of q; nullopt (with the reason in
// *err) otherwise.
std::optional<PhaseWeights> phase_weights(std::int64_t v, std::int32_t q, double pb, std::string* err);

}  // namespace cgpotts
