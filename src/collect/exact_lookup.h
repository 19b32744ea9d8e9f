// The exact values collect compares with, by (L, q): the means of the rows
// that have one, the Binder ratio and, for q = 2, the integrated
// autocorrelation times of the energy and m2 series.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "meas/observable_rows.h"

namespace cgpotts::collect {

struct ExactColumns {
  std::array<std::optional<double>, kRows + 1> mean{};     // rows 1..14
  std::optional<double> binder;
  std::array<std::optional<double>, kSeries + 1> tau_int{};  // series 1..4
};

// Nothing when q is not a whole number of states or (L, q) is beyond what
// is computed exactly. Results are kept, so asking again is cheap.
std::optional<ExactColumns> exact_columns(std::int32_t l, double q);

// The Binder ratio's limit V -> infinity where it is known exactly (q = 2:
// Gamma(1/4)^4 / (8 pi^2)).
std::optional<double> binder_limit(double q);

}  // namespace cgpotts::collect
