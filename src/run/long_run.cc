#include "run/long_run.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "run/checkpoint.h"
#include "run/summary_outputs.h"
#include "run/stop_signals.h"

namespace cgpotts {
namespace {

constexpr double kRefresh = 0.25;  // seconds between two drawings of the progress line
// As a due time, infinity is not reached by the clock and loses in std::min to a finite time, so a
// feature that is off needs no test of its own.
constexpr double kNever = std::numeric_limits<double>::infinity();

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// 17 significant digits tell two different doubles apart, so a mismatch message does not show the
// same q twice.
std::string shown_q(double q) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", q);
  return buf;
}

}  // namespace

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

RunMonitor::RunMonitor(const MonitorSettings& settings, Clock& clock, double started)
    : set_(settings), clock_(clock), line_(settings.progress_fd), started_(started) {}

void RunMonitor::start() {
  begin_ = monotonic_seconds();
  next_draw_ = set_.progress_fd >= 0 ? begin_ + kRefresh : kNever;
  next_save_ = set_.checkpoint.empty() ? kNever : begin_ + set_.checkpoint_every;
  deadline_ = set_.checkpoint.empty() || set_.max_time <= 0 ? kNever : started_ + set_.max_time;
  schedule();
}

// Must be called again whenever one of the three times moves; a next_event_ left in the past would
// send each later sweep through act().
void RunMonitor::schedule() { next_event_ = std::min({next_draw_, next_save_, deadline_}); }

bool RunMonitor::after_sweep(const RunState& rs) {
  // Counts the sweeps of this process, not those of the whole run. The count is at least 1 here,
  // so a setting of 0 does not match.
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
  if (now >= next_draw_) {
    const double spent = now - begin_;
    line_.show(progress_text(rs.par, rs.pos, spent > 0 ? static_cast<double>(sweeps_) / spent : 0.0));
    next_draw_ = now + kRefresh;
  }
  schedule();
  return false;
}

bool RunMonitor::save(const RunState& rs) {
  CheckpointExtras x;
  // The time since the timer's last read belongs to the phase in progress.
  Timer probe = rs.timer;
  time_elapse(probe, clock_);
  x.open_interval = probe.t_elap;
  if (!save_checkpoint(set_.checkpoint, rs, x, &error_)) {
    stop_ = Stop::kSaveFailed;
    return false;
  }
  ++saves_;
  return true;
}

void RunMonitor::analysis_running() {
  if (set_.progress_fd < 0) return;
  Progress done;
  done.phase = Progress::kAnalysis;
  line_.show(progress_text(Params(), done, 0.0));
}

int check_parameter_line(const Params& saved, const ByteSource& input, const std::string& file) {
  bool any = false;
  ByteSource watched = [&] {
    const int c = input();
    if (c >= 0 && !is_space(c)) any = true;
    return c;
  };
  Params given;
  std::string err;
  if (!read_param_line(watched, given, &err)) {
    if (!any) return kExitOk;  // no parameter line: the saved parameters hold
    std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
    return kExitInput;
  }
  struct Value {
    const char* name;
    bool same;
    std::string given, saved;
  };
  const Value values[7] = {
      {"L", given.l == saved.l, std::to_string(given.l), std::to_string(saved.l)},
      {"q", std::bit_cast<std::uint64_t>(given.q) == std::bit_cast<std::uint64_t>(saved.q), shown_q(given.q),
       shown_q(saved.q)},
      {"Ntoss", given.ntoss == saved.ntoss, std::to_string(given.ntoss), std::to_string(saved.ntoss)},
      {"Nsamp", given.nsamp == saved.nsamp, std::to_string(given.nsamp), std::to_string(saved.nsamp)},
      {"nw", given.nw == saved.nw, std::to_string(given.nw), std::to_string(saved.nw)},
      {"Seed", given.seed == saved.seed, std::to_string(given.seed), std::to_string(saved.seed)},
      {"NBlck", given.nblck == saved.nblck, std::to_string(given.nblck), std::to_string(saved.nblck)},
  };
  for (const Value& v : values) {
    if (v.same) continue;
    std::fprintf(stderr,
                 "cgpotts: the parameter line does not match the run saved in '%s' (%s is %s there, %s in the "
                 "line); give the same parameters or none, or remove the checkpoint to start a new run\n",
                 file.c_str(), v.name, v.saved.c_str(), v.given.c_str());
    return kExitInput;
  }
  return kExitOk;
}

int run_with_options(RunState& rs, const ByteSource& input, Clock& clock, const Options& opt,
                     const Terminals& term) {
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
  ms.progress_fd = !opt.no_progress && (opt.progress || term.stderr_tty) ? STDERR_FILENO : -1;
  RunMonitor monitor(ms, clock, started);
  const bool keep = !opt.checkpoint.empty();

  bool continued = false;
  if (keep) {
    CheckpointExtras x;
    std::string err;
    switch (load_checkpoint(opt.checkpoint, rs, &x, allocate_run, &err)) {
      case LoadResult::kRefused:
        std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
        return kExitInput;
      case LoadResult::kLoaded:
        continued = true;
        break;
      case LoadResult::kAbsent:
        break;
    }
  }
  if (continued) {
    // The piece that continues prints no prompt: every line of standard
    // output is printed once, by the piece that reaches it.
    if (!term.stdin_tty) {
      const int status = check_parameter_line(rs.par, input, opt.checkpoint);
      if (status != kExitOk) return status;
    }
    restore_scratch(rs.sw);
    install_stop_signals();
    set_time_elapse(rs.timer, clock);
  } else {
    int status = kExitOk;
    if (!read_parameters(rs, input, &status)) return status;
    // From here a stop signal is kept for the first sweep to act on.
    if (keep) install_stop_signals();
    if (!set_up(rs, clock)) return kExitOk;
  }

  monitor.start();
  if (!run_sweeps(rs, clock, &monitor)) {
    monitor.before_output();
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
      case RunMonitor::Stop::kNone:
        std::fprintf(stderr, "cgpotts: %s; the run stops, and the previous checkpoint, if any, is intact\n",
                     monitor.error().c_str());
        return kExitOutput;
    }
  }
  // The analysis is short: a stop signal arriving now waits for its end.
  // The summary and series files come after the documented files: when
  // only they fail, the run is complete all the same and its checkpoint
  // goes (continuing it would add the documented files a second time).
  bool extra_failed = false;
  AfterFiles extra = summary_outputs(opt, rs);
  AfterFiles watched;
  if (extra)
    watched = [&](const RunState& done, std::string* err) {
      const bool ok = extra(done, err);
      extra_failed = !ok;
      return ok;
    };
  int status = finish_run(rs, &monitor, watched);
  if ((status == kExitOk || extra_failed) && keep && unlink(opt.checkpoint.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "cgpotts: the run is complete but its checkpoint '%s' cannot be removed: %s\n",
                 opt.checkpoint.c_str(), std::strerror(errno));
    status = kExitOutput;
  }
  return status;
}

}  // namespace cgpotts
