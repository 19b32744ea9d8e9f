// The machine-readable summary of a complete run (JSON): its parameters,
// the 14 rows of the table in full precision, the names of its files, the
// error analysis of the four analysed series (Gamma method with automatic
// windowing, binning, tau_exp, running sum at the files' last lag),
// jackknife errors of derived quantities over the run's blocks, and the
// warnings a user must read before trusting the numbers.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "corr/autocorr.h"
#include "input/params.h"
#include "meas/stats.h"

namespace cgpotts {

inline constexpr const char* kSummaryFormat = "cgpotts-summary";
inline constexpr int kSummaryVersion = 1;

// What the summary is made from, at the end of a run.
struct FinishedRun {
  const Params& par;              // as given: par.nblck is the run's NBlck
  const Stats& blocks;            // the block means of rows 1..12 of blocks 1..NBlck, before any merging
  const Stats& analysed;          // after the block analysis: ave, dev, cor and prt of rows 1..14
  std::int32_t final_blocks = 0;  // the blocks left after merging
  const Series& series;           // the sample series, columns 1..4
  double tau_s = 1.5;             // the factor S of the automatic window
  std::string series_file;        // the HDF5 file of the series written with it; empty: none
};

nlohmann::json run_summary_json(const FinishedRun& run);

// Writes the summary to `path` atomically (a temporary file beside it,
// renamed over it). On failure false with one line naming the file in *err.
bool write_run_summary(const FinishedRun& run, const std::string& path, std::string* err);

}  // namespace cgpotts
