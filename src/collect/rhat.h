// The seeds of a parameter set compared as Markov chains: the
// rank-normalised split R-hat of Vehtari, Gelman, Simpson, Carpenter and
// Buerkner (2021), as R's posterior package computes it (rhat()), and the
// classic between/within ratio it is built on.
#pragma once

#include <optional>
#include <vector>

namespace cgpotts::collect {

// The classic potential scale reduction of m >= 2 chains of n >= 2 values
// each (the same n): W the mean of the chains' variances (n - 1 in the
// denominator), B/n the variance of their means (m - 1), and
// sqrt(((n - 1)/n W + B/n) / W). Nothing when W is 0 or the input is not
// of that form.
std::optional<double> basic_rhat(const std::vector<std::vector<double>>& chains);

// The same from each chain's mean, variance and length alone (no values):
// what a run's summary gives. n is the mean of the lengths.
struct ChainMoments {
  double mean = 0, variance = 0;
  double n = 0;
};
std::optional<double> basic_rhat(const std::vector<ChainMoments>& chains);

// Every chain split into its first and second half (the middle value of an
// odd length left out), every value replaced by the normal quantile of its
// rank among all (ties averaged; (r - 3/8)/(S + 1/4)), and the classic
// R-hat of that (the bulk); the same of the values folded about their
// median, |x - median| (the tails); the larger of the two. Chains may differ
// in length: each is cut to the shortest. Nothing with fewer than two
// chains or fewer than four values in the shortest.
std::optional<double> rank_normalised_split_rhat(const std::vector<std::vector<double>>& chains);

inline constexpr double kRhatFlagAbove = 1.01;  // the threshold of Vehtari et al.

}  // namespace cgpotts::collect
