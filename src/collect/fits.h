// Finite-size-scaling fits over the parameter sets of a campaign, by
// weighted least squares (GSL), in groups: the parameter sets that differ
// only in L. At q <= 2 (the critical point): tau_int = A V^z for each
// series, straight in log-log, and the Binder ratio B(V) = B_inf + a V^(-1/2).
// At q > 2 the coupling is a first-order point, where the chain tunnels
// between the ordered and the disordered phase and power laws do not
// describe it: ln tau_int (and ln of the tunnelling time, where the runs
// give it) against V. For every series also the effective exponent between
// successive sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/seeds.h"

namespace cgpotts::collect {

struct LineFit {
  int points = 0;
  double intercept = 0, slope = 0;
  double var_intercept = 0, var_slope = 0, covariance = 0;  // from the given errors alone
  double chisq = 0;
  std::optional<double> chi2_dof, p_value;  // with more points than parameters
};

// y = intercept + slope x with weights 1/sigma^2. False with fewer than two
// distinct x or a sigma that is not positive.
bool fit_line(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& sigma,
              LineFit* out);

// The parameter sets that differ only in L: one fit group. Its label names
// q and every parameter that takes more than one value in the campaign.
struct FitGroup {
  RunParams params;                       // of its first set; L, V and Seed mean nothing here
  std::string label;                      // "q = 2", "q = 3, nw = 2", ...
  std::vector<const ParameterSet*> sets;  // in order of L
};
std::vector<FitGroup> fit_groups(const std::vector<ParameterSet>& sets);

// True at q > 2: the critical coupling of the complete graph is a
// first-order transition there.
bool first_order(double q);
// The report's and fits.csv's statement of it.
extern const char* const kFirstOrderCaveat;

struct FitResult {
  double q = 0;
  RunParams params;       // the group's parameters (L, V and Seed mean nothing)
  std::string group;      // its label
  std::string quantity;   // energy_tau_int ..., binder_ratio, tunnelling_sweeps
  std::string model;      // "tau_int = A V^z", "B = B_inf + a V^(-1/2)", "ln tau_int = c + s V", ...
  std::string parameter;  // "z", "B_inf", "s", "z_eff"
  std::int64_t l_min = 0, l_max = 0;
  double value = 0, error = 0;
  std::optional<double> expected;    // the same fit to the exact values, or the exact limit
  std::optional<double> expected_z;  // (value - expected) / error
  std::string caveat;                // empty, or why a form does not describe the data
  bool effective = false;            // an effective exponent between two successive sizes
  LineFit line;                      // power law: ln tau = intercept + z ln V; Binder: B = intercept + slope V^(-1/2);
                                     // first order: ln tau = intercept + slope V
};

// Fits of every series, the Binder ratio and the tunnelling time, for each
// group, over the parameter sets with L >= min_l; a fit needs two sizes or
// more. The effective exponents follow the fits of each group.
std::vector<FitResult> campaign_fits(const std::vector<ParameterSet>& sets, std::int32_t min_l);

// The effective exponent ln(y2/y1)/ln(V2/V1) of two positive values with
// errors, and its error (the two values independent).
struct EffectiveExponent {
  double value = 0, error = 0;
};
EffectiveExponent effective_exponent(double v1, double y1, double e1, double v2, double y2, double e2);

}  // namespace cgpotts::collect
