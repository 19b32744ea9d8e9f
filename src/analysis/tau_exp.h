// The exponential autocorrelation time from the tail of rho(t): where
// rho(t) has fallen to three times its noise (Bartlett's large-lag error,
// delta^2 = (1 + 2 sum_{k=1}^{W} rho(k)^2) / N) at lag t2, the slowest mode
// dominates the range [t2/2, t2], and tau_exp = (t2 - t1) / ln(rho(t1) /
// rho(t2)). The error propagates delta at both ends as if independent (an
// upper bound: their errors are positively correlated).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/warning.h"

namespace cgpotts {

struct TauExp {
  std::optional<double> tau_exp, error;
  std::int64_t t1 = 0, t2 = 0;
  double noise = 0;  // delta
  std::vector<Warning> warnings;
};

// rho(0..) as from gamma_method, n the series' length, w its window.
TauExp tau_exp_from_tail(const std::vector<double>& rho, std::int64_t n, std::int64_t w);

}  // namespace cgpotts
