// The autocovariance function of a series, Gamma(t) = 1/(N-t) sum_i
// (x_i - xbar)(x_{i+t} - xbar), for all lags at once by FFT.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cgpotts {

// Gamma(0..max_lag) about the series' mean (max_lag below the length N).
// The series is zero-padded to at least 2N points, so that no lag wraps
// around. O(N log N).
std::vector<double> autocovariance(std::span<const double> x, double mean, std::int64_t max_lag);

// The FFT length used for n samples: the smallest 2^a 3^b 5^c 7^d >= 2n.
std::int64_t fft_length(std::int64_t n);

}  // namespace cgpotts
