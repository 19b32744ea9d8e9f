// The integrated autocorrelation time of a series by the Gamma method with
// automatic windowing: Gamma(t) by FFT, the window W where the estimated
// systematic error (a tail with the time scale S tau_int) no longer exceeds
// the statistical one, the bias correction of Gamma, and the error of
// tau_int from the window.
//
// Convention: tau_int = 1/2 + sum_{t>=1} rho(t), so that an uncorrelated
// series gives 1/2 and the error of the mean is sqrt(2 tau_int var / N).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/warning.h"

namespace cgpotts {

inline constexpr const char* kTauConvention = "tau_int = 1/2 + sum_{t>=1} rho(t)";

struct TauEstimate {
  double mean = 0, variance = 0;                 // variance = Gamma(0) (divided by N)
  std::optional<double> tau_int, tau_int_error;  // nullopt where no valid estimate (e.g. a constant series)
  std::int64_t window = 0;                       // the window W chosen by the automatic windowing
  std::optional<double> error_of_mean;           // sqrt(2 tau_int variance / N)
  std::vector<Warning> warnings;
};

TauEstimate gamma_method(std::span<const double> x, double s = 1.5);

// The same, also returning the normalised autocorrelation function rho(t)
// for t = 0..N/2 (bias-corrected like Gamma; empty without a valid
// estimate).
TauEstimate gamma_method(std::span<const double> x, double s, std::vector<double>* rho);

}  // namespace cgpotts
