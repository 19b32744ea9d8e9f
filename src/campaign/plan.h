// A campaign's plan: the seven run parameters, each one value or a list (the
// seed also a range), whose Cartesian product is the set of runs; how often
// each run saves its checkpoint; whether each run writes its series file
// and the factor S of its autocorrelation windows; and the batch settings
// of a SLURM array.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/params.h"

namespace cgpotts::campaign {

// The settings of the [slurm] table, each checked against a strict pattern
// (so that none can add anything to the batch script but its own line).
struct SlurmSettings {
  std::string partition, time, mem, account;  // empty: not given
  int cpus_per_task = 1;
  int signal_margin = 120;         // seconds before the time limit that USR1 is asked for
  std::vector<std::string> extra;  // further "#SBATCH" options, each "--name" or "--name=value"
};

// One run of the plan: its parameter line and its directory name.
struct PlannedRun {
  std::string name;  // L<L>_q<q>_Seed<Seed>, then _<Param><value> for each other varying parameter
  std::string line;  // "L q Ntoss Nsamp nw Seed NBlck"
};

struct Plan {
  // The values of each parameter in the order given (a range expanded).
  std::vector<std::int32_t> l, ntoss, nsamp, nw, seed, nblck;
  std::vector<double> q;
  std::optional<double> checkpoint_every;  // seconds
  bool series = false;                     // each run writes series.h5 (--series)
  std::optional<double> tau_s;             // each run's --tau-s
  SlurmSettings slurm;
};

// Parses the text of a plan file. On a bad plan returns false with one line
// in *err naming the file, the line and the key: "FILE:LINE: key 'K': WHY".
bool parse_plan(const std::string& text, const std::string& file, Plan* plan, std::string* err);

// The runs of the plan, in the order of the product (L, q, Ntoss, Nsamp, nw,
// NBlck outermost to innermost, Seed last).
std::vector<PlannedRun> planned_runs(const Plan& plan);

}  // namespace cgpotts::campaign
