#include "analysis/autocovariance.h"

#include <fftw3.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace cgpotts {
namespace {

// FFTW's planner is not safe to call from several threads at once; the
// cache below is used by one caller at a time.
std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}

struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

// One in-place buffer of 2 (m/2 + 1) doubles: the padded series, then its
// spectrum, then the autocovariance.
struct Plans {
  std::int64_t m = 0;
  std::unique_ptr<double, FftwFree> data;
  fftw_plan forward = nullptr, backward = nullptr;

  void release() {
    if (forward) fftw_destroy_plan(forward);
    if (backward) fftw_destroy_plan(backward);
    forward = backward = nullptr;
    data.reset();
    m = 0;
  }
  void prepare(std::int64_t length) {
    if (length == m) return;
    release();
    data.reset(static_cast<double*>(fftw_malloc(sizeof(double) * 2 * (length / 2 + 1))));
    if (!data) throw std::bad_alloc();
    auto* spec = reinterpret_cast<fftw_complex*>(data.get());
    // FFTW_ESTIMATE: the plan, and so every bit of the result, does not
    // depend on timings.
    forward = fftw_plan_dft_r2c_1d(static_cast<int>(length), data.get(), spec, FFTW_ESTIMATE);
    backward = fftw_plan_dft_c2r_1d(static_cast<int>(length), spec, data.get(), FFTW_ESTIMATE);
    m = length;
  }
  ~Plans() { release(); }
};

// The plans of the last few lengths (the series, the rest of it that the
// drift check analyses, the lags of the running sum), the oldest replaced
// first: a run analyses several series of the same length.
Plans& cached_plans(std::int64_t length) {
  static Plans cache[3];
  static int next = 0;
  for (Plans& p : cache)
    if (p.m == length) return p;
  Plans& p = cache[next];
  next = (next + 1) % 3;
  p.prepare(length);
  return p;
}

bool small_factors(std::int64_t n) {
  for (std::int64_t f : {2, 3, 5, 7})
    while (n % f == 0) n /= f;
  return n == 1;
}

}  // namespace

std::int64_t smooth_length(std::int64_t count) {
  std::int64_t m = std::max<std::int64_t>(count, 2);
  while (!small_factors(m)) ++m;
  return m;
}

std::int64_t fft_length(std::int64_t n) { return smooth_length(2 * n); }

std::vector<double> autocovariance(std::span<const double> x, double mean, std::int64_t max_lag) {
  const auto n = static_cast<std::int64_t>(x.size());
  max_lag = std::min(max_lag, n - 1);
  if (max_lag < 0) return {};
  // Zero padding to n + max_lag points: no lag up to max_lag wraps around.
  const std::int64_t m = smooth_length(n + max_lag);
  // The plans (and their twiddle factors) and buffers are kept for the
  // next series: a run analyses several of the same length.
  std::lock_guard<std::mutex> lock(cache_mutex());
  Plans& p = cached_plans(m);
  double* r = p.data.get();
  for (std::int64_t i = 0; i < n; ++i) r[i] = x[static_cast<std::size_t>(i)] - mean;
  std::fill(r + n, r + m, 0.0);
  fftw_execute(p.forward);
  auto* s = reinterpret_cast<fftw_complex*>(p.data.get());
  for (std::int64_t k = 0; k < m / 2 + 1; ++k) {
    s[k][0] = s[k][0] * s[k][0] + s[k][1] * s[k][1];
    s[k][1] = 0.0;
  }
  fftw_execute(p.backward);
  std::vector<double> gamma(static_cast<std::size_t>(max_lag + 1));
  const double scale = 1.0 / static_cast<double>(m);
  for (std::int64_t t = 0; t <= max_lag; ++t)
    gamma[static_cast<std::size_t>(t)] = r[t] * scale / static_cast<double>(n - t);
  return gamma;
}

}  // namespace cgpotts
