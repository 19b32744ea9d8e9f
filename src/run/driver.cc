#include "run/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sched.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "input/checks.h"
#include "input/param_line.h"
#include "run/run_outputs.h"
#include "run/sweep_helper.h"
#include "text/output_file.h"

namespace cgpotts {

int usable_threads(int setting) {
  if (setting > 0) return setting;
  cpu_set_t set;
  // Counts the processors this process may run on, not those of the machine: pinned to 4 of 64, it
  // gives 4. The call can fail where the machine has more processors than cpu_set_t holds; the
  // fallback may then report 0, hence the floor of 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// A failed write to standard output is not a reason to lose the run's
// files: the run goes on, and its exit status reports the failure.
void write_run_stdout(RunState& rs, std::string_view text) {
  if (rs.quiet || write_stdout(text)) return;
  // Keeps the reason of the first failure. A flag that is set without a text, as in a continued
  // run, still takes the reason of the next one.
  if (!rs.stdout_failed || rs.stdout_error.empty())
    rs.stdout_error = std::string("cannot write to standard output: ") + std::strerror(errno);
  rs.stdout_failed = true;
}

std::string stdout_failure(const RunState& rs) {
  return rs.stdout_error.empty() ? "cannot write to standard output (in an earlier piece of the run)" : rs.stdout_error;
}

void allocate_run(RunState& rs) {
  const Params& p = rs.par;
  // Memory for this run only, allocated once.
  allocate(rs.sw, static_cast<std::int32_t>(p.v), p.m, p.fpb);
  allocate(rs.stats, p.nblck);
  rs.series.allocate(p.totsamp);
  fill_m_tb(rs.sw);
}

bool initialize(RunState& rs, std::string* refusal) {
  *refusal = tst_and_prt(rs.par);
  // A refused run returns before anything is allocated; a shared name only gives a warning.
  if (!refusal->empty()) return false;
  const std::string shared = shared_name_warning(rs.par);
  if (!shared.empty()) std::fprintf(stderr, "cgpotts: %s\n", shared.c_str());
  allocate_run(rs);
  return true;
}

bool run_sweeps(RunState& rs, Clock& clock, SweepObserver* observer, OutputJournal* journal, std::string* err,
                SweepHelper* given) {
  std::unique_ptr<SweepHelper> own;
  if (!given) own = std::make_unique<SweepHelper>(rs);
  SweepHelper& helper = given ? *given : *own;
  Params& p = rs.par;
  Progress& pos = rs.pos;
  if (pos.phase == Progress::kThermalisation) {
    const std::int64_t ntoss_sweeps = toss_sweeps(p);
    while (pos.toss_done < ntoss_sweeps) {
      helper.sweep(rs);
      ++pos.toss_done;
      if (observer && observer->after_sweep(rs)) return false;
    }
    time_elapse(rs.timer, clock);
    // t_toss is 0 here unless earlier pieces of a continued run left their
    // share of the thermalisation in it.
    rs.t_toss = rs.t_toss + rs.timer.t_elap;
    rs.t_simu = 0.0;
    rs.t_meas = 0.0;
    pos.phase = Progress::kProduction;
    pos.block = 1;
    pos.sample = 0;
    pos.sweep = 0;
    if (observer) observer->before_output();
    std::string why;
    if (!emit_stdout(rs, kThermalisationLine, thermalisation_line_text(rs), journal, &why)) {
      if (err) *err = why;
      return false;
    }
  }
  if (pos.phase == Progress::kProduction) {
    for (; pos.block <= p.nblck; ++pos.block) {
      for (; pos.sample < p.nsamp; ++pos.sample) {
        while (pos.sweep < p.nw) {
          helper.sweep(rs);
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

bool read_parameters(RunState& rs, const ByteSource& input, bool prompt, int* status) {
  // A standard output that cannot be written does not stop the run: its
  // files are written all the same, and the exit status reports it.
  if (prompt) write_run_stdout(rs, kPrompt);
  std::string err;
  if (!read_param_line(input, rs.par, &err)) {
    if (!prompt) write_run_stdout(rs, kPrompt);  // the output of an unreadable line is the prompt alone, as ever
    std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
    *status = kExitInput;
    return false;
  }
  derive(rs.par);
  stamp_names(rs.par);
  return true;
}

bool set_up(RunState& rs, Clock& clock, std::string* refusal) {
  // The timer starts before the generator and the memory are set up, so t_init covers both.
  set_time_elapse(rs.timer, clock);
  set_rng(rs.rng, rs.par.seed);
  if (!initialize(rs, refusal)) return false;
  clear_memory(rs.sw);
  clear(rs.stats);
  time_elapse(rs.timer, clock);
  rs.t_init = rs.timer.t_elap;
  return true;
}

int run_program(RunState& rs, const ByteSource& input, Clock& clock, SweepObserver* observer) {
  int status = kExitOk;
  if (!read_parameters(rs, input, true, &status)) return status;
  rs.out.prompt_first = true;
  std::string refusal;
  if (!set_up(rs, clock, &refusal)) {
    write_run_stdout(rs, " " + refusal + "\n");
    return kExitRefused;
  }
  std::string err;
  emit_stdout(rs, kStartLines, start_lines_text(rs), nullptr, &err);
  run_sweeps(rs, clock, observer);
  const EndOfRun end = write_end_of_run(rs, nullptr, observer);
  std::vector<std::string> errors = end.errors;
  // Added last, so errors from the end of the run are printed first; any entry at all makes the
  // status kExitOutput.
  if (rs.stdout_failed) errors.push_back(stdout_failure(rs));
  for (const std::string& e : errors) std::fprintf(stderr, "cgpotts: %s\n", e.c_str());
  return errors.empty() ? kExitOk : kExitOutput;
}

}  // namespace cgpotts
