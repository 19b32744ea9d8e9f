// The autocovariance function of a series, Gamma(t) = 1/(N-t) sum_i
// (x_i - xbar)(x_{i+t} - xbar), for all lags at once by FFT.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cgpotts {

// Gamma(0..max_lag) about the series' mean (max_lag below the length N).
// The series is zero-padded to at least N + max_lag points, so that no lag
// up to max_lag wraps around. O(N log N); one in-place buffer of about
// 8 (N + max_lag) bytes per length, kept for the next series.
std::vector<double> autocovariance(std::span<const double> x, double mean, std::int64_t max_lag);

// The smallest 2^a 3^b 5^c 7^d >= count (at least 2).
std::int64_t smooth_length(std::int64_t count);
// The longest FFT the lags of n samples may need: smooth_length(2n).
std::int64_t fft_length(std::int64_t n);

}  // namespace cgpotts
