// The normalised autocorrelation function of a sample series for lags
// 0..MxLag and its running sum, the integrated autocorrelation time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cgpotts {

inline constexpr int MxLag = 5000;  // largest lag analysed (the files have lags 0..MxLag)

// The sample series of a run: columns 1..4 hold quan(1), quan(3), quan(5),
// quan(7) of each sample (the fifth recorded observable is zero in every
// sample and is not kept). Each column is contiguous.
struct Series {
  std::int64_t totsamp = 0;  // rows: Nsamp*NBlck, one per sample of the run
  std::int64_t posit = 1;    // position of the next free row (1-based)
  std::vector<double> samp;  // column c (1..4) row n (1..totsamp) at (c-1)*totsamp + (n-1)

  // clang-format off
  void allocate(std::int64_t n) { totsamp = n; posit = 1; samp.assign(static_cast<std::size_t>(4 * n), 0.0); }
  // clang-format on
  double* column(int c) { return samp.data() + (c - 1) * totsamp; }
  const double* column(int c) const { return samp.data() + (c - 1) * totsamp; }
};

// auto_[t] for t = 0..MxLag and accu[t + 1] for t = -1..MxLag (accu[0] = -0.5).
void autocorrelation(const double* x, std::int64_t n, double* auto_, double* accu);
// The same with a chosen number of worker threads (at least 1). The values do
// not depend on it: every lag's sum is formed in the same order whatever the
// split of the work.
void autocorrelation(const double* x, std::int64_t n, double* auto_, double* accu, int threads);

// Several series of the same length at once, sharing the threads:
// series i is xs[i], its results go to autos[i] (MxLag + 1 values) and
// accus[i] (MxLag + 2 values).
void autocorrelation_many(int count, const double* const* xs, std::int64_t n, double* const* autos,
                          double* const* accus, int threads);

// The number of threads the analysis uses for n samples by default: the
// hardware's, capped, and 1 when the work is too small to share.
int autocorr_threads(std::int64_t n);

// The 5001 lines of one file (lag, auto, accu).
std::string autocorr_text(const double* auto_, const double* accu);
// The file name for column c (1..4), trailing blanks dropped.
std::string autocorr_file_name(int c, const std::string& ident, const std::string& seedtag);

// The texts of the four files (columns 1..4 of the series, computed in one
// pass on `threads` threads).
std::vector<std::string> autocorr_texts(const Series& series, int threads);

// The normalised autocorrelation of the series: analyses columns 1..4 and
// appends one file each, in column order; stops at the first file that
// fails, with a one-line reason in *err.
bool cal_correlation_normal(const Series& series, const std::string& ident, const std::string& seedtag,
                            std::string* err);
// The same with a chosen number of threads for the computation.
bool cal_correlation_normal(const Series& series, const std::string& ident, const std::string& seedtag,
                            std::string* err, int threads);

}  // namespace cgpotts
