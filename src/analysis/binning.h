// The binning estimate of tau_int: the series cut into bins of 1, 2, 4, ...
// samples; at bin size b the variance of the bin means gives
// tau_b = b var_b / (2 var_1) (1/2 for an uncorrelated series), which rises
// towards tau_int as b grows past the correlations. The estimate is the
// plateau: the first bin size from which on no larger bin size lies above
// it by more than the larger size's error; without one, the largest bin
// size unless it still lies above the size two doublings below by twice its
// error (then there is no plateau, only a lower bound).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cgpotts {

struct BinLevel {
  std::int64_t bin_size = 0, bins = 0;
  double tau = 0, error = 0;  // error = tau sqrt(2 / (bins - 1))
};

struct BinnedTau {
  std::optional<double> tau_int, error;  // nullopt without a plateau or for a constant series
  std::int64_t bin_size = 0;             // the plateau's bin size
  std::vector<BinLevel> levels;          // every bin size with at least min_bins bins
  // Without a plateau: the value at the largest bin size, a lower bound.
  std::optional<double> lower_bound;
  std::vector<std::string> warnings;
};

inline constexpr std::int64_t kMinBins = 32;

BinnedTau binned_tau(std::span<const double> x, std::int64_t min_bins = kMinBins);

}  // namespace cgpotts
