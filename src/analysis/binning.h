// The binning estimate of tau_int: at bin size b the variance of the means
// of b successive samples gives tau_b = b var_b / (2 var_1), 1/2 for an
// uncorrelated series, which rises towards tau_int as b grows:
//   tau_b = tau_int (1 - c/b), c = sum_t t rho(t) / tau_int,
// c = tau_int for a single exponential. The estimate reads tau_b at one bin
// size of at least kBinTaus times the series' own tau (found by iterating,
// starting from a guess such as the windowed tau_int), where the bias is
// about 1/kBinTaus, from the means of all N - b + 1 overlapping bins (their
// estimate's relative variance is 4b/(3N), two thirds of that of N/b
// disjoint bins). A series too short for such bins is read at bins of N /
// kMinBins samples. The value is corrected to first order (tau_b / (1 -
// tau_b / b), c taken as tau), and the correction is added to the error in
// quadrature (it is uncertain by about itself where the tail is not one
// exponential). Below bins of 4 tau_b there is no estimate, only a lower
// bound. The largest bins (N / kMinBins samples) are read as well: the
// least biased where c is far above tau (a slow mode), if the noisiest.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/warning.h"

namespace cgpotts {

inline constexpr std::int64_t kMinBins = 32;
inline constexpr double kBinTaus = 100.0;

struct BinnedTau {
  std::optional<double> tau_int, error;  // nullopt for a constant series or bins below 4 tau
  std::int64_t bin_size = 0;             // the bin size read
  double raw = 0;                        // tau_b at that size, before the correction
  double statistical_error = 0;          // of raw: raw sqrt(4 b / (3 N))
  bool short_bins = false;               // bin_size below kBinTaus tau
  // Without an estimate: tau_b at the largest bins, a lower bound.
  std::optional<double> lower_bound;
  // tau_b at bins of N / kMinBins samples, corrected as above, and its
  // error; 0 where there is no estimate.
  double largest = 0, largest_error = 0;
  std::vector<Warning> warnings;
};

// tau_guess: where to start looking (at least 1/2); the result does not
// depend on it once bins of kBinTaus tau fit in the series.
BinnedTau binned_tau(std::span<const double> x, double tau_guess = 0.5);

// tau_b from the overlapping bins of b samples (b <= N/2); var1 the
// series' variance (divided by N - 1). For tests and studies.
double overlapping_bins_tau(std::span<const double> x, std::int64_t b);

}  // namespace cgpotts
