// What collect knows about one run: where it is, how far it got, its
// parameters and, for a complete run, its means, errors and
// autocorrelation times.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "meas/observable_rows.h"

namespace cgpotts::collect {

enum class RunStatus {
  kComplete,    // values read from its summary or its results file
  kIncomplete,  // not finished yet (running, or stopped at a checkpoint): reported, not an error
  kMissing,     // planned or prepared but never started: reported, not an error
  kFailed,      // the program ended with a failure status: reported, not an error of collect
  kDuplicate,   // the same run (all parameters and the seed) as an earlier one: counted once
  kCorrupt,     // unreadable files: reported, and collect's exit status is non-zero
};
const char* status_name(RunStatus s);

// The parameters of a run. A folder with only a results file gives L, q,
// nw, Seed and Nsamp*NBlck; Ntoss, Nsamp and NBlck are then unknown.
struct RunParams {
  std::int32_t l = 0;
  double q = 0;
  std::optional<std::int32_t> ntoss, nsamp, nblck;
  std::int32_t nw = 0;
  std::int32_t seed = 0;
  std::int64_t v = 0;
  std::int64_t totsamp = 0;
  double pb = 0;
};

struct SeriesTau {
  std::optional<double> tau_int, tau_int_err;
  std::optional<std::int64_t> window;
  // The series' mean, the variance of one sample, its length and
  // N / (2 tau_int), from the summary.
  std::optional<double> mean, variance, effective_samples;
  std::optional<std::int64_t> samples;
};

struct RunRecord {
  std::string name;           // the run's folder relative to the collected folder
  std::filesystem::path dir;  // the folder itself
  RunStatus status = RunStatus::kCorrupt;
  std::string reason;  // why the run is not complete (one line)
  std::optional<RunParams> params;
  bool from_summary = false;  // values from summary.json (else from the results file)
  std::string results_file;   // the results file's name within dir
  // Rows 1..14 (index 0 unused).
  std::array<std::optional<double>, kRows + 1> mean{}, error{};
  // Series 1..4 (index 0 unused).
  std::array<SeriesTau, kSeries + 1> series{};
  std::array<std::string, kSeries + 1> autocorr_files{};  // names within dir; empty where unknown
  std::optional<double> binder, binder_err;
  // The mean time between tunnelling events in sweeps, at a first-order
  // point, where the summary gives it; its error from the number of events.
  std::optional<double> tunnel_sweeps, tunnel_sweeps_err;
  std::optional<std::int64_t> tunnel_events;
  std::string series_file;  // the run's series file (HDF5) within dir, where the summary names one
  // The summary's warnings, as short codes (in order, each once) and as text.
  std::vector<std::string> warning_codes, warnings;
};

}  // namespace cgpotts::collect
