#include "analysis/jackknife.h"

#include <cmath>

namespace cgpotts {

JackknifeEstimate jackknife(const std::vector<std::vector<double>>& blocks,
                            const std::function<double(const std::vector<double>&)>& f) {
  JackknifeEstimate r;
  const std::size_t n = blocks.size();
  if (n < 2) {
    r.warning = {"few-blocks", "fewer than 2 blocks: no jackknife estimate"};
    return r;
  }
  const std::size_t k = blocks[0].size();
  std::vector<double> total(k, 0.0);
  for (const auto& b : blocks)
    for (std::size_t i = 0; i < k; ++i) total[i] += b[i];
  const double nd = static_cast<double>(n);
  std::vector<double> means(k);
  for (std::size_t i = 0; i < k; ++i) means[i] = total[i] / nd;
  const double full = f(means);
  std::vector<double> left(n);
  double left_mean = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = 0; i < k; ++i) means[i] = (total[i] - blocks[j][i]) / (nd - 1.0);
    left[j] = f(means);
    left_mean += left[j];
  }
  left_mean /= nd;
  double ss = 0.0;
  for (double v : left) ss += (v - left_mean) * (v - left_mean);
  const double value = nd * full - (nd - 1.0) * left_mean;
  const double error = std::sqrt((nd - 1.0) / nd * ss);
  if (!std::isfinite(value) || !std::isfinite(error)) {
    r.warning = {"not-finite", "the derived quantity is not finite on some blocks: no jackknife estimate"};
    return r;
  }
  r.value = value;
  r.error = error;
  return r;
}

}  // namespace cgpotts
