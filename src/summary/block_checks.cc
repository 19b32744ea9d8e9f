#include "summary/block_checks.h"

#include <algorithm>
#include <cmath>

#include <gsl/gsl_cdf.h>

namespace cgpotts {

double block_error_factor(double tau, double b) { return std::sqrt(1.0 + 2.0 * tau / b); }

std::optional<double> student_t_68(double dof) {
  if (!(dof >= 1.0)) return std::nullopt;
  return gsl_cdf_tdist_Pinv(0.5 + 0.5 * std::erf(1.0 / std::sqrt(2.0)), dof);
}

std::optional<double> lag1_correlation(const std::vector<double>& x) {
  if (x.size() < 2) return std::nullopt;
  double mean = 0.0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double ss = 0.0, s1 = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    ss += (x[i] - mean) * (x[i] - mean);
    if (i + 1 < x.size()) s1 += (x[i] - mean) * (x[i + 1] - mean);
  }
  if (!(ss > 0.0) || !std::isfinite(ss)) return std::nullopt;
  return s1 / ss;
}

double lag1_null_mean(std::int32_t n) { return -1.0 / static_cast<double>(n); }

double lag1_null_spread(std::int32_t n) {
  const double d = static_cast<double>(n);
  return (d - 2.0) / (d * std::sqrt(d - 1.0));
}

double lag1_threshold(int tests) { return gsl_cdf_ugaussian_Qinv(kBlockCorrelationLevel / std::max(1, tests)); }

}  // namespace cgpotts
