// The law of a vertex's component in G(m, p): the component is a set of k
// vertices holding vertex 1 (C(m-1, k-1) choices), connected inside, with no
// edge to the other m - k vertices. So
//   P_m(k) = C(m-1, k-1) (1-p)^(k (m-k)) P(G(k, p) connected).
// The connection probability is far too small for 1 - P(disconnected) at the
// sizes needed here, so it comes from a sum of positive terms: with edge
// weight x = p / (1-p), the weight c_k of the connected graphs on k vertices
// (P = (1-p)^(k(k-1)/2) c_k) satisfies c_k = B_(k-1), where B_n sums over the
// ways n vertices split into parts, each part connected and joined to one
// extra vertex by at least one edge ((1+x)^s - 1 for a part of s vertices):
//   B_n = sum_s C(n-1, s-1) c_s ((1+x)^s - 1) B_(n-s),   B_0 = 1.
// Everything is kept as logarithms and summed by log-sum-exp.
#include "exact/random_graph.h"

#include <algorithm>
#include <cmath>

namespace cgpotts {

RandomGraphSizes::RandomGraphSizes(std::int64_t max_m, double p) : max_m_(std::max<std::int64_t>(max_m, 1)) {
  log_q_ = std::log1p(-static_cast<long double>(p));
  const std::int64_t n_max = max_m_;
  log_fact_.assign(static_cast<std::size_t>(n_max + 1), 0.0L);
  // Each log n! on its own: a running sum's rounding would pile up along n.
  for (std::int64_t n = 2; n <= n_max; ++n) log_fact_[n] = std::lgamma(static_cast<long double>(n) + 1);

  // log((1+x)^s - 1) = log(expm1(-s log(1-p))).
  std::vector<long double> log_a(static_cast<std::size_t>(n_max + 1), 0.0L);
  for (std::int64_t s = 1; s <= n_max; ++s) log_a[s] = std::log(std::expm1(-static_cast<long double>(s) * log_q_));

  // log beta_n = log(B_n / n!); B_n = (n-1)! sum_s beta_(s-1) beta_(n-s) ((1+x)^s - 1).
  std::vector<long double> log_beta(static_cast<std::size_t>(n_max), 0.0L);
  std::vector<long double> terms(static_cast<std::size_t>(n_max + 1));
  for (std::int64_t n = 1; n < n_max; ++n) {
    long double top = -INFINITY;
    for (std::int64_t s = 1; s <= n; ++s) {
      terms[s] = log_beta[s - 1] + log_beta[n - s] + log_a[s];
      top = std::max(top, terms[s]);
    }
    double sum = 0.0;
    for (std::int64_t s = 1; s <= n; ++s) sum += std::exp(static_cast<double>(terms[s] - top));
    log_beta[n] = log_fact_[n - 1] + top + std::log(static_cast<long double>(sum)) - log_fact_[n];
  }
  log_conn_.assign(static_cast<std::size_t>(n_max + 1), 0.0L);
  for (std::int64_t k = 1; k <= n_max; ++k) {
    const long double pairs = static_cast<long double>(k) * static_cast<long double>(k - 1) / 2.0L;
    log_conn_[k] = log_beta[k - 1] + log_fact_[k - 1] + pairs * log_q_;
  }
}

long double RandomGraphSizes::log_size_prob(std::int64_t m, std::int64_t k) const {
  const long double choose = log_fact_[m - 1] - log_fact_[k - 1] - log_fact_[m - k];
  return choose + static_cast<long double>(k) * static_cast<long double>(m - k) * log_q_ + log_conn_[k];
}

namespace {

// Terms below this (as a log probability) are left out: the largest factor
// they are multiplied by (size^8 <= 2^112 for the sizes done here) leaves
// them far below the rounding of the sums.
constexpr long double kNegligible = -250.0L;

}  // namespace

// A component of k vertices holding vertex 1 leaves G(m - k, p) on the rest,
// independent of it: S = k^j + S', with S' the sum of G(m - k, p).
ClusterMoments cluster_moments(const RandomGraphSizes& g) {
  const std::int64_t n = g.max_m();
  ClusterMoments c;
  const std::size_t sz = static_cast<std::size_t>(n + 1);
  std::vector<long double> s2_sq(sz, 0.0L), s4_sq(sz, 0.0L);
  c.s2_mean.assign(sz, 0.0L);
  c.s4_mean.assign(sz, 0.0L);
  for (std::int64_t m = 1; m <= n; ++m) {
    long double e2 = 0, e2sq = 0, e4 = 0, e4sq = 0;
    for (std::int64_t k = 1; k <= m; ++k) {
      const long double lp = g.log_size_prob(m, k);
      if (lp < kNegligible) continue;
      const long double pk = std::exp(static_cast<double>(lp));
      const long double k2 = static_cast<long double>(k) * k, k4 = k2 * k2;
      const std::int64_t r = m - k;
      e2 += pk * (k2 + c.s2_mean[r]);
      e2sq += pk * (k4 + 2.0L * k2 * c.s2_mean[r] + s2_sq[r]);
      e4 += pk * (k4 + c.s4_mean[r]);
      e4sq += pk * (k4 * k4 + 2.0L * k4 * c.s4_mean[r] + s4_sq[r]);
    }
    c.s2_mean[m] = e2;
    s2_sq[m] = e2sq;
    c.s4_mean[m] = e4;
    s4_sq[m] = e4sq;
  }
  c.s2_var.assign(sz, 0.0L);
  c.s4_var.assign(sz, 0.0L);
  for (std::size_t m = 0; m < sz; ++m) {
    c.s2_var[m] = std::max(0.0L, s2_sq[m] - c.s2_mean[m] * c.s2_mean[m]);
    c.s4_var[m] = std::max(0.0L, s4_sq[m] - c.s4_mean[m] * c.s4_mean[m]);
  }
  return c;
}

// F_m(z) = sum_k P_m(k) (1 + z^k)/2 F_(m-k)(z): vertex 1's component, with
// its sign, and the independent rest. Terms of probability below 1e-30 are
// left out (every entry of a law is at most 1).
std::vector<std::vector<double>> signed_cluster_laws(const RandomGraphSizes& g) {
  const std::int64_t n = g.max_m();
  std::vector<std::vector<double>> law(static_cast<std::size_t>(n + 1));
  law[0] = {1.0};
  const long double cut = std::log(1e-30L);
  for (std::int64_t m = 1; m <= n; ++m) {
    std::vector<double>& f = law[m];
    f.assign(static_cast<std::size_t>(m + 1), 0.0);
    for (std::int64_t k = 1; k <= m; ++k) {
      const long double lp = g.log_size_prob(m, k);
      if (lp < cut) continue;
      const double half = 0.5 * std::exp(static_cast<double>(lp));
      const std::vector<double>& rest = law[m - k];
      // The law is symmetric (j and m - j: every sign flipped), so only
      // j <= m/2 is summed: from the component's - sign (rest[j]) and its
      // + sign (rest[j - k]).
      const std::int64_t h = m / 2;
      for (std::int64_t j = 0, end = std::min(h, m - k); j <= end; ++j) f[j] += half * rest[j];
      for (std::int64_t j = k; j <= h; ++j) f[j] += half * rest[j - k];
    }
    for (std::int64_t j = m / 2 + 1; j <= m; ++j) f[j] = f[m - j];
  }
  return law;
}

}  // namespace cgpotts
