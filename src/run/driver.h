// The run driver: the phases of a run in their fixed order (parameters,
// set-up, thermalisation, production, analysis and output).
#pragma once

#include <cstdint>
#include <string>

#include "run/param_line.h"
#include "run/run_state.h"
#include "run/timer.h"

namespace cgpotts {

// Exit statuses.
inline constexpr int kExitOk = 0;          // a complete run, or refused parameters
inline constexpr int kExitInput = 2;       // unreadable input or command line
inline constexpr int kExitOutput = 3;      // a file or standard output could not be written

// Called after every sweep; a true result stops the run between two sweeps
// (the state then describes exactly where it stands).
class SweepObserver {
 public:
  virtual ~SweepObserver() = default;
  virtual bool after_sweep(const RunState& rs) = 0;
};

// Set-up of an accepted run: the checks and banner, memory sized to the run,
// the Potts vectors, the reset and the set-up line. Returns false when the
// parameters are refused (the refusal line has been written then).
bool initialize(RunState& rs, Clock& clock);

// Runs the sweeps from where rs.pos stands. Returns false when the observer
// stopped the run before the sweeps were complete.
bool run_sweeps(RunState& rs, Clock& clock, SweepObserver* observer);

// The analysis and every output of the run. Returns an exit status; on a
// failure *err holds the reason.
int analyse_and_write(RunState& rs, std::string* err);

// A whole run from the parameter line on: what the program does without
// command-line options. Returns the exit status.
int run_program(RunState& rs, const ByteSource& input, Clock& clock);

}  // namespace cgpotts
