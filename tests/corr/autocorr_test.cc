// The fast autocorrelation against the plain per-lag loop, bit for bit, for
// series lengths around the lag range and for a long series, with one and
// with several threads.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "corr/autocorr.h"
#include "corr/literal_autocorr.h"
#include "corr/series_maker.h"

namespace cgpotts {
namespace {

struct Result {
  std::vector<double> auto_ = std::vector<double>(MxLag + 1, 1234.5);
  std::vector<double> accu = std::vector<double>(MxLag + 2, 1234.5);
};

Result literal_result(const std::vector<double>& x) {
  Result r;
  literal::autocorrelation(x.data(), static_cast<std::int64_t>(x.size()), r.auto_.data(), r.accu.data());
  return r;
}

Result fast_result(const std::vector<double>& x, int threads) {
  Result r;
  autocorrelation(x.data(), static_cast<std::int64_t>(x.size()), r.auto_.data(), r.accu.data(), threads);
  return r;
}

// Every bit, NaN payloads and signs of zero included; reports the first few
// differing entries.
void expect_same_bits(const std::vector<double>& want, const std::vector<double>& got, const std::string& what) {
  ASSERT_EQ(want.size(), got.size());
  int shown = 0;
  for (std::size_t i = 0; i < want.size() && shown < 5; ++i) {
    if (std::bit_cast<std::uint64_t>(want[i]) != std::bit_cast<std::uint64_t>(got[i])) {
      ADD_FAILURE() << what << "[" << i << "]: want " << want[i] << " got " << got[i];
      ++shown;
    }
  }
}

void expect_same(const Result& want, const Result& got, const std::string& what) {
  expect_same_bits(want.auto_, got.auto_, what + " auto");
  expect_same_bits(want.accu, got.accu, what + " accu");
}

constexpr int kThreadCounts[] = {1, 3, 16};

TEST(Autocorrelation, MatchesPlainLoopForLengthsAroundTheLagRange) {
  for (std::int64_t n : {0, 1, 2, 3, 47, 100, 4951, 4999, 5000, 5001, 5002, 5047, 12345}) {
    const std::vector<std::vector<double>> series = {
        testing::correlated_series(n, 0.95, -1.7, 11),
        testing::wild_series(n, 12),
    };
    for (std::size_t s = 0; s < series.size(); ++s) {
      const Result want = literal_result(series[s]);
      for (int threads : kThreadCounts) {
        expect_same(want, fast_result(series[s], threads),
                    "n=" + std::to_string(n) + " series " + std::to_string(s) + " threads " + std::to_string(threads));
      }
    }
  }
}

// The long series: about a hundred chunks of 2048 values, the partial sums
// of every lag carried from one to the next. Under ThreadSanitizer, where
// this length costs some 20 s, a tenth of it runs the same threads over the
// same kind of work: ten chunks, the last one partial.
#if defined(__SANITIZE_THREAD__)
constexpr std::int64_t kLongSeries = 20000;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr std::int64_t kLongSeries = 20000;
#else
constexpr std::int64_t kLongSeries = 200000;
#endif
#else
constexpr std::int64_t kLongSeries = 200000;
#endif

TEST(Autocorrelation, MatchesPlainLoopForALongCorrelatedSeries) {
  const std::vector<double> x = testing::correlated_series(kLongSeries, 0.999, 0.37, 5);
  const Result want = literal_result(x);
  for (int threads : {1, 7}) expect_same(want, fast_result(x, threads), "threads " + std::to_string(threads));
  // A slowly decaying correlation: the integrated time grows well past 0.5.
  EXPECT_GT(want.accu[1001], 10.0);
}

#if CGPOTTS_MAX_SAMP >= 10000000
// The longest series of a larger build, 10^7 samples: every lag's sum runs
// over chunks and threads as for the short ones; the plain loop is taken at
// lags spread over the range only (each is 10^7 products).
TEST(Autocorrelation, MatchesPlainLoopAtSomeLagsOfTheLongestSeries) {
  const std::int64_t n = 10000000;
  const std::vector<double> x = testing::correlated_series(n, 0.99, 0.37, 9);
  const Result got = fast_result(x, autocorr_threads(n));
  for (int t : {0, 1, 2, 13, 14, 47, 48, 49, 1000, 4095, 4096, 4999, 5000}) {
    const double want = literal::autocorrelation_at(x.data(), n, t);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.auto_[t]), std::bit_cast<std::uint64_t>(want)) << "lag " << t;
  }
  for (int t = 0; t <= MxLag; ++t) ASSERT_EQ(got.accu[t + 1], got.accu[t] + got.auto_[t]) << "lag " << t;
}
#endif

TEST(Autocorrelation, SeveralSeriesAtOnceMatchOneAtATime) {
  const std::int64_t n = 7001;
  const std::vector<double> a = testing::correlated_series(n, 0.9, 3.0, 1);
  const std::vector<double> b = testing::wild_series(n, 2);
  const std::vector<double> c(static_cast<std::size_t>(n), 0.25);
  Result ra, rb, rc;
  const double* xs[] = {a.data(), b.data(), c.data()};
  double* autos[] = {ra.auto_.data(), rb.auto_.data(), rc.auto_.data()};
  double* accus[] = {ra.accu.data(), rb.accu.data(), rc.accu.data()};
  autocorrelation_many(3, xs, n, autos, accus, 4);
  expect_same(literal_result(a), ra, "a");
  expect_same(literal_result(b), rb, "b");
  expect_same(literal_result(c), rc, "c");
}

TEST(Autocorrelation, LagZeroIsOneAndTheRunningSumStartsAtMinusOneHalf) {
  const std::vector<double> x = testing::correlated_series(6000, 0.5, 2.0, 3);
  const Result r = fast_result(x, 2);
  EXPECT_EQ(r.accu[0], -0.5);
  EXPECT_EQ(r.auto_[0], 1.0);
  EXPECT_EQ(r.accu[1], 0.5);
  for (int t = 0; t <= MxLag; ++t) ASSERT_EQ(r.accu[t + 1], r.accu[t] + r.auto_[t]) << t;
}

// At t = N the mean product is 0/0; beyond it 0 over a negative count, a
// negative zero, so auto = -mean^2/variance and the running sum stays NaN.
TEST(Autocorrelation, LagsFromTheSeriesLengthOnAreNotANumberOrMinusMeanSquaredOverVariance) {
  const std::int64_t n = 100;
  const std::vector<double> x = testing::correlated_series(n, 0.3, 1.5, 9);
  const Result r = fast_result(x, 3);
  for (int t = 0; t < n; ++t) ASSERT_FALSE(std::isnan(r.auto_[t]) || std::isnan(r.accu[t + 1])) << t;
  EXPECT_TRUE(std::isnan(r.auto_[n]));
  double s1 = 0.0, s2 = 0.0;
  for (double v : x) s1 += v;
  for (double v : x) s2 += v * v;
  const double mean = s1 / n;
  const double variance = s2 / n - std::pow(mean, 2.0);
  for (int t = n + 1; t <= MxLag; ++t) {
    ASSERT_EQ(r.auto_[t], (-0.0 - std::pow(mean, 2.0)) / variance) << t;
    ASSERT_TRUE(std::isnan(r.accu[t + 1])) << t;
  }
}

TEST(Autocorrelation, ZeroMeanGivesNegativeZerosBeyondTheSeriesLength) {
  const std::vector<double> x = {1.0, -1.0, 1.0, -1.0};
  const Result r = fast_result(x, 1);
  EXPECT_EQ(r.auto_[0], 1.0);
  EXPECT_EQ(r.auto_[1], -1.0);
  EXPECT_TRUE(std::isnan(r.auto_[4]));
  for (int t = 5; t <= MxLag; ++t) {
    ASSERT_EQ(r.auto_[t], 0.0) << t;
    ASSERT_TRUE(std::signbit(r.auto_[t])) << t;
  }
  expect_same(literal_result(x), r, "alternating");
}

TEST(Autocorrelation, ZeroVarianceAndNoSamplesGiveNotANumberEverywhere) {
  const std::vector<std::vector<double>> cases = {
      {},                                      // N = 0: the mean is 0/0
      std::vector<double>(6000, 0.0),          // all zero
      {0.0, -0.0, -0.0, 0.0, -0.0, 0.0, 0.0},  // zeros of both signs
      std::vector<double>(5003, 0.0),
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Result r = fast_result(cases[i], 4);
    for (int t = 0; t <= MxLag; ++t) {
      ASSERT_TRUE(std::isnan(r.auto_[t])) << "case " << i << " lag " << t;
      ASSERT_TRUE(std::isnan(r.accu[t + 1])) << "case " << i << " lag " << t;
    }
    expect_same(literal_result(cases[i]), r, "case " + std::to_string(i));
  }
}

TEST(Autocorrelation, DefaultThreadCountIsOneForSmallSeriesAndBoundedOtherwise) {
  EXPECT_EQ(autocorr_threads(0), 1);
  EXPECT_EQ(autocorr_threads(100), 1);
  EXPECT_GE(autocorr_threads(1024000), 1);
  EXPECT_LE(autocorr_threads(1024000), 16);
}

}  // namespace
}  // namespace cgpotts
