// The run driver: the phases of a run in their fixed order (parameters,
// set-up, thermalisation, production, analysis and output).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/param_line.h"
#include "run/run_state.h"
#include "run/timer.h"

namespace cgpotts {

class OutputJournal;
class SweepHelper;

// Exit statuses.
inline constexpr int kExitOk = 0;        // a complete run (or one already complete)
inline constexpr int kExitRefused = 1;   // the parameters are refused (their message is on standard output)
inline constexpr int kExitInput = 2;     // unreadable input or command line, a refused checkpoint, or one
                                         // that cannot be used (in use by another run, no place to save it)
inline constexpr int kExitOutput = 3;    // a file or standard output could not be written
inline constexpr int kExitStopped = 75;  // saved to the checkpoint and stopped (signal or time limit)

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
  virtual void analysis_running(const Params& /*p*/) {}
};

// Set-up of an accepted run: the checks, memory sized to the run, the Potts
// vectors. Returns false with the refusal message in *refusal (without the
// leading blank) when the parameters are refused.
bool initialize(RunState& rs, std::string* refusal);

// Memory sized to the run and the Potts vectors, without any output (for a
// run continued from a checkpoint).
void allocate_run(RunState& rs);

// The parameter stage: the prompt (when `prompt`), the parameter line, the
// derived values and names. Returns false when the run ends here, with its
// exit status in *status (the diagnostic has been written then).
bool read_parameters(RunState& rs, const ByteSource& input, bool prompt, int* status);

// From the clock start to the set-up time: the seed, initialize, the reset.
// Writes nothing. Returns false with the refusal message in *refusal when
// the parameters are refused.
bool set_up(RunState& rs, Clock& clock, std::string* refusal);

// Runs the sweeps from where rs.pos stands. Returns false when the observer
// stopped the run before the sweeps were complete, or when the journal
// could not be saved before the thermalisation line (*err says why then).
// The sweeps' helper thread is the run's own (run/sweep_helper.h) unless
// one is given.
bool run_sweeps(RunState& rs, Clock& clock, SweepObserver* observer, OutputJournal* journal = nullptr,
                std::string* err = nullptr, SweepHelper* helper = nullptr);

// Writes to standard output; a failure is remembered in rs (the run goes on;
// its exit status reports it), with its reason. A continued run inherits it.
void write_run_stdout(RunState& rs, std::string_view text);
// "cannot write to standard output: REASON".
std::string stdout_failure(const RunState& rs);

// A whole run from the parameter line on: what the program does without
// command-line options (the observer, when given, only watches). Returns the
// exit status.
int run_program(RunState& rs, const ByteSource& input, Clock& clock, SweepObserver* observer = nullptr);

}  // namespace cgpotts
