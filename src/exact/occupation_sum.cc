#include "exact/occupation_sum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cgpotts {
namespace {

// Weighted sums over a set of tuples, relative to a common scale: w = sum of
// the weights, ak[k] = sum of w a^k, and the cluster sums.
struct Sums {
  long double w = 0;
  long double ak[5] = {};  // ak[0] unused (it is w)
  long double m2 = 0, m2_sq = 0, v2 = 0, m4 = 0, m4_sq = 0, v4 = 0;

  void add(const Sums& x, long double f) {
    w += f * x.w;
    for (int k = 1; k <= 4; ++k) ak[k] += f * x.ak[k];
    m2 += f * x.m2;
    m2_sq += f * x.m2_sq;
    v2 += f * x.v2;
    m4 += f * x.m4;
    m4_sq += f * x.m4_sq;
    v4 += f * x.v4;
  }
};

// The sums of the tuples (x, y): every pair of a tuple of x and one of y,
// their a and cluster sums added.
Sums combine(const Sums& x, const Sums& y) {
  Sums r;
  r.w = x.w * y.w;
  const long double xa[5] = {x.w, x.ak[1], x.ak[2], x.ak[3], x.ak[4]};
  const long double ya[5] = {y.w, y.ak[1], y.ak[2], y.ak[3], y.ak[4]};
  static const long double binom[5][5] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}};
  for (int k = 1; k <= 4; ++k)
    for (int j = 0; j <= k; ++j) r.ak[k] += binom[k][j] * xa[j] * ya[k - j];
  r.m2 = x.m2 * y.w + x.w * y.m2;
  r.m2_sq = x.m2_sq * y.w + 2 * x.m2 * y.m2 + x.w * y.m2_sq;
  r.v2 = x.v2 * y.w + x.w * y.v2;
  r.m4 = x.m4 * y.w + x.w * y.m4;
  r.m4_sq = x.m4_sq * y.w + 2 * x.m4 * y.m4 + x.w * y.m4_sq;
  r.v4 = x.v4 * y.w + x.w * y.v4;
  return r;
}

class Occupations {
 public:
  Occupations(std::int64_t v, std::int32_t q, double pb, const ClusterMoments* clusters)
      : v_(v), q_(q), clusters_(clusters) {
    c_ = -std::log1p(-static_cast<long double>(pb));
    // Tables of the one-state terms where the sum visits most n (q >= 3);
    // with one or two states only the few terms near the peak are needed,
    // made when asked for, so the largest builds' graphs take no memory.
    if (q >= 3) {
      log_a_.resize(static_cast<std::size_t>(v + 1));
      t_.resize(static_cast<std::size_t>(v + 1));
      for (std::int64_t n = 0; n <= v; ++n) {
        log_a_[n] = make_log_a(n);
        t_[n] = make_t(n);
      }
    }
  }

  // log of the one-state weight, -log n! + c n(n-1)/2, with log n! from
  // lgamma for each n: a running sum of log k would pile up its rounding
  // along n and tilt the weights.
  long double make_log_a(std::int64_t n) const {
    return -std::lgamma(static_cast<long double>(n) + 1) + c_ * static_cast<long double>(n * (n - 1) / 2);
  }
  // The one-state part of a: q (n - V/q)^2 / ((q-1) V^2).
  long double make_t(std::int64_t n) const {
    const long double d = static_cast<long double>(n) - static_cast<long double>(v_) / q_;
    return q_ > 1 ? q_ * d * d / ((q_ - 1) * static_cast<long double>(v_) * v_) : 0.0L;
  }
  long double log_a(std::int64_t n) const { return log_a_.empty() ? make_log_a(n) : log_a_[n]; }
  long double t(std::int64_t n) const { return t_.empty() ? make_t(n) : t_[n]; }

  // The one-state term of n vertices (weight 1 relative to log_a_[n]).
  Sums single(std::int64_t n) const {
    Sums s;
    s.w = 1;
    const long double t = this->t(n);
    s.ak[1] = t;
    s.ak[2] = t * t;
    s.ak[3] = t * t * t;
    s.ak[4] = t * t * t * t;
    if (clusters_) {
      s.m2 = clusters_->s2_mean[n];
      s.m2_sq = s.m2 * s.m2;
      s.v2 = clusters_->s2_var[n];
      s.m4 = clusters_->s4_mean[n];
      s.m4_sq = s.m4 * s.m4;
      s.v4 = clusters_->s4_var[n];
    }
    return s;
  }

  // The peak of n -> log_a(n) + log_a(s - n) over n >= s/2: on that half the
  // difference log((s-n)/(n+1)) + c (2n+1-s) of consecutive terms is concave
  // and 0 at n = (s-1)/2, so it is positive up to the peak and not after;
  // bisection on its sign finds the first n where it is not.
  std::int64_t pair_peak(std::int64_t s) const {
    std::int64_t lo = (s + 1) / 2, hi = s;
    while (lo < hi) {
      const std::int64_t mid = lo + (hi - lo) / 2;
      const long double diff = std::log(static_cast<long double>(s - mid) / static_cast<long double>(mid + 1)) +
                               c_ * static_cast<long double>(2 * mid + 1 - s);
      if (diff > 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  long double pair_log(std::int64_t s, std::int64_t n) const { return log_a(n) + log_a(s - n); }

  // The sum over the ordered pairs (n, s - n), relative to exp(*scale) (the
  // peak term); terms below the peak by kPruneLog are left out (the terms
  // fall monotonically away from the peak on each half).
  Sums pair(std::int64_t s, long double* scale) const {
    const std::int64_t peak = pair_peak(s);
    const long double top = pair_log(s, peak);
    *scale = top;
    Sums sum;
    // The weights need only double precision once their logarithm is taken
    // relative to the peak; the sums stay long double.
    auto term = [&](std::int64_t n) {
      const long double lw = pair_log(s, n) - top;
      if (lw < -kPruneLog) return false;
      // n and s - n in either order; once when they are equal.
      const long double f = std::exp(static_cast<double>(lw)) * (2 * n == s ? 1 : 2);
      const long double y = t(n) + t(s - n), fy = f * y, fy2 = fy * y;
      sum.w += f;
      sum.ak[1] += fy;
      sum.ak[2] += fy2;
      sum.ak[3] += fy2 * y;
      sum.ak[4] += fy2 * y * y;
      if (clusters_) {
        const long double m2 = clusters_->s2_mean[n] + clusters_->s2_mean[s - n];
        const long double m4 = clusters_->s4_mean[n] + clusters_->s4_mean[s - n];
        sum.m2 += f * m2;
        sum.m2_sq += f * m2 * m2;
        sum.v2 += f * (clusters_->s2_var[n] + clusters_->s2_var[s - n]);
        sum.m4 += f * m4;
        sum.m4_sq += f * m4 * m4;
        sum.v4 += f * (clusters_->s4_var[n] + clusters_->s4_var[s - n]);
      }
      return true;
    };
    for (std::int64_t n = peak; n >= (s + 1) / 2 && term(n); --n) {
    }
    for (std::int64_t n = peak + 1; n <= s && term(n); ++n) {
    }
    return sum;
  }

  OccupationMoments run() {
    Sums total;
    if (q_ == 1) {
      total = single(v_);
    } else if (q_ == 2) {
      long double scale = 0;  // the sums are relative to it, and only their ratios are used
      total = pair(v_, &scale);
    } else {
      // Bounds of every pair sum: its peak term and peak + log(count).
      std::vector<long double> peak(static_cast<std::size_t>(v_ + 1));
      for (std::int64_t s = 0; s <= v_; ++s) peak[s] = pair_log(s, pair_peak(s));
      auto other = [&](std::int64_t s) { return q_ == 3 ? log_a(v_ - s) : peak[v_ - s]; };
      auto other_count = [&](std::int64_t s) {
        return q_ == 3 ? 0.0L : std::log(static_cast<long double>(v_ - s + 1));
      };
      long double top = -INFINITY;
      for (std::int64_t s = 0; s <= v_; ++s) top = std::max(top, peak[s] + other(s));
      // The pair sums made so far, by s (only those of the kept s are made).
      std::vector<std::int32_t> slot(static_cast<std::size_t>(v_ + 1), -1);
      std::vector<Sums> pairs;
      std::vector<long double> pair_scale;
      auto pair_of = [&](std::int64_t s) -> std::int32_t {
        if (slot[s] < 0) {
          long double sc = 0;
          pairs.push_back(pair(s, &sc));
          pair_scale.push_back(sc);
          slot[s] = static_cast<std::int32_t>(pairs.size() - 1);
        }
        return slot[s];
      };
      for (std::int64_t s = 0; s <= v_; ++s) {
        const long double bound = peak[s] + std::log(static_cast<long double>(s + 1)) + other(s) + other_count(s);
        if (bound < top - kPruneLog) continue;
        const std::int32_t b = pair_of(s);
        if (q_ == 3) {
          total.add(combine(pairs[b], single(v_ - s)), std::exp(pair_scale[b] + log_a(v_ - s) - top));
        } else {
          const std::int32_t c = pair_of(v_ - s);
          total.add(combine(pairs[b], pairs[c]), std::exp(pair_scale[b] + pair_scale[c] - top));
        }
      }
    }
    OccupationMoments out;
    const long double w = total.w;
    const long double e1 = total.ak[1] / w, e2 = total.ak[2] / w, e3 = total.ak[3] / w, e4 = total.ak[4] / w;
    out.a_mean = e1;
    out.central[2] = std::max(0.0L, e2 - e1 * e1);
    out.central[3] = e3 - 3 * e1 * e2 + 2 * e1 * e1 * e1;
    out.central[4] = std::max(0.0L, e4 - 4 * e1 * e3 + 6 * e1 * e1 * e2 - 3 * e1 * e1 * e1 * e1);
    out.m2 = total.m2 / w;
    out.m2_sq = total.m2_sq / w;
    out.v2 = total.v2 / w;
    out.m4 = total.m4 / w;
    out.m4_sq = total.m4_sq / w;
    out.v4 = total.v4 / w;
    return out;
  }

 private:
  std::int64_t v_;
  std::int32_t q_;
  const ClusterMoments* clusters_;
  long double c_ = 0;                   // -log(1 - pb)
  std::vector<long double> log_a_, t_;  // tables of make_log_a and make_t (q >= 3 only)
};

}  // namespace

OccupationMoments occupation_moments(std::int64_t v, std::int32_t q, double pb, const ClusterMoments* clusters) {
  return Occupations(v, q, pb, clusters).run();
}

}  // namespace cgpotts
