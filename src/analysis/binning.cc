/*
 * Estimates tau_int by doubling the bin size while at least min_bins bins remain, then picking one
 * of the resulting levels. The variance of the single samples normalises every level, so a series
 * without spread is turned away before the loop. The result holds either tau_int with its error
 * and bin size, or a warning and, if the levels still rise at the end, a lower bound.
 */
#include "analysis/binning.h"

#include <cmath>

#include "analysis/number_text.h"

namespace cgpotts {
namespace {

// Mean and variance (divided by count - 1) of the means of `bins` bins of
// size b from the start of x.
double bin_variance(std::span<const double> x, std::int64_t b, std::int64_t bins) {
  // Samples beyond bins * b are left out: 101 samples at b = 2 give 50 bins and drop the last
  // sample.
  std::vector<double> means(static_cast<std::size_t>(bins));
  double total = 0.0;
  for (std::int64_t k = 0; k < bins; ++k) {
    double s = 0.0;
    for (std::int64_t i = k * b; i < (k + 1) * b; ++i) s += x[static_cast<std::size_t>(i)];
    means[static_cast<std::size_t>(k)] = s / static_cast<double>(b);
    total += means[static_cast<std::size_t>(k)];
  }
  const double mean = total / static_cast<double>(bins);
  double ss = 0.0;
  for (double m : means) ss += (m - mean) * (m - mean);
  return ss / static_cast<double>(bins - 1);
}

}  // namespace

BinnedTau binned_tau(std::span<const double> x, std::int64_t min_bins) {
  BinnedTau r;
  const auto n = static_cast<std::int64_t>(x.size());
  // This minimum guarantees two levels to compare: 64 samples with min_bins = 32 give b = 1 and b
  // = 2.
  if (n < 2 * min_bins) {
    r.warnings.push_back("fewer than " + std::to_string(2 * min_bins) + " samples: no binning estimate");
    return r;
  }
  const double var1 = bin_variance(x, 1, n);
  if (!std::isfinite(var1) || !(var1 > 0.0)) {
    r.warnings.push_back("no spread in the series: no binning estimate");
    return r;
  }
  for (std::int64_t b = 1; n / b >= min_bins; b *= 2) {
    BinLevel lv;
    lv.bin_size = b;
    lv.bins = n / b;
    lv.tau = static_cast<double>(b) * bin_variance(x, b, lv.bins) / (2.0 * var1);
    lv.error = lv.tau * std::sqrt(2.0 / static_cast<double>(lv.bins - 1));
    r.levels.push_back(lv);
  }
  const std::size_t count = r.levels.size();
  // The largest bin size is the fallback, as no larger one can contradict it; the rise test below
  // decides whether it counts as an estimate or only as a bound.
  std::size_t plateau = count - 1;
  for (std::size_t k = 0; k + 1 < count; ++k) {
    bool flat = true;
    for (std::size_t j = k + 1; j < count && flat; ++j)
      if (r.levels[j].tau > r.levels[k].tau + r.levels[j].error) flat = false;
    if (flat) {
      plateau = k;
      break;
    }
  }
  const BinLevel& last = r.levels.back();
  // Still rising: above the level two doublings below by twice its error.
  const std::size_t below = count >= 3 ? count - 3 : 0;
  if (plateau + 1 == count && count > 1 && last.tau > r.levels[below].tau + 2.0 * last.error) {
    r.lower_bound = last.tau;
    r.warnings.push_back("the binning estimate still rises at the largest bin size (" +
                         std::to_string(last.bin_size) + " samples, " + std::to_string(last.bins) +
                         " bins): tau_int is at least about " + number_text(last.tau) + ", run too short");
    return r;
  }
  r.tau_int = r.levels[plateau].tau;
  r.error = r.levels[plateau].error;
  r.bin_size = r.levels[plateau].bin_size;
  return r;
}

}  // namespace cgpotts
