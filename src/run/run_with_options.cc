#include "run/run_with_options.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "run/checkpoint.h"
#include "run/checkpoint_path.h"
#include "run/checkpoint_lock.h"
#include "run/progress_file.h"
#include "run/summary_outputs.h"
#include "run/stop_signals.h"
#include "text/number_text.h"

namespace cgpotts {
namespace {

constexpr double kRefresh = 0.25;  // seconds between two drawings of the progress line
constexpr double kNever = std::numeric_limits<double>::infinity();

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string shown_q(double q) { return full_number_text(q); }

}  // namespace

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

RunMonitor::RunMonitor(const MonitorSettings& settings, Clock& clock, double started)
    : set_(settings), clock_(clock), line_(settings.progress_fd, settings.progress_terminal), started_(started) {}

void RunMonitor::start() {
  begin_ = monotonic_seconds();
  rate_.start(begin_, sweeps_);
  const double period = set_.progress_terminal ? kRefresh : set_.progress_every;
  next_draw_ = set_.progress_fd >= 0 ? begin_ + period : kNever;
  next_save_ = set_.checkpoint.empty() ? kNever : begin_ + set_.checkpoint_every;
  next_file_ = set_.progress_file.empty() ? kNever : begin_;  // at the first sweep
  deadline_ = set_.checkpoint.empty() || set_.max_time <= 0 ? kNever : started_ + set_.max_time;
  schedule();
}

void RunMonitor::schedule() { next_event_ = std::min({next_draw_, next_save_, deadline_, next_file_}); }

void RunMonitor::write_progress_file(const Params& p, const Progress& pos, double rate) {
  std::string err;
  // Its name is checked against the run's own files once they are known.
  bool ok = progress_file_checked_ || not_own_file(set_.progress_file, p, set_.checkpoint, &err);
  progress_file_checked_ = ok;
  if (ok && cgpotts::write_progress_file(set_.progress_file, p, pos, rate, &err)) return;
  // The file is a courtesy to whoever watches the run: its loss is said
  // once, and the run goes on without it.
  line_.erase();
  std::fprintf(stderr, "cgpotts: %s; the run goes on without its progress file\n", err.c_str());
  next_file_ = kNever;
  analysis_filed_ = true;
}

bool RunMonitor::after_sweep(const RunState& rs) {
  if (++sweeps_ == set_.stop_after_sweeps) {
    // As if SIGTERM had arrived: without a checkpoint it takes its usual course.
    if (set_.checkpoint.empty()) raise(SIGTERM);
    else record_stop_signal(SIGTERM);
  }
  const double now = monotonic_seconds();
  if (now < next_event_ && pending_stop_signal() == 0) return false;
  return act(rs, now);
}

bool RunMonitor::act(const RunState& rs, double now) {
  if (const int sig = pending_stop_signal(); sig != 0 && !set_.checkpoint.empty()) {
    if (!save(rs)) return true;
    stop_ = Stop::kSignal;
    signal_ = sig;
    return true;
  }
  if (now >= deadline_) {
    if (save(rs)) stop_ = Stop::kTimeLimit;
    return true;
  }
  if (now >= next_save_) {
    if (!save(rs)) return true;
    next_save_ = now + set_.checkpoint_every;
  }
  if (now >= next_draw_ || now >= next_file_) rate_.update(now, sweeps_);
  if (now >= next_draw_) {
    line_.show(rs.par, rs.pos, rate_.rate());
    next_draw_ = now + (set_.progress_terminal ? kRefresh : set_.progress_every);
  }
  if (now >= next_file_) {
    next_file_ = now + kProgressFileEvery;
    write_progress_file(rs.par, rs.pos, rate_.rate());
  }
  schedule();
  return false;
}

bool RunMonitor::save_now(const RunState& rs, std::string* err) {
  CheckpointExtras x;
  // The time since the timer's last read belongs to the phase in progress;
  // once the sweeps are over the totals are final.
  if (rs.pos.phase != Progress::kAnalysis) {
    Timer probe = rs.timer;
    time_elapse(probe, clock_);
    x.open_interval = probe.t_elap;
  }
  if (!save_checkpoint(set_.checkpoint, rs, x, err)) return false;
  ++saves_;
  // The progress file is never older than the last save.
  if (!set_.progress_file.empty() && rs.pos.phase != Progress::kAnalysis) {
    rate_.update(monotonic_seconds(), sweeps_);
    write_progress_file(rs.par, rs.pos, rate_.rate());
  }
  return true;
}

bool RunMonitor::save(const RunState& rs) {
  if (save_now(rs, &error_)) return true;
  stop_ = Stop::kSaveFailed;
  return false;
}

void RunMonitor::analysis_running(const Params& p) {
  if (!set_.progress_file.empty() && !analysis_filed_) {
    analysis_filed_ = true;
    Progress done;
    done.phase = Progress::kAnalysis;
    write_progress_file(p, done, 0.0);
  }
  if (set_.progress_fd < 0) return;
  if (!set_.progress_terminal) {
    // A plain line in a log only when one is due, and once.
    if (analysis_shown_ || monotonic_seconds() < next_draw_) return;
    analysis_shown_ = true;
  }
  Progress done;
  done.phase = Progress::kAnalysis;
  line_.show(Params(), done, 0.0);
}

int check_parameter_line(const Params& saved, const ByteSource& input, const std::string& file) {
  bool any = false, unreadable = false;
  ByteSource watched = [&] {
    const int c = input();
    if (c >= 0 && !is_space(c)) any = true;
    if (c == kInputError) unreadable = true;
    return c;
  };
  Params given;
  std::string err;
  if (!read_param_line(watched, given, &err)) {
    if (!any && !unreadable) return kExitOk;  // no parameter line: the saved parameters hold
    std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
    return kExitInput;
  }
  // The first value that differs, in the order of the line; q to the bit.
  const char* differs = nullptr;
  std::string saved_text, given_text;
  for_each_param(
      [&](const char* name, auto g, auto s) {
        if (differs) return;
        if constexpr (std::is_same_v<decltype(g), double>) {
          if (std::bit_cast<std::uint64_t>(g) != std::bit_cast<std::uint64_t>(s))
            differs = name, given_text = shown_q(g), saved_text = shown_q(s);
        } else if (g != s) {
          differs = name, given_text = std::to_string(g), saved_text = std::to_string(s);
        }
      },
      given, saved);
  if (differs) {
    std::fprintf(stderr,
                 "cgpotts: the parameter line does not match the run saved in '%s' (%s is %s there, %s in the "
                 "line); give the same parameters or none, or remove the checkpoint to start a new run\n",
                 file.c_str(), differs, saved_text.c_str(), given_text.c_str());
    return kExitInput;
  }
  return kExitOk;
}

namespace {

// The message of a run stopped during its sweeps, and its status.
int report_stop(RunMonitor& monitor, const Options& opt, const std::string& journal_error) {
  monitor.before_output();
  if (!journal_error.empty()) {
    std::fprintf(stderr, "cgpotts: %s; the run stops, and the previous checkpoint, if any, is intact\n",
                 journal_error.c_str());
    return kExitOutput;
  }
  switch (monitor.stop()) {
    case RunMonitor::Stop::kSignal:
      std::fprintf(stderr,
                   "cgpotts: stopped after signal %s; state saved to '%s'; run again with the same --checkpoint "
                   "to continue\n",
                   stop_signal_name(monitor.stop_signal()), opt.checkpoint.c_str());
      return kExitStopped;
    case RunMonitor::Stop::kTimeLimit:
      std::fprintf(stderr,
                   "cgpotts: stopped at the time limit of %g s; state saved to '%s'; run again with the same "
                   "--checkpoint to continue\n",
                   opt.max_time, opt.checkpoint.c_str());
      return kExitStopped;
    case RunMonitor::Stop::kSaveFailed:
    case RunMonitor::Stop::kNone: break;
  }
  std::fprintf(stderr, "cgpotts: %s; the run stops, and the previous checkpoint, if any, is intact\n",
               monitor.error().c_str());
  return kExitOutput;
}

// Refuses a checkpoint that names one of the run's own output files.
bool checkpoint_is_not_an_output(const Options& opt, const Params& p) {
  std::vector<std::string> outputs = run_output_names(p);
  if (!opt.summary.empty()) outputs.push_back(opt.summary);
  if (!opt.series.empty()) outputs.push_back(opt.series);
  const std::string clash = output_named_by(opt.checkpoint, outputs);
  if (clash.empty()) return true;
  std::fprintf(stderr,
               "cgpotts: the checkpoint '%s' is the run's own output file '%s'; give the checkpoint another name\n",
               opt.checkpoint.c_str(), clash.c_str());
  return false;
}

// What a path of the run returns to go on to the sweeps (no exit status is negative).
constexpr int kGoOn = -1;

// The path of a run continued from its checkpoint: the notice, the checks of
// its parameter line, the state made ready to sweep, the lines of standard
// output a killed piece may have been writing. kGoOn, or the exit status.
int resume_run(RunState& rs, const ByteSource& input, Clock& clock, const Options& opt, const Terminals& term,
               RunMonitor& monitor, OutputJournal* journal) {
  // Said before standard input is read, which may be a pipe still open.
  const std::int64_t done = sweeps_done(rs.par, rs.pos), total = sweeps_total(rs.par);
  if (rs.pos.phase == Progress::kAnalysis)
    std::fprintf(stderr, "cgpotts: continuing the run saved in '%s' after its %lld sweeps, at its outputs\n",
                 opt.checkpoint.c_str(), static_cast<long long>(total));
  else
    std::fprintf(stderr, "cgpotts: continuing the run saved in '%s' at sweep %lld of %lld\n", opt.checkpoint.c_str(),
                 static_cast<long long>(done), static_cast<long long>(total));
  if (!checkpoint_is_not_an_output(opt, rs.par)) return kExitInput;
  // The piece that continues prints no prompt: every line of standard
  // output is printed once, by the piece that reaches it.
  if (!term.stdin_tty) {
    const int status = check_parameter_line(rs.par, input, opt.checkpoint);
    if (status != kExitOk) return status;
  }
  restore_scratch(rs.sw);
  install_stop_signals();
  set_time_elapse(rs.timer, clock);
  // A line of standard output that a killed piece may have been writing.
  std::string err;
  if ((rs.pos.phase == Progress::kThermalisation || rs.out.pending == kStartLines) &&
      !emit_stdout(rs, kStartLines, start_lines_text(rs), journal, &err))
    return report_stop(monitor, opt, err);
  if (rs.pos.phase != Progress::kThermalisation &&
      !emit_stdout(rs, kThermalisationLine, thermalisation_line_text(rs), journal, &err))
    return report_stop(monitor, opt, err);
  return kGoOn;
}

// The path of a fresh start: the parameter line read (the prompt first
// without a checkpoint or with a terminal), the run set up, its start lines
// written and saved. kGoOn, or the exit status.
int start_fresh_run(RunState& rs, const ByteSource& input, Clock& clock, const Options& opt, const Terminals& term,
                    RunMonitor& monitor, OutputJournal* journal, bool keep) {
  // With a checkpoint and no terminal to type on, the prompt waits until the
  // run's first save, so that no piece of a run ever prints it twice.
  const bool prompt_first = !keep || term.stdin_tty;
  int status = kExitOk;
  if (!read_parameters(rs, input, prompt_first, &status)) return status;
  rs.out.prompt_first = prompt_first;
  if (keep && !checkpoint_is_not_an_output(opt, rs.par)) return kExitInput;
  // From here a stop signal is kept for the first sweep to act on.
  if (keep) install_stop_signals();
  std::string refusal;
  if (!set_up(rs, clock, &refusal)) {
    write_run_stdout(rs, (prompt_first ? "" : std::string(kPrompt)) + " " + refusal + "\n");
    return kExitRefused;
  }
  // The first save: the checkpoint can be written and renamed there, or
  // the run stops before its first sweep.
  std::string err;
  if (!emit_stdout(rs, kStartLines, start_lines_text(rs), journal, &err)) return report_stop(monitor, opt, err);
  return kGoOn;
}

// Under the checkpoint's lock: the temporaries FILE.tmp.PID that runs killed
// while replacing the checkpoint, the summary, the series or the progress
// file left (only the lock's holder writes them).
void remove_stale_temporaries_of_run(const Options& opt) {
  for (const std::string* file : {&opt.checkpoint, &opt.summary, &opt.series, &opt.progress_file})
    if (!file->empty()) remove_stale_temporaries(*file);
}

}  // namespace

int run_with_options(RunState& rs, const ByteSource& input, Clock& clock, const Options& opt, const Terminals& term) {
  const double started = monotonic_seconds();
  if (std::string err; const int status = check_summary_paths(opt, &err)) {
    std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
    return status;
  }
  MonitorSettings ms;
  ms.checkpoint = opt.checkpoint;
  ms.checkpoint_every = opt.checkpoint_every;
  ms.max_time = opt.max_time;
  ms.stop_after_sweeps = opt.stop_after_sweeps;
  rs.threads = opt.threads;
  const bool progress = !opt.no_progress && (opt.progress || term.stderr_tty);
  ms.progress_fd = progress ? STDERR_FILENO : -1;
  ms.progress_terminal = term.stderr_tty;
  ms.progress_every = opt.progress_every;
  ms.progress_file = opt.progress_file;
  RunMonitor monitor(ms, clock, started);
  const bool keep = !opt.checkpoint.empty();
  OutputJournal* journal = keep ? &monitor : nullptr;

  // The checkpoint is this run's alone from here to the end: checked and
  // locked before anything is read or run.
  CheckpointLock lock;
  bool continued = false;
  if (keep) {
    std::string err;
    if (!checkpoint_path_usable(opt.checkpoint, &err)) {
      std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
      return kExitInput;
    }
    switch (lock.acquire(opt.checkpoint, &err)) {
      case CheckpointLock::Result::kHeld: break;
      case CheckpointLock::Result::kBusy:
      case CheckpointLock::Result::kFailed: std::fprintf(stderr, "cgpotts: %s\n", err.c_str()); return kExitInput;
    }
    remove_stale_temporaries_of_run(opt);
    CheckpointExtras x;
    switch (load_checkpoint(opt.checkpoint, rs, &x, allocate_run, &err)) {
      case LoadResult::kRefused: std::fprintf(stderr, "cgpotts: %s\n", err.c_str()); return kExitInput;
      case LoadResult::kComplete: {
        // A completion record stands only for its own run: a parameter
        // line of another is refused as for a stopped run.
        if (!term.stdin_tty)
          if (const int status = check_parameter_line(rs.par, input, opt.checkpoint); status != kExitOk) return status;
        const Params& p = rs.par;
        std::fprintf(stderr,
                     "cgpotts: the run in '%s' (parameters %d %s %d %d %d %d %d) is already complete; nothing was "
                     "done (remove '%s' to run it afresh)\n",
                     opt.checkpoint.c_str(), p.l, shown_q(p.q).c_str(), p.ntoss, p.nsamp, p.nw, p.seed, p.nblck,
                     opt.checkpoint.c_str());
        return kExitOk;
      }
      case LoadResult::kLoaded: continued = true; break;
      case LoadResult::kAbsent: break;
    }
  }
  const int status = continued ? resume_run(rs, input, clock, opt, term, monitor, journal)
                               : start_fresh_run(rs, input, clock, opt, term, monitor, journal, keep);
  if (status != kGoOn) return status;

  monitor.start();
  std::string journal_error;
  if (!run_sweeps(rs, clock, &monitor, journal, &journal_error)) return report_stop(monitor, opt, journal_error);

  // The end: a stop signal arriving now waits for it.
  const EndOfRun end = write_end_of_run(rs, journal, &monitor, summary_outputs(opt));
  std::vector<std::string> errors = end.errors;
  if (rs.stdout_failed) errors.push_back(stdout_failure(rs));
  if (keep) {
    std::string err;
    if (end.all_written) {
      if (!save_completion_record(opt.checkpoint, rs, &err))
        errors.push_back("the run is complete, but its checkpoint cannot be marked so: " + err +
                         "; remove it before running again, or its end is written once more");
      else remove_stale_temporaries_of_run(opt);  // nothing starts on a complete run
    } else if (!end.journal_failed) {
      if (monitor.save_now(rs, &err))
        errors.push_back("the checkpoint '" + opt.checkpoint +
                         "' keeps what is missing: run again with the same --checkpoint to write it");
      else errors.push_back(err);
    }
  }
  monitor.before_output();
  for (const std::string& e : errors) std::fprintf(stderr, "cgpotts: %s\n", e.c_str());
  return errors.empty() ? kExitOk : kExitOutput;
}

}  // namespace cgpotts
