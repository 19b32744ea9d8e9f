// A small run record for the summary tests: parameters of a real run, block
// means set by hand, series given by the test.
#pragma once

#include <random>
#include <vector>

#include "input/param_line.h"
#include "summary/run_summary.h"

namespace cgpotts::testing {

struct RunFixture {
  Params par;
  Stats blocks, analysed;
  Series series;

  // L = 4, q = 2, nblck blocks of nsamp samples, nw sweeps apart; every
  // block mean 0.5, every series 0.
  RunFixture(std::int32_t nsamp, std::int32_t nblck, std::int32_t nw = 1) {
    par.l = 4;
    par.q = 2.0;
    par.ntoss = 10;
    par.nsamp = nsamp;
    par.nw = nw;
    par.seed = 7;
    par.nblck = nblck;
    derive(par);
    stamp_names(par);
    allocate(blocks, nblck);
    clear(blocks);
    for (std::int32_t j = 1; j <= nblck; ++j)
      for (int i = 1; i <= kObservables; ++i) blocks.obs(i, j) = i == kAltFraction || i == kAltFractionSq ? 0.0 : 0.5;
    allocate(analysed, nblck);
    clear(analysed);
    analysed.prt = true;
    for (int r = 1; r <= kRows; ++r) {
      analysed.ave[r] = 0.125 * r;
      analysed.dev[r] = 0.001 * r;
      analysed.cor[r] = -0.01 * r;
    }
    // The analysis merges blocks in place: what it leaves in obs must not
    // reach the summary.
    std::fill(analysed.obs_store.begin(), analysed.obs_store.end(), 1e9);
    series.allocate(par.totsamp);
    series.posit = par.totsamp + 1;
  }

  std::span<double> column(int c) { return {series.column(c), static_cast<std::size_t>(series.totsamp)}; }

  FinishedRun record(double tau_s = 1.5) const {
    return FinishedRun{par, blocks, analysed, par.nblck, series, tau_s, ""};
  }
};

}  // namespace cgpotts::testing
