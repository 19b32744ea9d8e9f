// The rows of the results table by name: rows 1 to 12 are the observables of
// a sample (the entries of quan and the rows of obs, ave, dev and cor), rows
// 13 and 14 the two specific heats derived from them. The short names are
// the ones machine-readable outputs use.
#pragma once

namespace cgpotts {

enum Row : int {
  kEnergy = 1,              // minus the equal-spin pairs per edge
  kEnergySq = 2,            // its square
  kM2 = 3,                  // squared magnetisation, 1 for an all-equal configuration
  kM4 = 4,                  // its square
  kBondDensity = 5,         // bonds per vertex
  kBondDensitySq = 6,       // its square
  kClusterS2 = 7,           // sum over the clusters of (size/V)^2
  kClusterS4 = 8,           // sum over the clusters of (size/V)^4
  kEnergyBonds = 9,         // energy per edge from the bond count
  kEnergyBondsSq = 10,      // its square, the binomial spread of the bond count taken out
  kAltFraction = 11,        // a vertex fraction that is 0 in every run
  kAltFractionSq = 12,      // its square
  kSpecificHeatPairs = 13,  // V (<row 2> - <row 1>^2)
  kSpecificHeatBonds = 14,  // V (<row 10> - <row 9>^2)
};

inline constexpr int kRows = 14;
inline constexpr int kObservables = 12;

// row_names[r] for r = 1..14; row_names[0] is empty.
// clang-format off
inline constexpr const char* kRowNames[kRows + 1] = {
    "",           "energy",       "energy_sq",       "m2",           "m4",
    "bond_density", "bond_density_sq", "cluster_s2", "cluster_s4",   "energy_bonds",
    "energy_bonds_sq", "alt_fraction", "alt_fraction_sq", "specific_heat_pairs", "specific_heat_bonds"};
// clang-format on

// The analysed series (the columns of the sample series, 1..4) and the rows
// they come from.
inline constexpr int kSeries = 4;
inline constexpr int kSeriesRow[kSeries + 1] = {0, kEnergy, kM2, kBondDensity, kClusterS2};
inline constexpr const char* kSeriesNames[kSeries + 1] = {"", "energy", "m2", "bond_density", "cluster_s2"};

}  // namespace cgpotts
