// Deterministic test series for the autocorrelation tests and benchmark:
// a correlated one like a Monte Carlo observable, and one whose values span
// many magnitudes and both signs, so that any change in the order of an
// addition shows in the last bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace cgpotts::testing {

// Uniform in [0, 1) from a 64-bit linear congruential stream.
class Uniform {
 public:
  explicit Uniform(std::uint64_t seed) : s_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  double operator()() {
    s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s_ >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t s_;
};

// x(k) = offset + a * (x(k-1) - offset) + noise: autocorrelation a^t.
inline std::vector<double> correlated_series(std::int64_t n, double a, double offset, std::uint64_t seed) {
  Uniform u(seed);
  std::vector<double> x(static_cast<std::size_t>(n));
  double y = 0.0;
  for (std::int64_t k = 0; k < n; ++k) {
    y = a * y + (u() - 0.5);
    x[static_cast<std::size_t>(k)] = offset + y;
  }
  return x;
}

// Values of magnitude 1e-6 to 1e6 with random signs.
inline std::vector<double> wild_series(std::int64_t n, std::uint64_t seed) {
  Uniform u(seed);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (auto& v : x) {
    const double m = std::pow(10.0, 12.0 * u() - 6.0);
    v = u() < 0.5 ? -m : m;
  }
  return x;
}

}  // namespace cgpotts::testing
