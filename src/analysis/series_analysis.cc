#include "analysis/series_analysis.h"

#include <algorithm>
#include <cmath>

#include "text/number_text.h"

namespace cgpotts {

std::optional<Warning> drift_warning(std::span<const double> x, double s) {
  const auto n = static_cast<std::int64_t>(x.size());
  const std::int64_t n1 = n / 10;
  if (n1 < 1) return std::nullopt;
  // The rest's own statistics: a drift at the start inflates the variance
  // and tau_int of the whole series.
  const TauEstimate rest = gamma_method(x.subspan(static_cast<std::size_t>(n1)), s);
  if (!rest.tau_int) return std::nullopt;
  const double tau = *rest.tau_int, variance = rest.variance;
  double s1 = 0.0;
  for (std::int64_t i = 0; i < n1; ++i) s1 += x[static_cast<std::size_t>(i)];
  const double m1 = s1 / static_cast<double>(n1), m2 = rest.mean;
  // A segment shorter than the correlations has the error of about one
  // independent sample.
  auto err = [&](std::int64_t len) {
    return std::sqrt(variance * std::min(2.0 * tau / static_cast<double>(len), 1.0));
  };
  const double e = std::hypot(err(n1), err(n - n1));
  const double z = std::fabs(m1 - m2) / e;
  if (!(z > kDriftSigmas)) return std::nullopt;
  return Warning{"thermalisation-too-short", "the first tenth of the samples (mean " + short_number_text(m1) +
                                                 ") differs from the rest (mean " + short_number_text(m2) + ") by " +
                                                 short_number_text(z) + " errors: thermalisation too short"};
}

SeriesAnalysis analyse_series(std::span<const double> x, double s, std::int64_t sweeps_per_sample) {
  SeriesAnalysis a;
  std::vector<double> rho;
  a.gamma = gamma_method(x, s, &rho);
  a.warnings = a.gamma.warnings;
  if (!a.gamma.tau_int) return a;
  a.binned = binned_tau(x, *a.gamma.tau_int);
  a.texp = tau_exp_from_tail(rho, static_cast<std::int64_t>(x.size()), a.gamma.window);
  for (const auto& w : a.binned.warnings) a.warnings.push_back(w);
  for (const auto& w : a.texp.warnings) a.warnings.push_back(w);

  const double nd = static_cast<double>(x.size());
  const double tw = *a.gamma.tau_int, ew = *a.gamma.tau_int_error;
  a.tau_int = tw;
  a.tau_int_error = ew;
  double tau_for_errors = tw;
  // A slow mode the window misses shows as a binned estimate (or, without
  // one, its lower bound) above the windowed one.
  const std::optional<double> tb = a.binned.tau_int ? a.binned.tau_int : a.binned.lower_bound;
  if (tb) {
    const double eb = a.binned.tau_int ? *a.binned.error : a.binned.statistical_error;
    const double z = (*tb - tw) / std::hypot(ew, eb);
    if (z > kSlowModeSigmas) {
      // The largest bins are the least biased by the slow mode, if the
      // noisiest: the errors widen to cover them too.
      a.slow_mode = true;
      tau_for_errors = std::max(*tb, a.binned.largest);
      a.tau_int_error = std::max({ew, *tb - tw + eb, a.binned.largest - tw + a.binned.largest_error});
      a.warnings.push_back({"slow-mode", "the binned estimate " + short_number_text(*tb) + " lies " +
                                             short_number_text(z) + " errors above the windowed tau_int " +
                                             short_number_text(tw) +
                                             ": a slow mode the window misses; tau_int_error is widened to reach " +
                                             short_number_text(tw + *a.tau_int_error) +
                                             ", and error_of_mean, effective_samples and sweeps_for_1pct use "
                                             "tau_int = " +
                                             short_number_text(tau_for_errors) +
                                             " from the binning (the larger of its value and that of the largest "
                                             "bins)"});
    }
  }
  a.error_of_mean = std::sqrt(2.0 * tau_for_errors * a.gamma.variance / nd);
  a.effective_samples = nd / (2.0 * tau_for_errors);
  if (a.gamma.mean != 0.0 && sweeps_per_sample > 0) {
    const double rel = *a.error_of_mean / std::fabs(a.gamma.mean);
    const double needed = nd * (rel / 0.01) * (rel / 0.01);
    a.sweeps_for_1pct = std::max(0.0, std::ceil(needed - nd)) * static_cast<double>(sweeps_per_sample);
  }
  if (auto d = drift_warning(x, s)) {
    a.drift = true;
    a.warnings.push_back(*d);
  }
  return a;
}

}  // namespace cgpotts
