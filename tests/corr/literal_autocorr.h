// The autocorrelation function computed the plain way, one lag at a time,
// as the reference that the fast analysis must match bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

#include "corr/autocorr.h"

namespace cgpotts::literal {

// auto_[t] for t = 0..MxLag, accu[t + 1] for t = -1..MxLag.
inline void autocorrelation(const double* x, std::int64_t n, double* auto_, double* accu) {
  double s1 = 0.0;
  double s2 = 0.0;
  for (std::int64_t k = 0; k < n; ++k) s1 += x[k];
  for (std::int64_t k = 0; k < n; ++k) s2 += x[k] * x[k];
  const double mean = s1 / static_cast<double>(n);
  const double variance = s2 / static_cast<double>(n) - std::pow(mean, 2.0);
  accu[0] = -0.5;
  for (int t = 0; t <= MxLag; ++t) {
    double p = 0.0;
    for (std::int64_t k = 0; k < n - t; ++k) p += x[k] * x[k + t];
    auto_[t] = p / static_cast<double>(static_cast<std::int32_t>(n - t));
    auto_[t] = (auto_[t] - std::pow(mean, 2.0)) / variance;
    accu[t + 1] = accu[t] + auto_[t];
  }
}

// auto(t) alone, by the same steps, for series too long to take every lag
// the plain way (10^7 samples: 5e10 products).
inline double autocorrelation_at(const double* x, std::int64_t n, int t) {
  double s1 = 0.0;
  double s2 = 0.0;
  for (std::int64_t k = 0; k < n; ++k) s1 += x[k];
  for (std::int64_t k = 0; k < n; ++k) s2 += x[k] * x[k];
  const double mean = s1 / static_cast<double>(n);
  const double variance = s2 / static_cast<double>(n) - std::pow(mean, 2.0);
  double p = 0.0;
  for (std::int64_t k = 0; k < n - t; ++k) p += x[k] * x[k + t];
  const double a = p / static_cast<double>(static_cast<std::int32_t>(n - t));
  return (a - std::pow(mean, 2.0)) / variance;
}

}  // namespace cgpotts::literal
