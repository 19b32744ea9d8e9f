#include "collect/rhat.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <gsl/gsl_cdf.h>

namespace cgpotts::collect {
namespace {

double mean_of(const std::vector<double>& x) {
  long double s = 0;
  for (double v : x) s += v;
  return static_cast<double>(s / static_cast<long double>(x.size()));
}

double variance_of(const std::vector<double>& x) {
  const double m = mean_of(x);
  long double s = 0;
  for (double v : x) s += (v - m) * (v - m);
  return static_cast<double>(s / static_cast<long double>(x.size() - 1));
}

std::vector<std::vector<double>> split(const std::vector<std::vector<double>>& chains, std::size_t n) {
  std::vector<std::vector<double>> out;
  const std::size_t half = n / 2;
  for (const auto& c : chains) {
    out.emplace_back(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(half));
    out.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(n - half), c.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

// Every value replaced by the normal quantile of its average rank among all.
std::vector<std::vector<double>> z_scale(const std::vector<std::vector<double>>& chains) {
  std::vector<std::pair<double, std::size_t>> all;
  for (std::size_t c = 0; c < chains.size(); ++c)
    for (std::size_t i = 0; i < chains[c].size(); ++i) all.push_back({chains[c][i], c * chains[0].size() + i});
  std::sort(all.begin(), all.end());
  const double s = static_cast<double>(all.size());
  std::vector<double> z(all.size());
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j].first == all[i].first) ++j;
    const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;  // ranks i+1 .. j averaged
    const double q = gsl_cdf_ugaussian_Pinv((rank - 0.375) / (s + 0.25));
    for (std::size_t k = i; k < j; ++k) z[all[k].second] = q;
    i = j;
  }
  std::vector<std::vector<double>> out = chains;
  for (std::size_t c = 0; c < chains.size(); ++c)
    for (std::size_t i = 0; i < chains[c].size(); ++i) out[c][i] = z[c * chains[0].size() + i];
  return out;
}

}  // namespace

std::optional<double> basic_rhat(const std::vector<std::vector<double>>& chains) {
  if (chains.size() < 2 || chains[0].size() < 2) return std::nullopt;
  std::vector<ChainMoments> m;
  for (const auto& c : chains) {
    if (c.size() != chains[0].size()) return std::nullopt;
    m.push_back({mean_of(c), variance_of(c), static_cast<double>(c.size())});
  }
  return basic_rhat(m);
}

std::optional<double> basic_rhat(const std::vector<ChainMoments>& chains) {
  if (chains.size() < 2) return std::nullopt;
  std::vector<double> means;
  double w = 0, n = 0;
  for (const ChainMoments& c : chains) {
    if (!std::isfinite(c.mean) || !std::isfinite(c.variance) || !(c.n >= 2)) return std::nullopt;
    means.push_back(c.mean);
    w += c.variance;
    n += c.n;
  }
  w /= static_cast<double>(chains.size());
  n /= static_cast<double>(chains.size());
  if (!(w > 0)) return std::nullopt;
  const double b_over_n = variance_of(means);
  return std::sqrt(((n - 1) / n * w + b_over_n) / w);
}

std::optional<double> rank_normalised_split_rhat(const std::vector<std::vector<double>>& chains) {
  if (chains.size() < 2) return std::nullopt;
  std::size_t n = chains[0].size();
  for (const auto& c : chains) n = std::min(n, c.size());
  if (n < 4) return std::nullopt;
  for (const auto& c : chains)
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(c[i])) return std::nullopt;
  const auto halves = split(chains, n);
  const auto bulk = basic_rhat(z_scale(halves));
  // Folded about the median of every value.
  std::vector<double> all;
  for (const auto& h : halves) all.insert(all.end(), h.begin(), h.end());
  std::sort(all.begin(), all.end());
  const std::size_t s = all.size();
  const double median = s % 2 ? all[s / 2] : (all[s / 2 - 1] + all[s / 2]) / 2;
  auto folded = halves;
  for (auto& h : folded)
    for (double& v : h) v = std::fabs(v - median);
  const auto tail = basic_rhat(z_scale(folded));
  if (!bulk && !tail) return std::nullopt;
  return std::max(bulk.value_or(0), tail.value_or(0));
}

}  // namespace cgpotts::collect
