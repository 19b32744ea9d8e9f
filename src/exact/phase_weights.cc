#include "exact/phase_weights.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cgpotts {
namespace {

// Calls f(n, multiplicity) for every sorted tuple n_1 >= ... >= n_q >= 0
// summing to v, the multiplicity the number of its distinct orderings.
template <int Q, typename F>
void sorted_tuples(std::int64_t v, F&& f) {
  std::int64_t n[Q];
  auto orderings = [&] {
    // q! / prod (runs of equal values)!
    long double m = Q == 3 ? 6.0L : 24.0L;
    int run = 1;
    for (int i = 1; i < Q; ++i) {
      if (n[i] == n[i - 1]) {
        ++run;
        m /= run;
      } else {
        run = 1;
      }
    }
    return m;
  };
  for (n[0] = v; n[0] * Q >= v; --n[0]) {
    const std::int64_t r1 = v - n[0];
    for (n[1] = std::min(n[0], r1); n[1] * (Q - 1) >= r1; --n[1]) {
      const std::int64_t r2 = r1 - n[1];
      if constexpr (Q == 3) {
        n[2] = r2;
        f(n, orderings());
      } else {
        for (n[2] = std::min(n[1], r2); n[2] * 2 >= r2; --n[2]) {
          n[3] = r2 - n[2];
          f(n, orderings());
        }
      }
    }
  }
}

}  // namespace

std::optional<PhaseWeights> phase_weights(std::int64_t v, std::int32_t q, double pb, std::string* err) {
  if (q != 3 && q != 4) {
    *err = "phase weights are computed for q = 3 and 4 only";
    return std::nullopt;
  }
  const std::int64_t vmax = q == 3 ? kPhaseMaxV3 : kPhaseMaxV4;
  if (v < 2 || v > vmax) {
    *err = "phase weights at q = " + std::to_string(q) + " are computed for V up to " + std::to_string(vmax);
    return std::nullopt;
  }
  // log n! and the weight's log per state, -log n! + n (n - 1)/2 kappa.
  const double kappa = -std::log1p(-pb);
  std::vector<double> f(static_cast<std::size_t>(v) + 1);
  for (std::int64_t k = 0; k <= v; ++k)
    f[static_cast<std::size_t>(k)] =
        -std::lgamma(static_cast<double>(k) + 1.0) + static_cast<double>(k * (k - 1) / 2) * kappa;
  auto pairs = [&](const std::int64_t* n) {
    std::int64_t s = 0;
    for (int i = 0; i < q; ++i) s += n[i] * (n[i] - 1) / 2;
    return s;
  };
  auto log_weight = [&](const std::int64_t* n) {
    double s = 0.0;
    for (int i = 0; i < q; ++i) s += f[static_cast<std::size_t>(n[i])];
    return s;
  };
  auto each = [&](auto&& g) {
    if (q == 3) sorted_tuples<3>(v, g);
    else sorted_tuples<4>(v, g);
  };
  // A scale for the weights: the largest along the line n_1 = x, the
  // other states equal, which passes through both peaks (by symmetry the
  // law's maxima lie on it); no tuple exceeds it by more than a few units,
  // far below the range of long double.
  double top = -INFINITY;
  for (std::int64_t x = 0; x <= v; ++x) {
    const double rest = static_cast<double>(v - x) / (q - 1);
    const double lw =
        f[static_cast<std::size_t>(x)] + (q - 1) * (-std::lgamma(rest + 1.0) + rest * (rest - 1.0) / 2.0 * kappa);
    top = std::max(top, lw);
  }
  // Fine bins of N (a sixteenth of V), then smoothed by a Gaussian of
  // standard deviation V/2 in N: the occupation tuples are sparse in N on
  // small graphs (one step of n_1 moves N by about n_1), and unsmoothed
  // bins have maxima of their own. The peaks lie about V^2/6 apart in N.
  const std::int64_t edges = v * (v - 1) / 2;
  const std::int64_t width = std::max<std::int64_t>(1, v / 16);
  std::vector<long double> bins(static_cast<std::size_t>(edges / width) + 1, 0.0L);
  // Tuples more than kPrune below the scale weigh nothing to double
  // precision: the exponential is skipped for them (most tuples).
  constexpr double kPrune = 60.0;
  each([&](const std::int64_t* n, long double m) {
    const double d = log_weight(n) - top;
    if (d > -kPrune) bins[static_cast<std::size_t>(pairs(n) / width)] += m * static_cast<long double>(std::exp(d));
  });
  long double total = 0.0L;
  for (long double b : bins) total += b;
  const double h = 0.5 * static_cast<double>(v) / static_cast<double>(width);  // in bins
  const auto reach = static_cast<std::int64_t>(std::ceil(4.0 * h));
  std::vector<long double> kernel(static_cast<std::size_t>(reach) + 1);
  for (std::int64_t d = 0; d <= reach; ++d)
    kernel[static_cast<std::size_t>(d)] = std::exp(-0.5L * static_cast<long double>(d * d) / (h * h));
  const auto nb = static_cast<std::int64_t>(bins.size());
  std::vector<long double> smooth(bins.size(), 0.0L);
  for (std::int64_t i = 0; i < nb; ++i) {
    if (bins[static_cast<std::size_t>(i)] == 0.0L) continue;
    for (std::int64_t j = std::max<std::int64_t>(0, i - reach); j <= std::min(nb - 1, i + reach); ++j)
      smooth[static_cast<std::size_t>(j)] +=
          bins[static_cast<std::size_t>(i)] * kernel[static_cast<std::size_t>(std::abs(i - j))];
  }
  // Its local maxima, the highest first.
  std::vector<std::int64_t> maxima;
  for (std::int64_t i = 0; i < nb; ++i) {
    const long double s0 = smooth[static_cast<std::size_t>(i)];
    if (s0 > 0.0L && (i == 0 || smooth[static_cast<std::size_t>(i - 1)] < s0) &&
        (i + 1 == nb || smooth[static_cast<std::size_t>(i + 1)] <= s0))
      maxima.push_back(i);
  }
  PhaseWeights p;
  if (maxima.size() < 2) return p;
  std::sort(maxima.begin(), maxima.end(), [&](std::int64_t a, std::int64_t b) {
    return smooth[static_cast<std::size_t>(a)] > smooth[static_cast<std::size_t>(b)];
  });
  const std::int64_t lo = std::min(maxima[0], maxima[1]), hi = std::max(maxima[0], maxima[1]);
  std::int64_t least = lo;
  for (std::int64_t k = lo; k <= hi; ++k)
    if (smooth[static_cast<std::size_t>(k)] < smooth[static_cast<std::size_t>(least)]) least = k;
  // The phases split at the lower edge of the least bin, a half-integer
  // below it so that no configuration lies on the division: ordered when
  // N >= least * width.
  auto centre = [&](std::int64_t k) { return (static_cast<double>(k) + 0.5) * static_cast<double>(width); };
  const double n_div = static_cast<double>(least * width) - 0.5, n_dis = centre(lo), n_ord = centre(hi);
  const double e = static_cast<double>(edges);
  long double ordered = 0.0L;
  for (std::int64_t k = least; k < nb; ++k) ordered += bins[static_cast<std::size_t>(k)];
  p.two_peaks = true;
  p.dividing_energy = -n_div / e;
  p.ordered_peak_energy = -n_ord / e;
  p.disordered_peak_energy = -n_dis / e;
  p.band_ordered = -(n_div + 0.5 * (n_ord - n_div)) / e;
  p.band_disordered = -(n_div - 0.5 * (n_div - n_dis)) / e;
  p.ordered_weight = static_cast<double>(ordered / total);
  p.disordered_weight = static_cast<double>((total - ordered) / total);
  return p;
}

}  // namespace cgpotts
