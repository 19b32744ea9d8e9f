// A run with command-line options: the progress line, the checkpoint (saved
// periodically, on SIGINT, SIGTERM, SIGHUP or SIGUSR1, and at the time
// limit), the continuation of a run from its checkpoint, and the record a
// complete run leaves in its place.
#pragma once

#include <cstdint>
#include <string>

#include "run/driver.h"
#include "run/options.h"
#include "run/progress_line.h"
#include "run/run_outputs.h"

namespace cgpotts {

// Seconds of a monotonic clock that is cheap to read (coarse resolution, a
// few milliseconds, is enough for every use here).
double monotonic_seconds();

struct MonitorSettings {
  std::string checkpoint;              // empty: no checkpoint
  double checkpoint_every = 600;       // seconds between two saves
  double max_time = 0;                 // seconds from the start; 0: no limit
  std::int64_t stop_after_sweeps = 0;  // 0: never
  int progress_fd = -1;                // where progress goes; -1: nowhere
  bool progress_terminal = true;       // a line that redraws itself; false: plain lines
  double progress_every = 60;          // seconds between two plain lines
  std::string progress_file;           // rewritten every kProgressFileEvery seconds; empty: none
};

// Watches the sweeps: counts them, and after each one looks (with one cheap
// clock read and a flag test) whether anything is due: a stop signal, the
// time limit, a periodic save, a refresh of the progress line or of the
// progress file. It is also
// the journal of the run's outputs (each saved to the checkpoint before it
// is written).
class RunMonitor : public SweepObserver, public OutputJournal {
 public:
  enum class Stop { kNone, kSignal, kTimeLimit, kSaveFailed };

  // `started`: monotonic_seconds() at the start of the process, the origin of the time limit.
  RunMonitor(const MonitorSettings& settings, Clock& clock, double started);

  // The sweeps begin (or continue) now.
  void start();
  bool after_sweep(const RunState& rs) override;
  void before_output() override { line_.erase(); }
  void analysis_running(const Params& p) override;
  bool save_now(const RunState& rs, std::string* err) override;

  Stop stop() const { return stop_; }
  int stop_signal() const { return signal_; }
  const std::string& error() const { return error_; }
  std::int64_t sweeps() const { return sweeps_; }
  std::int64_t saves() const { return saves_; }

 private:
  bool act(const RunState& rs, double now);
  bool save(const RunState& rs);
  void schedule();
  void write_progress_file(const Params& p, const Progress& pos, double rate);

  MonitorSettings set_;
  Clock& clock_;
  ProgressLine line_;
  RateMeter rate_;
  double started_;
  double begin_ = 0;       // when the sweeps of this process began
  double next_event_ = 0;  // the earliest of the three below
  double next_draw_ = 0, next_save_ = 0, deadline_ = 0, next_file_ = 0;
  std::int64_t sweeps_ = 0, saves_ = 0;
  bool analysis_shown_ = false, analysis_filed_ = false, progress_file_checked_ = false;
  Stop stop_ = Stop::kNone;
  int signal_ = 0;
  std::string error_;
};

// Whether standard input and standard error are terminals.
struct Terminals {
  bool stdin_tty = false;
  bool stderr_tty = false;
};

// A whole run with options: continues from the checkpoint when its file
// exists, otherwise runs from the parameter line. Returns the exit status.
int run_with_options(RunState& rs, const ByteSource& input, Clock& clock, const Options& opt, const Terminals& term);

// On continuing a run: reads the parameter line, if any, from `input` and
// compares its seven values with the saved ones. Returns kExitOk when there
// is none or it matches; otherwise writes the diagnostic and returns kExitInput.
int check_parameter_line(const Params& saved, const ByteSource& input, const std::string& file);

}  // namespace cgpotts
