// Block sums and means of the observables, and the binning analysis that
// turns the block means into averages, error bars and correlations of
// successive blocks, merging neighbouring blocks while a correlation is large.
#include <algorithm>
#include <cmath>

#include "meas/stats.h"

namespace cgpotts {
namespace {

// A merge happens only above this many blocks, so at least 32 remain.
constexpr std::int32_t kMergeFloor = 64;
// A block correlation above this in magnitude asks for a merge.
constexpr double kMaxCor = 0.2;
// Below this mean square deviation a row counts as constant: its correlation
// stays the unnormalised covariance instead of 0/0.
constexpr double kMinVariance = 1e-14;

// Error bar and lag-one correlation of row k over blocks 1..nblck, the
// deviations taken from ave[k]; w is 1/nblck.
void analyse_row(Stats& s, int k, std::int32_t nblck, double w) {
  double p = 0.0;
  s.cor[k] = 0.0;
  s.dev[k] = 0.0;
  for (std::int32_t b = 1; b <= nblck; ++b) {
    const double d = s.obs(k, b) - s.ave[k];
    s.dev[k] = s.dev[k] + d * d;
    s.cor[k] = s.cor[k] + d * p;
    p = d;
  }
  s.dev[k] = s.dev[k] * w;
  s.cor[k] = s.cor[k] / static_cast<double>(nblck - 1);
  if (s.dev[k] > kMinVariance) s.cor[k] = s.cor[k] / s.dev[k];
  s.dev[k] = std::sqrt(s.dev[k] / static_cast<double>(nblck - 1));
}

}  // namespace

void allocate(Stats& s, std::int32_t nblck) {
  s.nblck_cap = std::max<std::int32_t>(nblck, 0);
  s.obs_store.assign(static_cast<std::size_t>(s.nblck_cap) * kRows, 0.0);
}

void clear(Stats& s) {
  std::fill(s.obs_store.begin(), s.obs_store.end(), 0.0);
  std::fill(std::begin(s.quan), std::end(s.quan), 0.0);
  std::fill(std::begin(s.ave), std::end(s.ave), 0.0);
  std::fill(std::begin(s.dev), std::end(s.dev), 0.0);
  std::fill(std::begin(s.cor), std::end(s.cor), 0.0);
  s.prt = false;
}

void coll_data(Stats& s, std::int32_t j) {
  for (int i = 1; i <= kObservables; ++i) s.obs(i, j) = s.obs(i, j) + s.quan[i];
}

void norm_nsamp(Stats& s, std::int32_t j, std::int32_t nsamp) {
  const double f = 1.0 / static_cast<double>(nsamp);
  for (int i = 1; i <= kObservables; ++i) s.obs(i, j) = s.obs(i, j) * f;
}

void cal_sp_heat(Stats& s, int i, int a, int b, std::int32_t nblck, std::int32_t v) {
  const double vd = static_cast<double>(v);
  s.ave[i] = (s.ave[a] - std::pow(s.ave[b], 2.0)) * vd;
  for (std::int32_t c = 1; c <= nblck; ++c) {
    s.obs(i, c) = (s.obs(a, c) - std::pow(s.obs(b, c), 2.0)) * vd;
  }
}

void cal_obs_comp(Stats& s, std::int32_t nblck, std::int32_t v) {
  cal_sp_heat(s, kSpecificHeatPairs, kEnergySq, kEnergy, nblck, v);
  cal_sp_heat(s, kSpecificHeatBonds, kEnergyBondsSq, kEnergyBonds, nblck, v);
}

void stat_analy(Stats& s, std::int32_t& nblck, std::int32_t v) {
  double w = 1.0 / static_cast<double>(nblck);

  // The means come from the blocks as the run left them, once: after a merge
  // that drops the last block of an odd count they stay the means of all blocks.
  for (int k = 1; k <= kObservables; ++k) {
    double sum = 0.0;
    for (std::int32_t b = 1; b <= nblck; ++b) sum = sum + s.obs(k, b);
    s.ave[k] = sum * w;
  }

  for (;;) {
    s.prt = true;
    for (int k = 1; k <= kObservables; ++k) {
      analyse_row(s, k, nblck, w);
      if (std::fabs(s.cor[k]) > kMaxCor) s.prt = false;
    }
    if (s.prt) break;
    if (nblck <= kMergeFloor) {
      s.prt = false;
      break;
    }
    // Pairwise merge in place: new block b is written after old blocks
    // 2b-1 and 2b have been read; the last block of an odd count drops out.
    nblck = nblck / 2;
    w = 1.0 / static_cast<double>(nblck);
    for (int k = 1; k <= kRows; ++k) {
      for (std::int32_t b = 1; b <= nblck; ++b) {
        s.obs(k, b) = 0.5 * (s.obs(k, 2 * b - 1) + s.obs(k, 2 * b));
      }
    }
  }

  cal_obs_comp(s, nblck, v);
  // The specific heats get error bars and correlations too, but never
  // decide the merging or the results file.
  for (int k = kSpecificHeatPairs; k <= kSpecificHeatBonds; ++k) analyse_row(s, k, nblck, w);
}

}  // namespace cgpotts
