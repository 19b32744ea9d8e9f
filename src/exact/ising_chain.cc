#include "exact/ising_chain.h"

#include <algorithm>
#include <cmath>

namespace cgpotts {

IsingChain::IsingChain(std::int64_t v, double pb) : v_(v), pb_(pb), sizes_(v, pb), laws_(signed_cluster_laws(sizes_)) {}

std::vector<double> IsingChain::row(std::int64_t n) const {
  const std::vector<double>& a = laws_[n];
  const std::vector<double>& b = laws_[v_ - n];
  std::vector<double> out(static_cast<std::size_t>(v_ + 1), 0.0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] < 1e-300) continue;
    for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  }
  return out;
}

Matrix IsingChain::folded_kernel() const {
  const std::int64_t h = v_ / 2;
  Matrix k(static_cast<std::size_t>(h + 1), std::vector<double>(static_cast<std::size_t>(h + 1), 0.0));
  for (std::int64_t n = 0; n <= h; ++n) {
    const std::vector<double> r = row(n);
    // States m and V - m share a column: with V = 4, m = 0..4 go to columns 0, 1, 2, 1, 0.
    for (std::int64_t m = 0; m <= v_; ++m) k[n][std::min(m, v_ - m)] += r[m];
  }
  return k;
}

std::vector<double> IsingChain::folded_stationary() const {
  // P(n) proportional to C(V, n) (1 - pb)^(-N), N the pairs of equal spins.
  const std::int64_t h = v_ / 2;
  const long double lq = std::log1p(-static_cast<long double>(pb_));
  std::vector<long double> lw(static_cast<std::size_t>(h + 1));
  long double top = -INFINITY;
  for (std::int64_t u = 0; u <= h; ++u) {
    const long double pairs = static_cast<long double>(u * (u - 1) / 2 + (v_ - u) * (v_ - u - 1) / 2);
    lw[u] = sizes_.log_factorial(v_) - sizes_.log_factorial(u) - sizes_.log_factorial(v_ - u) - pairs * lq;
    // u stands for both n = u and n = V - u, so its weight doubles, except in the middle where the
    // two coincide.
    if (2 * u != v_) lw[u] += std::log(2.0L);
    top = std::max(top, lw[u]);
  }
  std::vector<double> pi(static_cast<std::size_t>(h + 1));
  long double total = 0;
  // Subtracting top makes the largest term 1, so no exponential overflows and total is at least 1.
  for (std::int64_t u = 0; u <= h; ++u) total += std::exp(lw[u] - top);
  for (std::int64_t u = 0; u <= h; ++u) pi[u] = static_cast<double>(std::exp(lw[u] - top) / total);
  return pi;
}

void centred_step(const Matrix& k, const std::vector<double>& pi, std::vector<double>* g, std::vector<double>* next) {
  const std::size_t n = pi.size();
  for (std::size_t i = 0; i < n; ++i) {
    long double acc = 0;
    const std::vector<double>& ki = k[i];
    for (std::size_t j = 0; j < n; ++j) acc += ki[j] * (*g)[j];
    (*next)[i] = static_cast<double>(acc);
  }
  g->swap(*next);
  long double drift = 0;
  for (std::size_t i = 0; i < n; ++i) drift += pi[i] * (*g)[i];
  for (std::size_t i = 0; i < n; ++i) (*g)[i] = static_cast<double>((*g)[i] - drift);
}

double integrated_time(const Matrix& k, const std::vector<double>& pi, const std::vector<double>& f,
                       std::int32_t stride) {
  const std::size_t n = pi.size();
  long double mean = 0;
  for (std::size_t i = 0; i < n; ++i) mean += pi[i] * f[i];
  std::vector<double> g0(n), g(n), next(n);
  long double var = 0;
  for (std::size_t i = 0; i < n; ++i) {
    g0[i] = static_cast<double>(f[i] - mean);
    var += pi[i] * g0[i] * g0[i];
  }
  if (!(var > 0)) return 0.5;
  g = g0;
  long double sum = 0;
  // rho(t) = <g0, K^t g0>_pi / var; the sweep's kernel has no negative
  // eigenvalues, so rho falls off steadily and the sum stops once it is
  // below the rounding.
  for (std::int64_t t = 1; t <= 10000000; ++t) {
    for (std::int32_t s = 0; s < stride; ++s) centred_step(k, pi, &g, &next);
    long double c = 0;
    for (std::size_t i = 0; i < n; ++i) c += pi[i] * g0[i] * g[i];
    const long double rho = c / var;
    sum += rho;
    if (std::fabs(rho) < 1e-15L) break;
  }
  return static_cast<double>(0.5L + sum);
}

}  // namespace cgpotts
