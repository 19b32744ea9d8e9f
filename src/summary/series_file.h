// The raw series and block means of a run in an HDF5 file, for users who
// compute their own derived quantities.
//
// Layout (every dataset 64-bit IEEE floats, attribute "row" the row of the
// table it belongs to):
//   /series/energy, /series/m2, /series/bond_density, /series/cluster_s2,
//   /series/alt_fraction   the five recorded observables, every sample in
//                          order (N = Nsamp*NBlck values; alt_fraction is 0
//                          in every sample)
//   /block_means/<name>    for the twelve observables (energy, energy_sq,
//                          m2, ..., alt_fraction_sq): the mean of each of the
//                          NBlck blocks, in order, before any merging
// Attributes of the root group: format ("cgpotts-series"), version (1),
// L, q, Ntoss, Nsamp, nw, Seed, NBlck, V, pb, fpb, samples (N) and
// tau_convention.
#pragma once

#include <string>
#include <vector>

#include "summary/run_summary.h"

namespace cgpotts {

inline constexpr const char* kSeriesFormat = "cgpotts-series";
inline constexpr int kSeriesVersion = 1;

// Writes the file atomically (a temporary file beside it, renamed over it).
// On failure false with one line naming the file in *err. The HDF5 writer
// is a module (series_module.h) opened at the first call.
bool write_series_file(const FinishedRun& run, const std::string& path, std::string* err);

// One dataset of a series file ("/series/energy", "/block_means/m2") read
// back through the same module: false with one line naming the file in *err.
bool read_series_dataset(const std::string& path, const std::string& dataset, std::vector<double>* out,
                         std::string* err);

// Whether the HDF5 writer module can be opened, so that a run that is to
// write a series file can refuse to start without it: false with one line
// naming the module in *err.
bool series_writer_loads(std::string* err);

}  // namespace cgpotts
