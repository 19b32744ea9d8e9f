// Finite-size-scaling fits over the parameter sets of a campaign, by
// weighted least squares (GSL): tau_int = A V^z for each series, straight
// in log-log; and the Binder ratio B(V) = B_inf + a V^(-1/2).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/seeds.h"

namespace cgpotts::collect {

struct LineFit {
  int points = 0;
  double intercept = 0, slope = 0;
  double var_intercept = 0, var_slope = 0, covariance = 0;  // from the given errors alone
  double chisq = 0;
  std::optional<double> chi2_dof, p_value;  // with more points than parameters
};

// y = intercept + slope x with weights 1/sigma^2. False with fewer than two
// distinct x or a sigma that is not positive.
bool fit_line(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& sigma,
              LineFit* out);

struct FitResult {
  double q = 0;
  std::string quantity;   // energy_tau_int ..., binder_ratio
  std::string model;      // "tau_int = A V^z", "B = B_inf + a V^(-1/2)"
  std::string parameter;  // "z", "B_inf"
  std::int32_t l_min = 0, l_max = 0;
  double value = 0, error = 0;
  std::optional<double> expected;    // the same fit to the exact values, or the exact limit
  std::optional<double> expected_z;  // (value - expected) / error
  LineFit line;  // power law: ln tau = intercept + z ln V; Binder: B = intercept + slope V^(-1/2)
};

// Fits of every series and of the Binder ratio, for each q, over the
// parameter sets with L >= min_l; a fit needs two sizes or more.
std::vector<FitResult> campaign_fits(const std::vector<ParameterSet>& sets, std::int32_t min_l);

}  // namespace cgpotts::collect
