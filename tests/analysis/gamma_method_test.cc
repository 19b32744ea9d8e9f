// The Gamma method against processes with exact autocorrelation times.
#include "analysis/gamma_method.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "analysis/autocovariance.h"
#include "analysis/processes.h"

namespace cgpotts {
namespace {

using testing::ar1;
using testing::ar1_tau;
using testing::spread_of;

// Gamma(t) by FFT equals the plain sum over pairs, for lengths where the
// padding, an odd FFT length and the last lag could go wrong.
TEST(Autocovariance, EqualsThePlainSumOverPairs) {
  std::mt19937_64 gen(7);
  for (std::int64_t n : {1, 2, 3, 7, 64, 1000, 1001}) {
    std::vector<double> x = ar1(n, 0.6, gen);
    for (auto& v : x) v += 3.0;
    double mean = 0.0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(n);
    // All lags, and fewer (the padding then shorter, down to n + max_lag
    // points): no lag may wrap around.
    for (std::int64_t max_lag : {n - 1, n / 2, n / 3, std::int64_t{1}}) {
      const std::vector<double> g = autocovariance(x, mean, max_lag);
      ASSERT_EQ(g.size(), static_cast<std::size_t>(std::min(max_lag, n - 1) + 1)) << n;
      for (std::int64_t t = 0; t < static_cast<std::int64_t>(g.size()); ++t) {
        double s = 0.0;
        for (std::int64_t i = 0; i + t < n; ++i) s += (x[i] - mean) * (x[i + t] - mean);
        s /= static_cast<double>(n - t);
        EXPECT_NEAR(g[t], s, 1e-12 * (1.0 + std::fabs(s))) << "n " << n << " max lag " << max_lag << " lag " << t;
      }
    }
  }
  EXPECT_EQ(fft_length(1000), 2000);
  EXPECT_EQ(fft_length(1001), 2016);
  EXPECT_EQ(smooth_length(1501), 1512);
  EXPECT_EQ(smooth_length(0), 2);
}

struct Coverage {
  double phi;
  std::int64_t n;
};

// Over independent series started in equilibrium: the estimate of tau_int
// is unbiased within its spread, tau +- error covers the exact value and
// mean +- error_of_mean the exact mean 0 at close to the one-sigma rate.
// The tolerance of a rate is three binomial standard deviations.
TEST(GammaMethod, UnbiasedWithNominalCoverageOnAr1) {
  constexpr int kSeries = 300;                            // about 2 s in all
  const double nominal = std::erf(1.0 / std::sqrt(2.0));  // 0.6827
  const double rate_tol = 3.0 * std::sqrt(nominal * (1.0 - nominal) / kSeries);
  for (Coverage c : {Coverage{0.0, 10000}, Coverage{0.5, 10000}, Coverage{0.9, 20000}, Coverage{0.99, 50000}}) {
    std::mt19937_64 gen(1000 + static_cast<int>(100 * c.phi));
    const double exact = ar1_tau(c.phi);
    std::vector<double> taus, errors;
    int tau_covers = 0, mean_covers = 0;
    for (int k = 0; k < kSeries; ++k) {
      const std::vector<double> x = ar1(c.n, c.phi, gen);
      const TauEstimate e = gamma_method(x);
      ASSERT_TRUE(e.tau_int && e.tau_int_error && e.error_of_mean);
      taus.push_back(*e.tau_int);
      errors.push_back(*e.tau_int_error);
      if (std::fabs(*e.tau_int - exact) <= *e.tau_int_error) ++tau_covers;
      if (std::fabs(e.mean) <= *e.error_of_mean) ++mean_covers;
      EXPECT_NEAR(*e.error_of_mean, std::sqrt(2.0 * *e.tau_int * e.variance / c.n), 1e-12);
    }
    const auto sp = spread_of(taus);
    const double tau_rate = static_cast<double>(tau_covers) / kSeries;
    const double mean_rate = static_cast<double>(mean_covers) / kSeries;
    const double mean_error = spread_of(errors).mean;
    std::printf(
        "phi %.2f N %lld: tau %.4f (exact %.4f), spread %.4f, mean error %.4f, tau covered %.3f, "
        "mean covered %.3f\n",
        c.phi, static_cast<long long>(c.n), sp.mean, exact, sp.sd, mean_error, tau_rate, mean_rate);
    EXPECT_NEAR(sp.mean, exact, 3.0 * sp.sd / std::sqrt(kSeries)) << "phi " << c.phi;
    // The error formula of the window errs on the safe side by up to about
    // 20 % at these lengths (coverage up to about 0.77); it must not
    // understate the error.
    EXPECT_GT(tau_rate, nominal - rate_tol) << "phi " << c.phi;
    EXPECT_LT(tau_rate, nominal + 0.1 + rate_tol) << "phi " << c.phi;
    EXPECT_GT(mean_error / sp.sd, 0.9) << "phi " << c.phi;
    EXPECT_LT(mean_error / sp.sd, 1.35) << "phi " << c.phi;
    EXPECT_NEAR(mean_rate, nominal, rate_tol) << "phi " << c.phi;
  }
}

// The series that have no autocorrelation time give none, with a reason.
TEST(GammaMethod, NoEstimateWithoutFluctuations) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<double> x;
    const char *warning, *code;
  };
  for (const Case& c : {Case{"empty", {}, "fewer than 2 samples", "few-samples"},
                        Case{"one sample", {2.5}, "fewer than 2", "few-samples"},
                        Case{"constant", std::vector<double>(1000, -0.75), "constant series", "constant-series"},
                        Case{"not finite", {1.0, nan, 2.0, 3.0}, "not finite", "not-finite"}}) {
    const TauEstimate e = gamma_method(c.x);
    EXPECT_FALSE(e.tau_int) << c.what;
    EXPECT_FALSE(e.tau_int_error) << c.what;
    EXPECT_FALSE(e.error_of_mean) << c.what;
    ASSERT_EQ(e.warnings.size(), 1u) << c.what;
    EXPECT_NE(e.warnings[0].text.find(c.warning), std::string::npos) << c.what << ": " << e.warnings[0].text;
    EXPECT_EQ(e.warnings[0].code, c.code) << c.what;
  }
  EXPECT_EQ(gamma_method(std::vector<double>(10, -0.75)).mean, -0.75);
}

// A series too short for its correlations says so (and still gives numbers,
// which the warnings qualify); a long uncorrelated one raises no warning.
TEST(GammaMethod, WarnsOfARunTooShort) {
  std::mt19937_64 gen(11);
  auto has = [](const TauEstimate& e, const char* text) {
    for (const auto& w : e.warnings)
      if (w.text.find(text) != std::string::npos) return true;
    return false;
  };
  const TauEstimate short_run = gamma_method(ar1(5000, 0.99, gen));
  EXPECT_TRUE(has(short_run, "below 100: run too short"));
  // Four samples: rho(1) = 0.2, W = 1 = N/4; tau_int = 3.0625 / 3.375 after
  // the bias correction (Gamma(0) = 1.25 + 1.75/4, Gamma(1) = 0.25 + 1.75/4).
  const TauEstimate tiny = gamma_method(std::vector<double>{1, 2, 4, 3});
  EXPECT_EQ(tiny.window, 1);
  ASSERT_TRUE(tiny.tau_int);
  EXPECT_NEAR(*tiny.tau_int, 3.0625 / 3.375, 1e-14);
  EXPECT_NEAR(tiny.variance, 1.6875, 1e-14);
  EXPECT_TRUE(has(tiny, "reaches N/4"));
  EXPECT_TRUE(gamma_method(ar1(20000, 0.0, gen)).warnings.empty());
}

// rho(t) is given for t = 0..N/2, the lags the window is searched over,
// for even and odd N; rho(0) = 1.
TEST(GammaMethod, RhoReachesHalfTheSeries) {
  std::mt19937_64 gen(5);
  for (std::size_t n : {4000u, 4001u}) {
    std::vector<double> rho;
    const TauEstimate e = gamma_method(ar1(n, 0.5, gen), 1.5, &rho);
    ASSERT_TRUE(e.tau_int);
    EXPECT_EQ(rho.size(), n / 2 + 1) << n;
    EXPECT_DOUBLE_EQ(rho[0], 1.0);
  }
}

// S sets the window: a larger S gives a longer window.
TEST(GammaMethod, LargerSGivesALongerWindow) {
  std::mt19937_64 gen(5);
  const std::vector<double> x = ar1(50000, 0.9, gen);
  const TauEstimate a = gamma_method(x, 1.0), b = gamma_method(x, 1.5), c = gamma_method(x, 3.0);
  EXPECT_LT(a.window, b.window);
  EXPECT_LT(b.window, c.window);
}

}  // namespace
}  // namespace cgpotts
