// The checks of a series: the binning cross-check that catches a slow mode
// the window misses, tau_exp, the drift of the first samples, and how
// rarely they raise a false alarm on a well-behaved series.
#include "analysis/series_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "analysis/processes.h"

namespace cgpotts {
namespace {

using testing::ar1;
using testing::ar1_phi;
using testing::ar1_tau;
using testing::spread_of;
using testing::two_modes;

// Whether a warning says `text`, with `code`.
bool has(const std::vector<Warning>& warnings, const char* code, const char* text) {
  for (const auto& w : warnings)
    if (w.text.find(text) != std::string::npos && w.code == code) return true;
  return false;
}

// 10 % of the variance in a mode with tau_int = 50, the rest with 1.5:
// tau_int = 0.1 * 50 + 0.9 * 1.5 = 6.35. The window closes before the slow
// mode's tail is summed, and its error bar excludes the truth; the binned
// estimate sees the slow mode, the summary flags it and widens the errors
// so that they cover the truth.
TEST(SeriesAnalysis, FlagsASlowModeTheWindowMisses) {
  constexpr int kSeries = 40;
  constexpr std::int64_t kN = 100000;
  const double phi_slow = ar1_phi(50.0), phi_fast = ar1_phi(1.5);
  const double exact = 0.1 * 50.0 + 0.9 * 1.5;
  const double exact_error_of_mean = std::sqrt(2.0 * exact / kN);
  std::mt19937_64 gen(99);
  int window_covers = 0, flagged = 0, widened_covers = 0;
  std::vector<double> windowed, binned, texp, error_ratio;
  for (int k = 0; k < kSeries; ++k) {
    const SeriesAnalysis a = analyse_series(two_modes(kN, 0.1, phi_slow, phi_fast, gen), 1.5, 1);
    ASSERT_TRUE(a.gamma.tau_int && a.binned.tau_int);
    windowed.push_back(*a.gamma.tau_int);
    binned.push_back(*a.binned.tau_int);
    if (a.texp.tau_exp) texp.push_back(*a.texp.tau_exp);
    if (std::fabs(*a.gamma.tau_int - exact) <= *a.gamma.tau_int_error) ++window_covers;
    if (a.slow_mode) {
      ++flagged;
      EXPECT_TRUE(has(a.warnings, "slow-mode", "a slow mode the window misses"));
    }
    if (std::fabs(*a.tau_int - exact) <= *a.tau_int_error) ++widened_covers;
    error_ratio.push_back(*a.error_of_mean / exact_error_of_mean);
  }
  const auto w = spread_of(windowed), b = spread_of(binned), e = spread_of(error_ratio);
  std::printf(
      "two modes, exact tau_int %.2f: windowed %.3f (spread %.3f, covers %d/%d), binned %.3f (spread %.3f), "
      "flagged %d/%d, widened error covers %d/%d, error_of_mean / exact %.3f (spread %.3f), "
      "tau_exp %.1f (%zu estimates)\n",
      exact, w.mean, w.sd, window_covers, kSeries, b.mean, b.sd, flagged, kSeries, widened_covers, kSeries, e.mean,
      e.sd, spread_of(texp).mean, texp.size());
  EXPECT_LT(w.mean, 0.8 * exact);          // the window alone misses the slow mode
  EXPECT_LE(window_covers, kSeries / 10);  // and its error bar does not say so
  EXPECT_NEAR(b.mean, exact, 0.15 * exact);
  EXPECT_GE(flagged, kSeries * 9 / 10);
  EXPECT_GE(widened_covers, kSeries * 3 / 4);
  EXPECT_NEAR(e.mean, 1.0, 0.15);  // the widened error of the mean is about right
  // The tail belongs to the slow mode: tau_exp = -1/ln(phi_slow) = 50.0.
  EXPECT_NEAR(spread_of(texp).mean, -1.0 / std::log(phi_slow), 10.0);
}

// On single-exponential series the checks stay quiet (false alarms at the
// rate their thresholds imply, here at most a few in a hundred), the binned
// estimate agrees with the exact tau_int, and tau_exp with -1/ln(phi).
TEST(SeriesAnalysis, QuietOnSingleExponentials) {
  constexpr int kSeries = 100;
  for (double phi : {0.0, 0.5, 0.9, 0.99}) {
    std::mt19937_64 gen(321 + static_cast<int>(phi * 100));
    const std::int64_t n = phi > 0.95 ? 100000 : 20000;
    int alarms = 0, texp_covers = 0, texp_count = 0;
    std::vector<double> binned, texp;
    for (int k = 0; k < kSeries; ++k) {
      const SeriesAnalysis a = analyse_series(ar1(n, phi, gen), 1.5, 1);
      if (a.slow_mode || a.drift) ++alarms;
      if (a.binned.tau_int) binned.push_back(*a.binned.tau_int);
      if (a.texp.tau_exp) {
        ++texp_count;
        texp.push_back(*a.texp.tau_exp);
        if (phi > 0 && std::fabs(*a.texp.tau_exp + 1.0 / std::log(phi)) <= *a.texp.error) ++texp_covers;
      }
    }
    const auto b = spread_of(binned);
    std::printf(
        "phi %.2f: false alarms %d/%d, binned %.3f (exact %.3f, spread %.3f, %zu plateaus), "
        "tau_exp %s%.3f, covered %d/%d\n",
        phi, alarms, kSeries, b.mean, ar1_tau(phi), b.sd, binned.size(), texp.empty() ? "none " : "",
        texp.empty() ? 0.0 : spread_of(texp).mean, texp_covers, texp_count);
    EXPECT_LE(alarms, 5) << phi;
    EXPECT_GE(binned.size(), kSeries * 9u / 10) << phi;
    // A cross-check, not an estimate to publish: within 15 % (binning
    // converges from below; the plateau's choice leans a little upwards).
    EXPECT_NEAR(b.mean, ar1_tau(phi), 0.15 * ar1_tau(phi)) << phi;
    if (phi == 0.0) {
      EXPECT_LE(texp_count, kSeries / 10);  // an uncorrelated series has no tail to fit
    } else {
      EXPECT_NEAR(spread_of(texp).mean, -1.0 / std::log(phi), 0.1 * -1.0 / std::log(phi)) << phi;
      EXPECT_GE(texp_covers, texp_count * 6 / 10) << phi;  // the error is an upper bound
    }
  }
}

// A series that starts away from equilibrium: the first tenth differs from
// the rest, and the summary says thermalisation was too short.
TEST(SeriesAnalysis, FlagsDriftOfTheFirstSamples) {
  std::mt19937_64 gen(17);
  std::vector<double> x = ar1(20000, 0.9, gen);
  for (int i = 0; i < 1000; ++i) x[i] += 1.0;  // the first 5 %
  const SeriesAnalysis a = analyse_series(x, 1.5, 1);
  EXPECT_TRUE(a.drift);
  EXPECT_TRUE(has(a.warnings, "thermalisation-too-short", "thermalisation too short"));
  // Started at 100 standard deviations, relaxing with tau_exp = 100.
  std::vector<double> y = ar1(100000, 0.99, gen);
  double start = 100.0;
  for (auto& v : y) {
    v += start;
    start *= 0.99;
  }
  EXPECT_TRUE(analyse_series(y, 1.5, 1).drift);
}

// The derived counts: N / (2 tau_int) effective samples, and the sweeps
// still needed for a 1 % error of the mean; none for a zero mean or a run
// already precise enough.
TEST(SeriesAnalysis, EffectiveSamplesAndSweepsStillNeeded) {
  std::mt19937_64 gen(23);
  std::vector<double> x = ar1(20000, 0.5, gen);
  for (auto& v : x) v = 10.0 + v;  // error of the mean about sqrt(3/20000) = 0.012, 0.12 %
  const SeriesAnalysis a = analyse_series(x, 1.5, 3);
  ASSERT_TRUE(a.tau_int && a.effective_samples && a.sweeps_for_1pct);
  EXPECT_DOUBLE_EQ(*a.effective_samples, 20000 / (2.0 * *a.tau_int));
  EXPECT_EQ(*a.sweeps_for_1pct, 0.0);
  for (auto& v : x) v = (v - 10.0) * 100.0 + 1.0;  // error about 1.2, mean 1
  const SeriesAnalysis b = analyse_series(x, 1.5, 3);
  const double rel = *b.error_of_mean / std::fabs(b.gamma.mean);
  const double needed_samples = 20000 * (rel / 0.01) * (rel / 0.01);
  EXPECT_NEAR(*b.sweeps_for_1pct, 3.0 * (needed_samples - 20000), 3.0);
  EXPECT_GT(*b.sweeps_for_1pct, 1e8);
  // Nothing for a constant series.
  const SeriesAnalysis c = analyse_series(std::vector<double>(1000, 2.0), 1.5, 1);
  EXPECT_FALSE(c.tau_int || c.error_of_mean || c.effective_samples || c.sweeps_for_1pct);
  EXPECT_TRUE(has(c.warnings, "constant-series", "constant series"));
}

}  // namespace
}  // namespace cgpotts
