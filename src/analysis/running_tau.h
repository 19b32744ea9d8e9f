// The running sum that the autocorrelation files list, at one lag, by FFT:
// -1/2 + sum_{t=0}^{lag} (P(t)/(N-t) - xbar^2) / (S2/N - xbar^2), with
// P(t) = sum_k x_k x_{k+t} and S2 = sum_k x_k^2. The variance is formed as
// the files form it; the numerators come from the deviations from the mean,
//   P(t)/(N-t) - xbar^2 = (C(t) + xbar (A(t) + B(t))) / (N-t),
// C(t) = sum_k d_k d_{k+t}, A(t) and B(t) the sums of the first and the last
// N-t deviations d_k = x_k - xbar, which keeps the rounding of the FFT far
// below that of the files' own sums: the result equals the files' value to
// about their rounding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace cgpotts {

// nullopt when the files' value is not a number: a lag not below N, or a
// series without spread.
std::optional<double> running_tau(std::span<const double> x, std::int64_t lag);

}  // namespace cgpotts
