// The tunnelling of a run at q >= 3, where the coupling is the first-order
// point: the energy series against the exact law's dividing energy
// (exact/phase_weights.h). The share of samples in the ordered phase with
// its Gamma-method error against the exact weight, and the tunnelling
// events: changes between the phases, a sample counting as ordered below
// the hysteresis band and as disordered above it (between them it stays
// where it was), so that noise about the dividing energy is not counted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "exact/phase_weights.h"

namespace cgpotts {

// Below this many events a warning: the errors of a run that tunnels come
// from its round trips between the phases, about events/2 of them; with
// fewer than 20 events that is fewer than 10 independent pieces, so the
// variance behind every error has fewer than about 10 degrees of freedom
// (its own relative error above 1/sqrt(2 * 10) = 22 %, and a 68 % interval
// 1.06 errors wide or more), and the phase's share itself is uncertain by
// more than about 1/sqrt(10) of its range.
inline constexpr std::int64_t kMinTunnellingEvents = 20;

// The sizes whose exact law the summary sums (a tenth of a second or
// less on one core; exact/phase_weights.h).
inline constexpr std::int64_t kSummaryPhaseMaxV3 = 4096;
inline constexpr std::int64_t kSummaryPhaseMaxV4 = 1024;

struct Tunnelling {
  std::optional<PhaseWeights> phases;  // nullopt beyond the sizes above; single-peaked: two_peaks false
  std::optional<double> ordered_fraction, ordered_fraction_error;
  // The error's effective degrees of freedom, 2 (tau_int / tau_int_error)^2
  // of the phase indicator (as for every Gamma-method error of the mean).
  std::optional<double> ordered_fraction_dof;
  std::optional<std::int64_t> events;
  std::optional<double> sweeps_between_events;  // N nw / events
};

// Counts the events of an energy series for a band [band_ordered,
// band_disordered] (band_ordered < band_disordered).
std::int64_t tunnelling_events(std::span<const double> energy, double band_ordered, double band_disordered);

// v, q, pb of the run; energy its energy series, one sample every
// sweeps_per_sample sweeps; s the factor of the automatic window.
Tunnelling tunnelling(std::span<const double> energy, std::int64_t v, std::int32_t q, double pb,
                      std::int64_t sweeps_per_sample, double s);

}  // namespace cgpotts
