#include "run/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "meas/results_file.h"
#include "input/checks.h"
#include "input/param_line.h"
#include "sweep/steps_ahead.h"
#include "text/fixed_field.h"
#include "text/output_file.h"

namespace cgpotts {
namespace {

std::string timing_line(const char* label, double seconds) {
  std::string out = "\n";
  out += label;
  put_f(out, seconds, 16, 7);
  put_x(out, 2);
  out += "s\n";
  return out;
}

// A failed write to standard output is not a reason to lose the run's
// files: the run goes on, and its exit status reports the failure.
void say(RunState& rs, const std::string& text) {
  if (rs.quiet) return;
  if (!write_stdout(text)) rs.stdout_failed = true;
}

// Part of the bond placement is done ahead by a helper thread while the
// sweeps run, where a second processor is there for it; the numbers are the
// same either way.
class SweepHelper {
 public:
  explicit SweepHelper(const RunState& rs) {
    const bool sweeps = toss_sweeps(rs.par) > 0 || rs.par.nw > 0;  // a run may have none
    if (sweeps && usable_threads(rs.threads) >= 2 && rs.sw.v >= 2)
      ahead_ = std::make_unique<StepsAhead>(rs.rng, rs.sw.fpb, rs.sw.v);
  }
  StepsAhead* get() const { return ahead_.get(); }

 private:
  std::unique_ptr<StepsAhead> ahead_;
};

}  // namespace

int usable_threads(int setting) {
  if (setting > 0) return setting;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

void allocate_run(RunState& rs) {
  const Params& p = rs.par;
  // Memory for this run only, allocated once.
  allocate(rs.sw, static_cast<std::int32_t>(p.v), p.m, p.fpb);
  allocate(rs.stats, p.nblck);
  rs.series.allocate(p.totsamp);
  fill_m_tb(rs.sw);
}

bool initialize(RunState& rs, Clock& clock) {
  (void)clock;
  Params& p = rs.par;
  std::string refusal = tst_and_prt(p);
  if (!refusal.empty()) {
    say(rs, " " + refusal + "\n");
    return false;
  }
  const std::string shared = shared_name_warning(p);
  if (!shared.empty()) std::fprintf(stderr, "cgpotts: %s\n", shared.c_str());
  say(rs, banner_text(p));
  allocate_run(rs);
  return true;
}

bool run_sweeps(RunState& rs, Clock& clock, SweepObserver* observer) {
  SweepHelper helper(rs);
  Params& p = rs.par;
  Progress& pos = rs.pos;
  if (pos.phase == Progress::kThermalisation) {
    const std::int64_t ntoss_sweeps = toss_sweeps(p);
    while (pos.toss_done < ntoss_sweeps) {
      markov(rs.sw, rs.rng, helper.get());
      ++pos.toss_done;
      if (observer && observer->after_sweep(rs)) return false;
    }
    time_elapse(rs.timer, clock);
    // t_toss is 0 here unless earlier pieces of a continued run left their
    // share of the thermalisation in it.
    rs.t_toss = rs.t_toss + rs.timer.t_elap;
    if (observer) observer->before_output();
    say(rs, timing_line("thermalization time:", rs.t_toss));
    rs.t_simu = 0.0;
    rs.t_meas = 0.0;
    pos.phase = Progress::kProduction;
    pos.block = 1;
    pos.sample = 0;
    pos.sweep = 0;
  }
  if (pos.phase == Progress::kProduction) {
    for (; pos.block <= p.nblck; ++pos.block) {
      for (; pos.sample < p.nsamp; ++pos.sample) {
        while (pos.sweep < p.nw) {
          markov(rs.sw, rs.rng, helper.get());
          ++pos.sweep;
          if (observer && observer->after_sweep(rs)) return false;
        }
        time_elapse(rs.timer, clock);
        rs.t_simu = rs.t_simu + rs.timer.t_elap;
        measure(rs.sw, p.q, p.pb, rs.stats);
        const std::int64_t row = rs.series.posit - 1;
        for (int c = 1; c <= kSeries; ++c) rs.series.column(c)[row] = rs.stats.quan[kSeriesRow[c]];
        rs.series.posit = rs.series.posit + 1;
        coll_data(rs.stats, pos.block);
        time_elapse(rs.timer, clock);
        rs.t_meas = rs.t_meas + rs.timer.t_elap;
        pos.sweep = 0;
      }
      norm_nsamp(rs.stats, pos.block, p.nsamp);
      pos.sample = 0;
    }
    pos.phase = Progress::kAnalysis;
  }
  return true;
}

int analyse_and_write(RunState& rs, std::string* err) { return analyse_and_write(rs, err, nullptr); }

int analyse_and_write(RunState& rs, std::string* err, SweepObserver* observer) {
  Params& p = rs.par;
  if (observer) observer->analysis_running();
  stat_analy(rs.stats, p.nblck, static_cast<std::int32_t>(p.v));
  Timings t{rs.t_toss, rs.t_simu, rs.t_meas};
  if (observer) observer->before_output();
  if (!write2file(p, rs.stats, p.nblck, t, err)) return kExitOutput;
  if (observer) observer->analysis_running();
  const int threads = std::min(autocorr_threads(rs.series.totsamp), usable_threads(rs.threads));
  const bool ok = cal_correlation_normal(rs.series, p.ident, p.seedtag, err, threads);
  if (observer) observer->before_output();
  if (!ok) return kExitOutput;
  return kExitOk;
}

bool read_parameters(RunState& rs, const ByteSource& input, int* status) {
  if (!write_stdout(kPrompt)) {
    std::fprintf(stderr, "cgpotts: cannot write to standard output: %s\n", std::strerror(errno));
    *status = kExitOutput;
    return false;
  }
  std::string err;
  if (!read_param_line(input, rs.par, &err)) {
    std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
    *status = kExitInput;
    return false;
  }
  derive(rs.par);
  stamp_names(rs.par);
  return true;
}

bool set_up(RunState& rs, Clock& clock) {
  set_time_elapse(rs.timer, clock);
  set_rng(rs.rng, rs.par.seed);
  if (!initialize(rs, clock)) return false;
  clear_memory(rs.sw);
  clear(rs.stats);
  time_elapse(rs.timer, clock);
  rs.t_init = rs.timer.t_elap;
  say(rs, timing_line("        set up time:", rs.t_init));
  return true;
}

int finish_run(RunState& rs, SweepObserver* observer, const AfterFiles& after_files) {
  std::string err;
  int status = analyse_and_write(rs, &err, observer);
  if (status == kExitOk && after_files && !after_files(rs, &err)) status = kExitOutput;
  if (status == kExitOk && rs.stdout_failed) {
    status = kExitOutput;
    err = "cannot write to standard output";
  }
  if (status != kExitOk) std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
  return status;
}

int run_program(RunState& rs, const ByteSource& input, Clock& clock, SweepObserver* observer) {
  int status = kExitOk;
  if (!read_parameters(rs, input, &status)) return status;
  if (!set_up(rs, clock)) return kExitOk;
  run_sweeps(rs, clock, observer);
  return finish_run(rs, observer);
}

}  // namespace cgpotts
