// What watching a run costs its sweep loop: the same sweeps bare and with the
// long-run monitor after each one (progress line drawn to /dev/null, a
// checkpoint whose period never comes), and the monitor's check alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/params_from_line.h"
#include "run/driver.h"
#include "run/run_with_options.h"

namespace cgpotts {
namespace {

std::unique_ptr<RunState> ready_state(int l) {
  auto rs = std::make_unique<RunState>();
  rs->par = testing_support::params_from_line(std::to_string(l) + " 2 1000 100 1 12345 10");
  const Params& p = rs->par;
  set_rng(rs->rng, p.seed);
  allocate_run(*rs);
  clear_memory(rs->sw);
  clear(rs->stats);
  for (int i = 0; i < 200; ++i) markov(rs->sw, rs->rng);  // away from the ordered start
  return rs;
}

MonitorSettings watching(int devnull) {
  MonitorSettings s;
  s.checkpoint = "/nonexistent/never-saved.ckpt";
  s.checkpoint_every = 1e9;
  s.max_time = 1e9;
  s.progress_fd = devnull;
  return s;
}

void BM_SweepsBare(benchmark::State& state) {
  auto rs = ready_state(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    markov(rs->sw, rs->rng);
    ++rs->pos.toss_done;
    benchmark::DoNotOptimize(rs->pos.toss_done);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SweepsWatched(benchmark::State& state) {
  auto rs = ready_state(static_cast<int>(state.range(0)));
  const int devnull = open("/dev/null", O_WRONLY);
  SystemClock clock;
  RunMonitor monitor(watching(devnull), clock, monotonic_seconds());
  monitor.start();
  for (auto _ : state) {
    markov(rs->sw, rs->rng);
    ++rs->pos.toss_done;
    if (monitor.after_sweep(*rs)) state.SkipWithError("the monitor stopped the run");
  }
  state.SetItemsProcessed(state.iterations());
  close(devnull);
}

// The check after a sweep on its own.
void BM_AfterSweepAlone(benchmark::State& state) {
  auto rs = ready_state(8);
  const int devnull = open("/dev/null", O_WRONLY);
  SystemClock clock;
  RunMonitor monitor(watching(devnull), clock, monotonic_seconds());
  monitor.start();
  for (auto _ : state) benchmark::DoNotOptimize(monitor.after_sweep(*rs));
  close(devnull);
}

BENCHMARK(BM_SweepsBare)->Arg(8)->Arg(16)->Arg(64);
BENCHMARK(BM_SweepsWatched)->Arg(8)->Arg(16)->Arg(64);
BENCHMARK(BM_AfterSweepAlone);

}  // namespace
}  // namespace cgpotts
