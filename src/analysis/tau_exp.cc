#include "analysis/tau_exp.h"

#include <algorithm>
#include <cmath>

namespace cgpotts {

TauExp tau_exp_from_tail(const std::vector<double>& rho, std::int64_t n, std::int64_t w) {
  TauExp r;
  if (rho.size() < 2 || n < 2) {
    r.warnings.push_back(remark("no autocorrelation function: no tau_exp"));
    return r;
  }
  const auto last = static_cast<std::int64_t>(rho.size()) - 1;
  double s2 = 0.0;
  for (std::int64_t k = 1; k <= std::min(w, last); ++k)
    s2 += rho[static_cast<std::size_t>(k)] * rho[static_cast<std::size_t>(k)];
  r.noise = std::sqrt((1.0 + 2.0 * s2) / static_cast<double>(n));
  std::int64_t t2 = 0;
  while (t2 < last && rho[static_cast<std::size_t>(t2 + 1)] > 3.0 * r.noise) ++t2;
  if (t2 < 2) {
    r.warnings.push_back(remark("rho(t) falls into its noise within " + std::to_string(t2 + 1) +
                                " lag(s): no tau_exp (the series is close to uncorrelated)"));
    return r;
  }
  if (t2 == last) {
    r.warnings.push_back({"run-too-short", "rho(t) stays above its noise up to N/2: no tau_exp, run too short"});
    return r;
  }
  const std::int64_t t1 = t2 / 2;
  const double r1 = rho[static_cast<std::size_t>(t1)], r2 = rho[static_cast<std::size_t>(t2)];
  const double span = static_cast<double>(t2 - t1);
  const double lr = std::log(r1 / r2);
  if (!(lr > 0.0)) {
    r.warnings.push_back(remark("rho(t) does not decay over its tail: no tau_exp"));
    return r;
  }
  r.t1 = t1;
  r.t2 = t2;
  const double tau = span / lr;
  r.tau_exp = tau;
  r.error = tau * tau / span * std::hypot(r.noise / r1, r.noise / r2);
  return r;
}

}  // namespace cgpotts
