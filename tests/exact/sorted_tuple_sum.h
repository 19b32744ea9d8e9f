// The occupation sum as first written: sorted tuples n_1 >= ... >= n_q, each
// with its number of orderings, the conditional moments of every row added
// tuple by tuple, pruned 80 below the running maximum. Kept as the literal
// version the convolution in src/exact is checked against, on graphs too
// large for the plain sum over every tuple.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "exact/random_graph.h"
#include "meas/observable_rows.h"

namespace cgpotts::testing_exact {

// Tuples whose weight is this far (as a logarithm) below the largest seen
// are left out: e^-80 ~ 2e-35 of the total each.
constexpr long double kPrune = 80.0L;

// The accumulated conditional first and second moments of rows 1..10.
struct Sums {
  long double w = 0;
  std::array<long double, 11> m1{}, m2{};
  void scale(long double f) {
    w *= f;
    for (auto& x : m1) x *= f;
    for (auto& x : m2) x *= f;
  }
};

class SortedTupleSum {
 public:
  SortedTupleSum(std::int64_t v, std::int32_t q, double pb, const ClusterMoments* clusters)
      : v_(v), q_(q), pb_(pb), clusters_(clusters) {
    lq_ = std::log1p(-static_cast<long double>(pb));
    lf_.assign(static_cast<std::size_t>(v + 1), 0.0L);
    for (std::int64_t n = 2; n <= v; ++n) lf_[n] = lf_[n - 1] + std::log(static_cast<long double>(n));
    edges_ = static_cast<long double>(v) * static_cast<long double>(v - 1) / 2.0L;
    static const long double kOrderings[5] = {1, 1, 2, 6, 24};
    for (int i = 0; i <= 4; ++i) log_order_[i] = std::log(kOrderings[i]);
  }

  void run() {
    std::array<std::int64_t, 4> n{};
    top_ = symmetric_peak();
    enumerate(0, v_, v_, n, lf_[v_]);
  }
  const Sums& sums() const { return s_; }

 private:
  long double pairs_of(std::int64_t x) const { return static_cast<long double>(x * (x - 1) / 2); }

  long double log_weight(const std::array<std::int64_t, 4>& n) const {
    long double pairs = 0, lw = lf_[v_];
    for (int s = 0; s < q_; ++s) {
      pairs += pairs_of(n[s]);
      lw -= lf_[n[s]];
    }
    // The orderings of the tuple: q! over the factorials of its runs of equal values.
    lw += log_order_[q_];
    for (int s = 0; s < q_;) {
      int run = 1;
      while (s + run < q_ && n[s + run] == n[s]) ++run;
      lw -= log_order_[run];
      s += run;
    }
    return lw - pairs * lq_;
  }

  // The largest log weight among the tuples (x, the rest shared as equally
  // as can be): the peaks of both phases are of this form, so pruning
  // against it from the start (it is a real tuple's weight, so no more than
  // the largest) keeps the walks short before the sum reaches the peaks.
  long double symmetric_peak() const {
    long double best = -INFINITY;
    std::array<std::int64_t, 4> n{};
    for (std::int64_t x = (v_ + q_ - 1) / q_; x <= v_; ++x) {
      const std::int64_t rest = v_ - x;
      n[0] = x;
      for (int s = 1; s < q_; ++s) n[s] = rest / (q_ - 1) + (s <= rest % (q_ - 1) ? 1 : 0);
      if (q_ > 1 && n[1] > x) continue;
      best = std::max(best, log_weight(n));
    }
    return best;
  }

  // An upper bound of what `left` parts summing to rest, each at most cap,
  // add to a log weight: the factorials are smallest for parts as equal as
  // can be, the pairs most for parts as unequal as can be.
  long double bound(std::int64_t rest, int left, std::int64_t cap) const {
    const std::int64_t r = rest / left, e = rest % left;
    const long double factorials = e * lf_[r + 1] + (left - e) * lf_[r];
    const std::int64_t full = cap > 0 ? rest / cap : 0, rem = rest - full * cap;
    const long double pairs = full * pairs_of(cap) + pairs_of(rem);
    return -factorials - pairs * lq_ + log_order_[q_];
  }

  // n[0] >= n[1] >= ... >= n[q-1] >= 0, summing to V; `prefix` is the log
  // weight of the parts placed so far (without their orderings).
  void enumerate(int i, std::int64_t rest, std::int64_t cap, std::array<std::int64_t, 4>& n, long double prefix) {
    const int left = q_ - i;  // parts still to place, this one included
    if (left == 1) {
      n[i] = rest;
      add(n);
      return;
    }
    if (prefix + bound(rest, left, cap) < top_ - kPrune) return;
    if (left == 2) {
      last_two(i, rest, cap, n);
      return;
    }
    const std::int64_t lo = (rest + left - 1) / left;
    for (std::int64_t x = std::min(cap, rest); x >= lo; --x) {
      n[i] = x;
      enumerate(i + 1, rest - x, x, n, prefix - lf_[x] - pairs_of(x) * lq_);
    }
  }

  // The last two parts x >= rest - x. As a function of x their log weight
  // g(x) = -log x! - log (rest-x)! - (pairs) log(1-pb) rises and then falls
  // (its difference log((rest-x)/(x+1)) + |log(1-pb)| (2x+1-rest) is concave
  // for x >= (rest-1)/2 and 0 there), so the sum starts at the peak, found by
  // bisection on the sign of the difference, and walks out both ways until
  // the weights are negligible.
  void last_two(int i, std::int64_t rest, std::int64_t cap, std::array<std::int64_t, 4>& n) {
    const std::int64_t lo = (rest + 1) / 2, hi = std::min(cap, rest);
    if (lo > hi) return;
    auto rising = [&](std::int64_t x) {  // g(x+1) > g(x)
      return std::log(static_cast<long double>(rest - x) / static_cast<long double>(x + 1)) -
                 lq_ * static_cast<long double>(2 * x + 1 - rest) >
             0;
    };
    std::int64_t a = lo, b = hi;  // the peak is the first x in [a, b] that does not rise
    while (a < b) {
      const std::int64_t mid = a + (b - a) / 2;
      if (rising(mid)) a = mid + 1;
      else b = mid;
    }
    // Orderings change the weight by at most log 24 along the walk.
    const long double margin = kPrune + log_order_[4];
    for (std::int64_t x = a; x >= lo; --x) {
      n[i] = x;
      n[i + 1] = rest - x;
      if (add(n) < top_ - margin) break;
    }
    for (std::int64_t x = a + 1; x <= hi; ++x) {
      n[i] = x;
      n[i + 1] = rest - x;
      if (add(n) < top_ - margin) break;
    }
  }

  // Adds the tuple n unless negligible; returns its log weight.
  long double add(const std::array<std::int64_t, 4>& n) {
    const long double lw = log_weight(n);
    long double pairs = 0;
    for (int s = 0; s < q_; ++s) pairs += pairs_of(n[s]);
    if (lw < top_ - kPrune) return lw;
    if (lw > top_) {
      if (s_.w > 0) s_.scale(std::exp(top_ - lw));
      top_ = lw;
    }
    const long double w = std::exp(lw - top_);
    s_.w += w;

    const long double x = pairs / edges_, x2 = x * x;
    auto put = [&](int row, long double mean, long double sq) {
      s_.m1[row] += w * mean;
      s_.m2[row] += w * sq;
    };
    put(kEnergy, -x, x2);
    put(kEnergySq, x2, x2 * x2);
    if (q_ >= 2) {
      const long double vv = static_cast<long double>(v_) * v_;
      const long double a = (q_ * (2.0L * pairs + v_) / vv - 1.0L) / (q_ - 1);
      put(kM2, a, a * a);
      put(kM4, a * a, a * a * a * a);
    }
    // Bond count b ~ Binomial(N, pb): raw moments from the factorial ones.
    const long double p = pb_, f1 = pairs * p, f2 = f1 * (pairs - 1) * p, f3 = f2 * (pairs - 2) * p,
                      f4 = f3 * (pairs - 3) * p;
    const long double e1 = f1, e2 = f2 + f1, e3 = f3 + 3 * f2 + f1, e4 = f4 + 6 * f3 + 7 * f2 + f1;
    const long double dv = static_cast<long double>(v_), pe = p * edges_, c = 1.0L - p;
    put(kBondDensity, e1 / dv, e2 / (dv * dv));
    put(kBondDensitySq, e2 / (dv * dv), e4 / (dv * dv * dv * dv));
    put(kEnergyBonds, -e1 / pe, e2 / (pe * pe));
    put(kEnergyBondsSq, (e2 - c * e1) / (pe * pe), (e4 - 2 * c * e3 + c * c * e2) / (pe * pe * pe * pe));
    if (clusters_) {
      long double s2 = 0, v2 = 0, s4 = 0, v4 = 0;
      for (int s = 0; s < q_; ++s) {
        s2 += clusters_->s2_mean[n[s]];
        v2 += clusters_->s2_var[n[s]];
        s4 += clusters_->s4_mean[n[s]];
        v4 += clusters_->s4_var[n[s]];
      }
      const long double d2 = dv * dv, d4 = d2 * d2;
      put(kClusterS2, s2 / d2, (s2 * s2 + v2) / (d4));
      put(kClusterS4, s4 / d4, (s4 * s4 + v4) / (d4 * d4));
    }
    return lw;
  }

  std::int64_t v_;
  std::int32_t q_;
  double pb_;
  const ClusterMoments* clusters_;
  long double lq_ = 0, edges_ = 0, top_ = -INFINITY;
  long double log_order_[5] = {};
  std::vector<long double> lf_;
  Sums s_;
};

}  // namespace cgpotts::testing_exact
