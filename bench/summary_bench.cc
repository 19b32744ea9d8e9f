// What the run summary costs at the end of the reference run `64 2 10 1000
// 1 1 100` (100000 samples of the four series, 100 blocks), measured on the
// real state of that run: the JSON summary (the Gamma method of four series
// by FFT, binning, tau_exp, the running sums, the jackknife), the HDF5
// series file, and beside them the documented autocorrelation analysis of
// the same series. bench/summary_overhead.sh measures the whole runs side
// by side.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "corr/autocorr.h"
#include "input/param_line.h"
#include "meas/stats.h"
#include "rng/rng.h"
#include "summary/run_summary.h"
#include "summary/series_file.h"
#include "sweep/sweep.h"

namespace cgpotts {
namespace {

struct ReferenceRun {
  Params par;
  Stats blocks, analysed;
  Series series;
  std::int32_t final_blocks = 0;

  ReferenceRun() {
    par.l = 64;
    par.q = 2;
    par.ntoss = 10;
    par.nsamp = 1000;
    par.nw = 1;
    par.seed = 1;
    par.nblck = 100;
    derive(par);
    stamp_names(par);
    Rng rng{};
    set_rng(rng, par.seed);
    auto sw = std::make_unique<SweepState>();
    allocate(*sw, static_cast<std::int32_t>(par.v), par.m, par.fpb);
    fill_m_tb(*sw);
    allocate(blocks, par.nblck);
    series.allocate(par.totsamp);
    clear_memory(*sw);
    clear(blocks);
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(par.ntoss) * par.nblck * par.nw; ++i) markov(*sw, rng);
    for (std::int32_t b = 1; b <= par.nblck; ++b) {
      for (std::int32_t s = 0; s < par.nsamp; ++s) {
        for (std::int32_t k = 0; k < par.nw; ++k) markov(*sw, rng);
        measure(*sw, par.q, par.pb, blocks);
        for (int c = 1; c <= kSeries; ++c) series.column(c)[series.posit - 1] = blocks.quan[kSeriesRow[c]];
        ++series.posit;
        coll_data(blocks, b);
      }
      norm_nsamp(blocks, b, par.nsamp);
    }
    analysed = blocks;
    final_blocks = par.nblck;
    stat_analy(analysed, final_blocks, static_cast<std::int32_t>(par.v));
  }
  FinishedRun record() const { return FinishedRun{par, blocks, analysed, final_blocks, series, 1.5, ""}; }
};

const ReferenceRun& reference() {
  static const ReferenceRun run;
  return run;
}

void BM_SummaryJson(benchmark::State& state) {
  const FinishedRun run = reference().record();
  for (auto _ : state) benchmark::DoNotOptimize(run_summary_json(run).dump(2));
}

void BM_SummaryFile(benchmark::State& state) {
  const FinishedRun run = reference().record();
  const std::string path = "/tmp/cgpotts-summary-bench-" + std::to_string(getpid()) + ".json";
  std::string err;
  for (auto _ : state)
    if (!write_run_summary(run, path, &err)) state.SkipWithError(err.c_str());
  std::remove(path.c_str());
}

void BM_SeriesFile(benchmark::State& state) {
  const FinishedRun run = reference().record();
  const std::string path = "/tmp/cgpotts-summary-bench-" + std::to_string(getpid()) + ".h5";
  std::string err;
  for (auto _ : state)
    if (!write_series_file(run, path, &err)) state.SkipWithError(err.c_str());
  std::remove(path.c_str());
}

// The documented analysis of the same four series (5001 lags each, on the
// threads the run would use).
void BM_DocumentedAutocorrelation(benchmark::State& state) {
  const Series& s = reference().series;
  std::vector<double> values(4 * (2 * MxLag + 3));
  const double* xs[4];
  double* autos[4];
  double* accus[4];
  for (int c = 0; c < 4; ++c) {
    xs[c] = s.column(c + 1);
    autos[c] = values.data() + c * (2 * MxLag + 3);
    accus[c] = autos[c] + MxLag + 1;
  }
  const int threads = autocorr_threads(s.totsamp);
  for (auto _ : state) autocorrelation_many(4, xs, s.totsamp, autos, accus, threads);
}

BENCHMARK(BM_SummaryJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeriesFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentedAutocorrelation)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cgpotts
