#include "analysis/gamma_method.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/autocovariance.h"
#include "text/number_text.h"

namespace cgpotts {

TauEstimate gamma_method(std::span<const double> x, double s) { return gamma_method(x, s, nullptr); }

TauEstimate gamma_method(std::span<const double> x, double s, std::vector<double>* rho) {
  TauEstimate e;
  if (rho) rho->clear();
  const auto n = static_cast<std::int64_t>(x.size());
  if (n < 2) {
    if (n == 1) e.mean = x[0];
    e.warnings.push_back({"few-samples", "fewer than 2 samples: no autocorrelation time"});
    return e;
  }
  double sum = 0.0;
  bool finite = true, constant = true;
  for (double v : x) {
    sum += v;
    if (!std::isfinite(v)) finite = false;
    if (v != x[0]) constant = false;
  }
  e.mean = sum / static_cast<double>(n);
  if (!finite) {
    e.warnings.push_back({"not-finite", "the series holds a value that is not finite: no autocorrelation time"});
    return e;
  }
  if (constant) {
    e.mean = x[0];
    e.warnings.push_back({"constant-series", "constant series: no autocorrelation time and no error of the mean"});
    return e;
  }
  if (fft_length(n) > std::numeric_limits<int>::max()) {
    e.warnings.push_back(remark("the series is too long for the FFT: no autocorrelation time"));
    return e;
  }
  const double nd = static_cast<double>(n);
  const std::int64_t wmax = n / 2;
  std::vector<double> gamma = autocovariance(x, e.mean, wmax);
  if (!(gamma[0] > 0.0)) {
    e.warnings.push_back({"zero-variance", "the series' variance is zero to rounding: no autocorrelation time"});
    return e;
  }

  // Automatic windowing: the first W where exp(-W/tau_W) - tau_W/sqrt(W N)
  // turns negative, tau_W = S / ln((2 tau_int(W) + 1) / (2 tau_int(W) - 1)).
  std::int64_t w = 0;
  double gint = 0.0;
  for (std::int64_t t = 1; t <= wmax; ++t) {
    gint += gamma[static_cast<std::size_t>(t)] / gamma[0];
    const double tau_w = gint <= 0.0 ? 1e-300 : s / std::log((gint + 1.0) / gint);
    const double g = std::exp(-static_cast<double>(t) / tau_w) - tau_w / std::sqrt(static_cast<double>(t) * nd);
    if (g < 0.0) {
      w = t;
      break;
    }
  }
  if (w == 0) {
    w = wmax;
    e.warnings.push_back({"run-too-short", "the windowing condition is not met up to W = N/2 = " +
                                               std::to_string(wmax) + ": run too short"});
  }
  e.window = w;

  auto cf_of = [&] {
    double c = gamma[0];
    for (std::int64_t t = 1; t <= w; ++t) c += 2.0 * gamma[static_cast<std::size_t>(t)];
    return c;
  };
  // Bias correction of Gamma for the mean taken from the same data.
  const double cf0 = cf_of();
  for (double& g : gamma) g += cf0 / nd;
  const double cf = cf_of();
  e.variance = gamma[0];
  if (!(cf > 0.0)) {
    e.warnings.push_back({"window-sum-not-positive",
                          "the summed autocovariance up to the window is not positive: no autocorrelation time"});
    return e;
  }
  const double tau = cf / (2.0 * gamma[0]);
  e.tau_int = tau;
  e.tau_int_error = 2.0 * tau * std::sqrt(std::max(0.0, static_cast<double>(w) + 0.5 - tau) / nd);
  e.error_of_mean = std::sqrt(cf / nd);
  if (rho) {
    rho->resize(gamma.size());
    for (std::size_t t = 0; t < gamma.size(); ++t) (*rho)[t] = gamma[t] / gamma[0];
  }
  if (4 * w >= n)
    e.warnings.push_back({"run-too-short", "the window W = " + std::to_string(w) + " reaches N/4: run too short"});
  if (nd / tau < 100.0)
    e.warnings.push_back(
        {"run-too-short", "N/tau_int = " + short_number_text(nd / tau) + " is below 100: run too short"});
  return e;
}

}  // namespace cgpotts
