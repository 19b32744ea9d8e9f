#include "analysis/running_tau.h"

#include <cmath>
#include <vector>

#include "analysis/autocovariance.h"

namespace cgpotts {

std::optional<double> running_tau(std::span<const double> x, std::int64_t lag) {
  const auto n = static_cast<std::int64_t>(x.size());
  if (lag < 0 || lag >= n) return std::nullopt;
  // Mean and variance formed as the files form them.
  double s1 = 0.0, s2 = 0.0;
  for (double v : x) s1 = s1 + v;
  for (double v : x) s2 = s2 + v * v;
  const double nd = static_cast<double>(n);
  const double mean = s1 / nd;
  const double variance = s2 / nd - std::pow(mean, 2.0);
  if (!(variance > 0.0) || !std::isfinite(variance)) return std::nullopt;
  // C(t)/(N-t) by FFT.
  const std::vector<double> c = autocovariance(x, mean, lag);
  // A(t) + B(t) = 2 D - (sum of the last t deviations) - (sum of the first t).
  double total = 0.0;
  for (double v : x) total += v - mean;
  double head = 0.0, tail = 0.0;
  double accu = -0.5;
  for (std::int64_t t = 0; t <= lag; ++t) {
    if (t > 0) {
      head += x[static_cast<std::size_t>(t - 1)] - mean;
      tail += x[static_cast<std::size_t>(n - t)] - mean;
    }
    const double count = static_cast<double>(n - t);
    const double centred = c[static_cast<std::size_t>(t)] + mean * (2.0 * total - head - tail) / count;
    accu += centred / variance;
  }
  if (!std::isfinite(accu)) return std::nullopt;
  return accu;
}

}  // namespace cgpotts
