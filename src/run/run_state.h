// The whole state of one run, owned by the driver and passed by reference,
// so that each piece (and each test) can work on a fresh one.
#pragma once

#include <cstdint>

#include "corr/autocorr.h"
#include "meas/stats.h"
#include "rng/rng.h"
#include "input/params.h"
#include "run/timer.h"
#include "sweep/sweep.h"

namespace cgpotts {

// Where the run stands: the loop positions between two sweeps.
struct Progress {
  enum Phase : std::int32_t { kThermalisation = 0, kProduction = 1, kAnalysis = 2 };
  std::int32_t phase = kThermalisation;
  std::int64_t toss_done = 0;  // thermalisation sweeps done
  std::int32_t block = 1;      // current block, 1..nblck
  std::int32_t sample = 0;     // samples done in the current block
  std::int32_t sweep = 0;      // sweeps done towards the next sample
};

struct RunState {
  Params par;
  Timer timer;
  // Seconds of the set-up (t_init), the thermalisation (t_toss), the
  // production sweeps (t_simu) and the measurements (t_meas).
  double t_init = 0.0, t_toss = 0.0, t_simu = 0.0, t_meas = 0.0;
  Rng rng{};
  SweepState sw;
  Stats stats;
  Series series;
  Progress pos;
  // Threads the run may use at most (the sweeps' helper and the analysis);
  // 0: as many as the process may run on.
  int threads = 0;
  // A write to standard output has failed in this run or in an earlier
  // piece of it (the run goes on; its exit status reports the failure).
  bool stdout_failed = false;
  // Nothing goes to standard output (a run made in-process by another
  // command, such as the validation). Not part of a checkpoint.
  bool quiet = false;
};

// The threads a run with this setting may use: the setting, or when it is 0
// the processors this process may run on (at least 1).
int usable_threads(int setting);

}  // namespace cgpotts
