// The occupation sums. With n_s vertices in state s, N = sum n_s (n_s - 1)/2
// pairs have equal spins, and the equilibrium law of the occupation numbers
// at bond probability pb is
//   P(n) proportional to V! / prod n_s! (1 - pb)^(-N)
// (sum the joint spin-bond weight over the bonds: each equal-spin pair gives
// 1, each other pair 1 - pb). What a sample measures is the new spins of a
// sweep together with the bonds that were dissolved to make them; in
// equilibrium the pair has that same joint law, so given the spins the bond
// count is Binomial(N, pb) and the bonds inside each group of equal spins
// form an independent G(n_s, pb). Every row is then a sum over the sorted
// occupation tuples, each counted with the number of its orderings, of the
// conditional moments given n: binomial factorial moments for the bonds, the
// component moments of G(n_s, pb) for the cluster rows.
#include "exact/exact_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "exact/ising_chain.h"
#include "exact/random_graph.h"
#include "input/param_line.h"
#include "input/params.h"
#include "meas/observable_rows.h"

namespace cgpotts {
namespace {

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

class OccupationSum {
 public:
  OccupationSum(std::int64_t v, std::int32_t q, double pb, const ClusterMoments* clusters)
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
  void enumerate(int i, std::int64_t rest, std::int64_t cap, std::array<std::int64_t, 4>& n,
                 long double prefix) {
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
      if (rising(mid)) a = mid + 1; else b = mid;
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

}  // namespace

ExactValues exact_values_for(std::int64_t v, std::int32_t q, double pb, bool with_clusters, bool with_tau) {
  ExactValues out;
  out.q = q;
  out.v = v;
  out.pb = pb;
  std::unique_ptr<ClusterMoments> clusters;
  if (with_clusters) {
    const RandomGraphSizes sizes(v, pb);
    clusters = std::make_unique<ClusterMoments>(cluster_moments(sizes));
  }
  OccupationSum sum(v, q, pb, clusters.get());
  sum.run();
  const Sums& s = sum.sums();
  const auto moment = [&](int row, long double* mean, long double* var) {
    *mean = s.m1[row] / s.w;
    *var = std::max(0.0L, s.m2[row] / s.w - *mean * *mean);
  };
  const double nan = std::nan("");
  for (int row = 1; row <= kObservables; ++row) {
    long double mean = 0, var = 0;
    if (row == kAltFraction || row == kAltFractionSq || ((row == kM2 || row == kM4) && q < 2)) {
      // 0 in every sample: nothing counts into row 11, and with one state
      // the program measures no magnetisation.
    } else if (row == kClusterS2 || row == kClusterS4) {
      if (clusters) {
        moment(row, &mean, &var);
      } else if (row == kClusterS2 && q >= 2) {
        // Without the component laws only the mean is known: <S2>/V^2 = <m2>.
        out.rows.push_back({row, static_cast<double>(s.m1[kM2] / s.w), nan});
        continue;
      } else {
        continue;
      }
    } else {
      moment(row, &mean, &var);
    }
    out.rows.push_back({row, static_cast<double>(mean), static_cast<double>(var)});
  }
  // Both specific heats estimate V Var(row 1): <row 10> = <row 2> and <row 9> = <row 1>.
  long double e_mean = 0, e_var = 0;
  moment(kEnergy, &e_mean, &e_var);
  const double heat = static_cast<double>(static_cast<long double>(v) * e_var);
  out.rows.push_back({kSpecificHeatPairs, heat, nan});
  out.rows.push_back({kSpecificHeatBonds, heat, nan});
  const double m2 = q >= 2 ? static_cast<double>(s.m1[kM2] / s.w) : 0.0;
  const double m4 = q >= 2 ? static_cast<double>(s.m1[kM4] / s.w) : 0.0;
  out.binder_ratio = q >= 2 ? m4 / (m2 * m2) : std::nan("");
  out.susceptibility = static_cast<double>(v) * m2;
  if (with_tau && q == 2) {
    const double tau = exact_tau_m2(v, pb, 1);
    out.tau_energy = tau;
    out.tau_m2 = tau;
  }
  return out;
}

double exact_tau_m2(std::int64_t v, double pb, std::int32_t stride) {
  const IsingChain chain(v, pb);
  const Matrix k = chain.folded_kernel();
  const std::vector<double> pi = chain.folded_stationary();
  std::vector<double> f(pi.size());
  for (std::size_t u = 0; u < f.size(); ++u) {
    const double d = (2.0 * static_cast<double>(u) - static_cast<double>(v)) / static_cast<double>(v);
    f[u] = d * d;
  }
  return integrated_time(k, pi, f, stride);
}

bool exact_values(std::int32_t l, std::int32_t q, ExactValues* out, std::string* err, bool with_tau) {
  if (q < 1 || q > Mxq) {
    *err = "q = " + std::to_string(q) + " is not a number of states from 1 to " + std::to_string(Mxq);
    return false;
  }
  if (l < 2 || l > MxL) {
    *err = "L = " + std::to_string(l) + " is outside the accepted sizes 2.." + std::to_string(MxL);
    return false;
  }
  const std::int32_t cap = q == 3 ? kExactMaxL3 : q == 4 ? kExactMaxL4 : MxL;
  if (l > cap) {
    *err = "exact values at q = " + std::to_string(q) + " are computed up to L = " + std::to_string(cap) +
           " (about a minute on one core); L = " + std::to_string(l) + " is beyond that";
    return false;
  }
  Params p;
  p.l = l;
  p.q = q;
  derive(p);
  *out = exact_values_for(p.v, q, p.pb, p.v <= kClusterMaxV, with_tau && q == 2 && p.v <= kTauMaxV);
  out->l = l;
  return true;
}

}  // namespace cgpotts
