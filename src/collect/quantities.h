// The quantities that are combined over seeds and compared: the 14 table
// rows, the Binder ratio, the four series' integrated autocorrelation
// times and, at a first-order point, the mean time between tunnelling
// events, each with its error.
#pragma once

#include <optional>
#include <string>

#include "collect/exact_lookup.h"
#include "collect/run_record.h"

namespace cgpotts::collect {

inline constexpr int kQuantities = kRows + 1 + kSeries + 1;
inline constexpr int kBinderQuantity = kRows;                // index of binder_ratio; rows are 0..13, taus after it
inline constexpr int kTunnelQuantity = kRows + 1 + kSeries;  // tunnelling_sweeps, last
inline constexpr bool is_tau_quantity(int k) { return k > kBinderQuantity && k < kTunnelQuantity; }

struct Measured {
  double value = 0, error = 0;
};

std::string quantity_name(
    int k);  // energy ... specific_heat_bonds, binder_ratio, energy_tau_int ..., tunnelling_sweeps
// Present when both the value and its error are known and finite.
std::optional<Measured> quantity_of(const RunRecord& r, int k);
std::optional<double> exact_of(const ExactColumns& e, int k);

}  // namespace cgpotts::collect
