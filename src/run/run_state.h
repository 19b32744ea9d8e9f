// The whole state of one run, owned by the driver and passed by reference,
// so that each piece (and each test) can work on a fresh one.
#pragma once

#include <cstdint>
#include <string>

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

// The outputs of a run, in the order it writes them. A run with a
// checkpoint writes each exactly once, whatever stops it and wherever: the
// ledger below (kept in the checkpoint) says which are done and where the one
// in progress began.
enum OutputStep : std::int32_t {
  kStartLines = 0,      // standard output: the prompt, the banner and the set-up line
  kThermalisationLine,  // standard output: the thermalisation time
  kResultsFile,         // the addition to the results file
  kResultsTable,        // standard output: the table, the block means and the times
  kAutocorrFile1,       // the additions to the four autocorrelation files
  kAutocorrFile2,
  kAutocorrFile3,
  kAutocorrFile4,
  kSummaryStep,  // the run summary (rewritten whole, so doing it twice is harmless)
  kOutputSteps
};

// Where an output in progress begins: the file (device and inode) and the
// offset its first byte went to; offset -1 when that cannot be known (a pipe
// or a terminal).
struct OutputMark {
  std::uint64_t dev = 0, ino = 0;
  std::int64_t offset = -1;
};

struct OutputLedger {
  std::uint32_t done = 0;     // bit s: output step s is written (or, for standard output, was tried)
  std::int32_t pending = -1;  // the step being written when the checkpoint was saved; -1: none
  OutputMark mark;            // where the pending step began
  bool prompt_first = false;  // the prompt went out before the parameter line was read (a terminal)
  bool is_done(int step) const { return (done >> step) & 1u; }
  void set_done(int step) { done |= 1u << step; }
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
  OutputLedger out;
  // Threads the run may use at most (the sweeps' helper and the analysis);
  // 0: as many as the process may run on.
  int threads = 0;
  // A write to standard output has failed in this run or in an earlier
  // piece of it (the run goes on; its exit status reports the failure).
  bool stdout_failed = false;
  // Nothing goes to standard output (a run made in-process by another
  // command, such as the validation). Not part of a checkpoint.
  bool quiet = false;
  std::string stdout_error;  // its reason, when it failed in this piece (not saved)
};

// The threads a run with this setting may use: the setting, or when it is 0
// the processors this process may run on (at least 1).
int usable_threads(int setting);

}  // namespace cgpotts
