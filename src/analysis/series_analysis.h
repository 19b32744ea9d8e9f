// Everything the run summary reports about one recorded series: the Gamma
// method, the binning cross-check, tau_exp, and the checks a user must know
// of before trusting the numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/binning.h"
#include "analysis/gamma_method.h"
#include "analysis/tau_exp.h"
#include "analysis/warning.h"

namespace cgpotts {

// How far (in combined errors) the binned estimate may lie above the
// windowed one, and the first tenth of the series from the rest, before a
// warning.
inline constexpr double kSlowModeSigmas = 3.0;
inline constexpr double kDriftSigmas = 3.0;

struct SeriesAnalysis {
  TauEstimate gamma;
  BinnedTau binned;
  TauExp texp;
  // What the summary reports: the windowed tau_int, with its error and the
  // error of the mean widened when the binned estimate lies above the
  // windowed one beyond their errors (slow_mode): the error then reaches the
  // binned estimate plus its error, and the error of the mean uses the
  // binned estimate.
  std::optional<double> tau_int, tau_int_error, error_of_mean;
  bool slow_mode = false, drift = false;
  std::optional<double> effective_samples;  // N / (2 tau_int)
  std::optional<double> sweeps_for_1pct;    // further sweeps for a 1 % relative error of the mean
  std::vector<Warning> warnings;            // all of them, the Gamma method's first
};

// x: the series, one sample every `sweeps_per_sample` sweeps.
SeriesAnalysis analyse_series(std::span<const double> x, double s, std::int64_t sweeps_per_sample);

// The first tenth of the series against the rest, the errors from the
// rest's variance and tau_int (the Gamma method with this S): a warning when
// they differ by more than kDriftSigmas combined errors.
std::optional<Warning> drift_warning(std::span<const double> x, double s);

}  // namespace cgpotts
