// The run driver: the phases of a run in their fixed order (parameters,
// set-up, thermalisation, production, analysis and output).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "input/param_line.h"
#include "run/run_state.h"
#include "run/timer.h"

namespace cgpotts {

// Exit statuses.
inline constexpr int kExitOk = 0;          // a complete run, or refused parameters
inline constexpr int kExitInput = 2;       // unreadable input or command line
inline constexpr int kExitOutput = 3;      // a file or standard output could not be written
inline constexpr int kExitStopped = 75;    // saved to the checkpoint and stopped (signal or time limit)

// Called after every sweep; a true result stops the run between two sweeps
// (the state then describes exactly where it stands).
class SweepObserver {
 public:
  virtual ~SweepObserver() = default;
  virtual bool after_sweep(const RunState& rs) = 0;
  // The program is about to write a line to standard output or standard
  // error (so that a progress line on the terminal can step aside).
  virtual void before_output() {}
  // The sweeps are over and the analysis is running.
  virtual void analysis_running() {}
};

// Set-up of an accepted run: the checks and banner, memory sized to the run,
// the Potts vectors, the reset and the set-up line. Returns false when the
// parameters are refused (the refusal line has been written then).
bool initialize(RunState& rs, Clock& clock);

// Memory sized to the run and the Potts vectors, without any output (for a
// run continued from a checkpoint).
void allocate_run(RunState& rs);

// The parameter stage: the prompt, the parameter line, the derived values
// and names. Returns false when the run ends here, with its exit status in
// *status (the diagnostic has been written then).
bool read_parameters(RunState& rs, const ByteSource& input, int* status);

// From the clock start to the set-up line: the seed, initialize, the reset.
// Returns false when the parameters are refused.
bool set_up(RunState& rs, Clock& clock);

// Runs the sweeps from where rs.pos stands. Returns false when the observer
// stopped the run before the sweeps were complete.
bool run_sweeps(RunState& rs, Clock& clock, SweepObserver* observer);

// The analysis and every output of the run. Returns an exit status; on a
// failure *err holds the reason.
int analyse_and_write(RunState& rs, std::string* err);
int analyse_and_write(RunState& rs, std::string* err, SweepObserver* observer);

// Outputs written after the documented files, once these are complete
// (the run summary and series files): false with a one-line reason in *err
// on a failure.
using AfterFiles = std::function<bool(const RunState& rs, std::string* err)>;

// The analysis and output, then `after_files`, the check of standard
// output and the diagnostic of any failure. Returns the exit status of the run.
int finish_run(RunState& rs, SweepObserver* observer, const AfterFiles& after_files = {});

// A whole run from the parameter line on: what the program does without
// command-line options (the observer, when given, only watches). Returns the
// exit status.
int run_program(RunState& rs, const ByteSource& input, Clock& clock, SweepObserver* observer = nullptr);

}  // namespace cgpotts
