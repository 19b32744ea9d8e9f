#include "summary/tunnelling.h"

#include <vector>

#include "analysis/series_analysis.h"

namespace cgpotts {

std::int64_t tunnelling_events(std::span<const double> energy, double band_ordered, double band_disordered) {
  int phase = 0;  // -1 ordered, +1 disordered, 0 not yet in either
  std::int64_t events = 0;
  for (double e : energy) {
    const int now = e < band_ordered ? -1 : e > band_disordered ? 1 : phase;
    if (now != phase && phase != 0) ++events;
    phase = now;
  }
  return events;
}

Tunnelling tunnelling(std::span<const double> energy, std::int64_t v, std::int32_t q, double pb,
                      std::int64_t sweeps_per_sample, double s) {
  Tunnelling t;
  if (q < 3 || v > (q == 3 ? kSummaryPhaseMaxV3 : kSummaryPhaseMaxV4)) return t;
  std::string why;
  t.phases = phase_weights(v, q, pb, &why);
  if (!t.phases || !t.phases->two_peaks || energy.empty()) return t;
  const PhaseWeights& p = *t.phases;
  std::vector<double> ordered(energy.size());
  for (std::size_t i = 0; i < energy.size(); ++i) ordered[i] = energy[i] < p.dividing_energy ? 1.0 : 0.0;
  const SeriesAnalysis a = analyse_series(ordered, s, sweeps_per_sample);
  t.ordered_fraction = a.gamma.mean;
  t.ordered_fraction_error = a.error_of_mean;
  if (a.tau_int && a.tau_int_error && *a.tau_int_error > 0.0)
    t.ordered_fraction_dof = 2.0 * (*a.tau_int / *a.tau_int_error) * (*a.tau_int / *a.tau_int_error);
  t.events = tunnelling_events(energy, p.band_ordered, p.band_disordered);
  if (*t.events > 0 && sweeps_per_sample > 0)
    t.sweeps_between_events =
        static_cast<double>(energy.size()) * static_cast<double>(sweeps_per_sample) / static_cast<double>(*t.events);
  return t;
}

}  // namespace cgpotts
