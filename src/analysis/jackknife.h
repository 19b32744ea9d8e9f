// The bias-corrected jackknife over blocks: a derived quantity f of the
// means of several observables, computed from all blocks and with each
// block left out in turn.
//   value = n f(all) - (n - 1) mean_j f(without j)
//   error = sqrt((n - 1)/n sum_j (f(without j) - mean_j f(without j))^2)
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/warning.h"

namespace cgpotts {

struct JackknifeEstimate {
  std::optional<double> value, error;  // nullopt with fewer than 2 blocks or a value that is not finite
  Warning warning;                     // why, when nullopt
};

// blocks[j][k]: the mean of observable k in block j (all blocks equally
// long). f maps the means of the observables to the derived quantity.
JackknifeEstimate jackknife(const std::vector<std::vector<double>>& blocks,
                            const std::function<double(const std::vector<double>&)>& f);

}  // namespace cgpotts
