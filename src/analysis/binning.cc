#include "analysis/binning.h"

#include <algorithm>
#include <cmath>

#include "text/number_text.h"

namespace cgpotts {
namespace {

// Prefix sums of the series about its mean, and its variance (N - 1).
struct Prefix {
  std::vector<double> s;
  double var1 = 0;
};

Prefix prefix_of(std::span<const double> x) {
  Prefix p;
  const auto n = static_cast<std::int64_t>(x.size());
  double total = 0.0;
  for (double v : x) total += v;
  const double mean = total / static_cast<double>(n);
  p.s.resize(static_cast<std::size_t>(n) + 1);
  p.s[0] = 0.0;
  double ss = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    const double d = x[static_cast<std::size_t>(i)] - mean;
    ss += d * d;
    p.s[static_cast<std::size_t>(i) + 1] = p.s[static_cast<std::size_t>(i)] + d;
  }
  p.var1 = ss / static_cast<double>(n - 1);
  return p;
}

// The overlapping-bins estimate of 2 tau var (unbiased for an uncorrelated
// series): N b / ((N - b + 1)(N - b)) sum_j (mean_j - mean)^2, over the
// N - b + 1 bins of b samples.
double tau_at(const Prefix& p, std::int64_t b) {
  const auto n = static_cast<std::int64_t>(p.s.size()) - 1;
  // The overall mean of the centred series is 0 to rounding; take it out
  // exactly as the last prefix sum says.
  const double mean = p.s.back() / static_cast<double>(n);
  double ss = 0.0;
  for (std::int64_t j = 0; j + b <= n; ++j) {
    const double m =
        (p.s[static_cast<std::size_t>(j + b)] - p.s[static_cast<std::size_t>(j)]) / static_cast<double>(b) - mean;
    ss += m * m;
  }
  const double nd = static_cast<double>(n), bd = static_cast<double>(b);
  const double sigma2 = nd * bd / ((nd - bd + 1.0) * (nd - bd)) * ss;
  return sigma2 / (2.0 * p.var1);
}

}  // namespace

double overlapping_bins_tau(std::span<const double> x, std::int64_t b) { return tau_at(prefix_of(x), b); }

BinnedTau binned_tau(std::span<const double> x, double tau_guess) {
  BinnedTau r;
  const auto n = static_cast<std::int64_t>(x.size());
  if (n < 2 * kMinBins) {
    r.warnings.push_back(
        {"few-samples", "fewer than " + std::to_string(2 * kMinBins) + " samples: no binning estimate"});
    return r;
  }
  const Prefix p = prefix_of(x);
  if (!std::isfinite(p.var1) || !(p.var1 > 0.0)) {
    r.warnings.push_back(remark("no spread in the series: no binning estimate"));
    return r;
  }
  const std::int64_t b_max = n / kMinBins;
  // The bins grow until they are kBinTaus times what they measure.
  double guess = std::max(0.5, tau_guess);
  std::int64_t b = 0;
  double t = 0.0;
  for (int step = 0; step < 64; ++step) {
    const double want = std::ceil(kBinTaus * guess);
    const std::int64_t next =
        want >= static_cast<double>(b_max) ? b_max : std::max<std::int64_t>(1, static_cast<std::int64_t>(want));
    if (next <= b) break;
    b = next;
    t = tau_at(p, b);
    if (kBinTaus * t <= static_cast<double>(b) || b == b_max) break;
    guess = t;
  }
  r.bin_size = b;
  r.raw = t;
  const double nd = static_cast<double>(n), bd = static_cast<double>(b);
  r.statistical_error = t * std::sqrt(4.0 * bd / (3.0 * nd));
  r.short_bins = kBinTaus * t > bd;
  if (!(t > 0.0) || 4.0 * t >= bd) {
    r.lower_bound = t;
    r.warnings.push_back(
        {"run-too-short", "the binning estimate at the largest bins (" + std::to_string(b) + " samples, " +
                              std::to_string(n / b) + " bins) is " + short_number_text(t) +
                              ", bins shorter than 4 tau: tau_int is at least about that, run too short"});
    return r;
  }
  // First order in tau/b, with c = tau.
  auto corrected = [&](double raw, std::int64_t size, double* error) {
    const double sd = static_cast<double>(size);
    const double value = raw / (1.0 - raw / sd);
    *error = std::hypot(value * std::sqrt(4.0 * sd / (3.0 * nd)), value - raw);
    return value;
  };
  double error = 0.0;
  const double value = corrected(t, b, &error);
  r.tau_int = value;
  r.error = error;
  const double t_max = b == b_max ? t : tau_at(p, b_max);
  if (t_max > 0.0 && 4.0 * t_max < static_cast<double>(b_max)) r.largest = corrected(t_max, b_max, &r.largest_error);
  if (r.short_bins)
    r.warnings.push_back(remark("the binning estimate reads bins of " + std::to_string(b) + " samples, " +
                                short_number_text(bd / t) + " times its tau, below " + short_number_text(kBinTaus) +
                                ": corrected by " + short_number_text(value - t) +
                                " for the bias of short bins, which joins its error"));
  return r;
}

}  // namespace cgpotts
