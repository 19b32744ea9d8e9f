// Observables of a configuration, their block sums and means, and the
// binning analysis of the block means (averages, error bars, correlations
// of successive blocks, pairwise merging, the two specific heats).
#pragma once

#include <cstdint>
#include <vector>

#include "meas/observable_rows.h"
#include "sweep/sweep.h"

namespace cgpotts {

struct Stats {
  double quan[kObservables + 1] = {};  // quan[1..12]: the observables of one sample (a Row)
  // Rows 1..14 of the analysis: ave the average over the blocks, dev its error
  // bar, cor the correlation of successive blocks.
  double ave[kRows + 1] = {}, dev[kRows + 1] = {}, cor[kRows + 1] = {};
  bool prt = false;               // every block correlation of rows 1..12 within 0.2
  std::int32_t nblck_cap = 0;     // blocks allocated
  std::vector<double> obs_store;  // 14 rows by nblck_cap blocks, row fastest

  // obs(i, j): row i (1..14) of block j (1..nblck_cap).
  double& obs(int i, int j) { return obs_store[static_cast<std::size_t>(j - 1) * kRows + (i - 1)]; }
  double obs(int i, int j) const { return obs_store[static_cast<std::size_t>(j - 1) * kRows + (i - 1)]; }
};

void allocate(Stats& s, std::int32_t nblck);
// obs, quan, ave, dev and cor all zero.
void clear(Stats& s);

// The twelve observables of the configuration left by the last sweep.
void measure(const SweepState& sw, double q, double pb, Stats& s);
// Collect data: adds the sample's observables quan[1..12] to block j's sums.
void coll_data(Stats& s, std::int32_t j);
// Normalise by Nsamp: block j's sums become its means (times 1/nsamp).
void norm_nsamp(Stats& s, std::int32_t j, std::int32_t nsamp);
// Statistical analysis of the block means: ave, dev and cor of every row,
// blocks merged pairwise while a correlation of rows 1..12 exceeds 0.2 and
// more than 64 remain, then rows 13 and 14. Leaves in nblck the number of
// final blocks.
void stat_analy(Stats& s, std::int32_t& nblck, std::int32_t v);
// The composite observables, rows 13 and 14 (the two specific heats), for
// the average and each of the nblck blocks.
void cal_obs_comp(Stats& s, std::int32_t nblck, std::int32_t v);
// Specific heat: row i = V (row a - row b^2), for the average and each block.
void cal_sp_heat(Stats& s, int i, int a, int b, std::int32_t nblck, std::int32_t v);

}  // namespace cgpotts
