// What collect knows about one run: where it is, how far it got, its
// parameters and, for a complete run, its means, errors and
// autocorrelation times.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "input/params.h"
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

// The parameters of a run, with the derived values collect uses. L, q, nw
// and Seed are always known; a folder with only a results file gives
// Nsamp*NBlck but not Ntoss, Nsamp and NBlck.
struct RunParams : KnownParams {
  std::int64_t v = 0;
  std::int64_t totsamp = 0;
  double pb = 0;
};

// The seven values as one key (see param_key), with the number of samples:
// equal for the same run. Its parameter set is the key without the seed;
// the same run found twice has the key with the seed's random stream.
using RunKey = std::pair<ParamKey, std::int64_t>;
inline RunKey run_key(const RunParams& p) { return {param_key(p), p.totsamp}; }

// The order runs and parameter sets are listed in: by q, L, Ntoss, Nsamp,
// nw, NBlck and the number of samples (an unknown value first), then Seed.
inline auto listing_order(const RunParams& p) {
  return std::make_tuple(p.q.value_or(-1), p.l.value_or(-1), p.ntoss.value_or(-1), p.nsamp.value_or(-1),
                         p.nw.value_or(-1), p.nblck.value_or(-1), p.totsamp, p.seed.value_or(-1));
}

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
  // A hand-made folder's summary run pooled with the runs its folder's
  // results files alone tell of (Ntoss, Nsamp and NBlck unknown) that
  // have its L, q, nw and number of samples: its set is theirs.
  bool pooled_by_results_file = false;
  std::string results_file;  // the results file's name within dir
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

// The parameters a run is pooled by (into a parameter set, and against
// the same stream found twice): its own, but for a run pooled by its
// results file's fields, whose Ntoss, Nsamp and NBlck are left unknown.
inline RunParams pooling_params(const RunRecord& r) {
  RunParams p = *r.params;
  if (r.pooled_by_results_file) {
    p.ntoss.reset();
    p.nsamp.reset();
    p.nblck.reset();
  }
  return p;
}

}  // namespace cgpotts::collect
