// Test series with exact autocorrelation times: unit-variance AR(1)
// processes started in equilibrium, and sums of them.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace cgpotts::testing {

// x_t = phi x_{t-1} + sqrt(1 - phi^2) eta_t, x_0 ~ N(0, 1): rho(t) = phi^t,
// tau_int = (1 + phi) / (2 (1 - phi)), tau_exp = -1 / ln(phi).
inline std::vector<double> ar1(std::int64_t n, double phi, std::mt19937_64& gen) {
  std::normal_distribution<double> eta(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(n));
  const double c = std::sqrt(1.0 - phi * phi);
  double y = eta(gen);
  for (auto& v : x) {
    v = y;
    y = phi * y + c * eta(gen);
  }
  return x;
}

inline double ar1_tau(double phi) { return (1.0 + phi) / (2.0 * (1.0 - phi)); }

// The AR(1) coefficient with a given tau_int.
inline double ar1_phi(double tau) { return (2.0 * tau - 1.0) / (2.0 * tau + 1.0); }

// sqrt(w) a + sqrt(1 - w) b for independent unit-variance AR(1) series a
// (coefficient phi_slow) and b (phi_fast): unit variance, rho(t) =
// w phi_slow^t + (1 - w) phi_fast^t, tau_int = w tau_slow + (1 - w) tau_fast.
inline std::vector<double> two_modes(std::int64_t n, double w, double phi_slow, double phi_fast, std::mt19937_64& gen) {
  std::vector<double> a = ar1(n, phi_slow, gen), b = ar1(n, phi_fast, gen);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::sqrt(w) * a[i] + std::sqrt(1.0 - w) * b[i];
  return a;
}

// Mean and standard deviation of a list.
struct Spread {
  double mean = 0, sd = 0;
};
inline Spread spread_of(const std::vector<double>& v) {
  Spread s;
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  for (double x : v) s.sd += (x - s.mean) * (x - s.mean);
  s.sd = std::sqrt(s.sd / static_cast<double>(v.size() - 1));
  return s;
}

}  // namespace cgpotts::testing
