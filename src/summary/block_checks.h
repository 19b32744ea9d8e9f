// The checks of the block errors: blocks long against the correlation
// time that governs them, degrees of freedom, and the lag-1 correlation of
// successive block means against its spread without correlation.
//
// Blocks of b samples of a series with tau_int: the variance of a block
// mean is (2 tau var / b)(1 - c/b), c = sum_t t rho(t) / tau_int, and
// neighbouring block means correlate by about c/(2b); the variance of the
// mean that independent blocks imply is so too small by the factor
// 1/(1 + c/b), both effects together. c = tau_int for one exponential and
// larger where a slow tail carries weight; taking c = 2 tau_int, the block
// error is too small by the factor 1/sqrt(1 + 2 tau/b). It is quoted
// scaled by sqrt(1 + 2 tau/b) where that exceeds 1 + kBlockDeficit, that is
// for blocks shorter than kMinBlockTaus tau_int.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace cgpotts {

inline constexpr double kBlockDeficit = 0.05;
// 2 / ((1 + kBlockDeficit)^2 - 1) = 19.5
inline constexpr double kMinBlockTaus = 2.0 / ((1.0 + kBlockDeficit) * (1.0 + kBlockDeficit) - 1.0);
// Below this many degrees of freedom (fewer than 20 blocks) an error is
// warned of, with the Student-t factor of its 68 % interval (1.027 at 19,
// 1.059 at 9, 1.837 at 1).
inline constexpr double kMinDegreesOfFreedom = 19.0;
// The block-correlation test: not run below this many blocks (the lag-1
// correlation of fewer means is too noisy to tell anything), and at this
// level for all rows tested together.
inline constexpr std::int32_t kMinBlocksToTest = 10;
inline constexpr double kBlockCorrelationLevel = 0.01;

// The factor by which a block error is too small: sqrt(1 + 2 tau / b).
double block_error_factor(double tau, double b);

// The Student-t factor of a +- interval of 68.27 % with dof degrees of
// freedom (1 as dof grows; nullopt below 1).
std::optional<double> student_t_68(double dof);

// The lag-1 correlation of successive values about their mean; nullopt
// with fewer than 2 values or no spread.
std::optional<double> lag1_correlation(const std::vector<double>& x);

// Its mean and spread for n independent values: -1/n and
// (n - 2) / (n sqrt(n - 1)).
double lag1_null_mean(std::int32_t n);
double lag1_null_spread(std::int32_t n);

// The one-sided threshold in null spreads for `tests` tests at the level
// kBlockCorrelationLevel together (Bonferroni).
double lag1_threshold(int tests);

}  // namespace cgpotts
