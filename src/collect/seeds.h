// Combining the runs of one parameter set over their seeds: the weighted
// mean and its error, and whether the seeds agree within their errors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/quantities.h"
#include "collect/run_record.h"

namespace cgpotts::collect {

inline constexpr double kFlagBelow = 0.01;  // p-values below this flag a quantity

struct SeedValue {
  Measured m;
  std::int32_t seed = 0;
};

struct Combined {
  int seeds = 0;                            // values combined
  std::optional<double> mean, error;        // weighted by 1/error^2
  std::optional<double> chi2_dof, p_value;  // with two or more seeds
  std::optional<double> z_spread;           // standard deviation of the per-seed z-scores
  std::optional<double> max_abs_z;          // the largest |z| and its seed
  std::int32_t worst_seed = 0;
  bool flagged = false;  // p_value below kFlagBelow
};

// Values with zero error count only when every error is zero and all values
// are equal (a quantity that is the same in every run).
Combined combine(const std::vector<SeedValue>& values);

// The seeds of a set compared as chains, for one series.
struct SeedsCompared {
  std::optional<double> rhat;        // rank-normalised split R-hat, or the classic one from the summaries
  std::string from;                  // "series" (the runs' series files) or "summaries" (means and variances)
  std::optional<double> ess_pooled;  // the sum of the seeds' N / (2 tau_int)
  bool flagged = false;              // rhat above kRhatFlagAbove
};

// A parameter set: the complete runs that differ only in Seed.
struct ParameterSet {
  RunParams params;  // of the first run; Seed means nothing here
  std::vector<const RunRecord*> runs;
  std::array<Combined, kQuantities> q{};
  std::array<SeedsCompared, kSeries + 1> seeds{};  // series 1..4; by compare_seeds
};

// R-hat and the pooled effective sample size of every series of every set
// with two seeds or more: from the runs' series files where every run of
// the set has one that can be read (notes say why one could not), else
// from the moments in their summaries.
void compare_seeds(std::vector<ParameterSet>* sets, std::vector<std::string>* notes);

// The parameter sets of the complete runs, ordered by q, L, then the rest.
std::vector<ParameterSet> parameter_sets(const std::vector<RunRecord>& runs);

}  // namespace cgpotts::collect
