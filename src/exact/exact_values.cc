// The exact rows. With n_s vertices in state s, N = sum n_s (n_s - 1)/2
// pairs have equal spins, and the equilibrium law of the occupation numbers
// at bond probability pb is
//   P(n) proportional to V! / prod n_s! (1 - pb)^(-N)
// (sum the joint spin-bond weight over the bonds: each equal-spin pair gives
// 1, each other pair 1 - pb). What a sample measures is the new spins of a
// sweep together with the bonds that were dissolved to make them; in
// equilibrium the pair has that same joint law, so given the spins the bond
// count is Binomial(N, pb) and the bonds inside each group of equal spins
// form an independent G(n_s, pb). Every row's conditional moments given n
// are polynomials of degree <= 4 in the squared magnetisation a (N is affine
// in a) or sums over the groups (the cluster rows), so the moments of a and
// of the cluster sums under P(n) (occupation_sum.h) give them all.
#include "exact/exact_values.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "exact/ising_chain.h"
#include "exact/occupation_sum.h"
#include "exact/random_graph.h"
#include "input/param_line.h"
#include "input/params.h"
#include "meas/observable_rows.h"

namespace cgpotts {
namespace {

// Polynomials of degree <= 4 in d = a - <a> (a the squared magnetisation,
// occupation_sum.h), long double coefficients: every conditional moment a
// row needs is one, and its expectation is sum_k c_k E[d^k].
struct Poly {
  long double c[5] = {};
  static Poly constant(long double x) {
    Poly p;
    p.c[0] = x;
    return p;
  }
  Poly operator+(const Poly& o) const {
    Poly r;
    for (int k = 0; k <= 4; ++k) r.c[k] = c[k] + o.c[k];
    return r;
  }
  Poly operator-(const Poly& o) const {
    Poly r;
    for (int k = 0; k <= 4; ++k) r.c[k] = c[k] - o.c[k];
    return r;
  }
  Poly operator*(long double f) const {
    Poly r;
    for (int k = 0; k <= 4; ++k) r.c[k] = c[k] * f;
    return r;
  }
  // Products here never exceed degree 4 (the bond count's fourth moment is
  // the highest).
  Poly operator*(const Poly& o) const {
    Poly r;
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; i + j <= 4; ++j) r.c[i + j] += c[i] * o.c[j];
    return r;
  }
};

struct RowMoments {
  long double mean = 0, variance = 0;
};

// Mean and variance of a sample whose conditional mean given the
// occupations is f and conditional second moment `second`: the variance as
// E[second - f0 (2 f - f0)] - (E[f] - f0)^2 with f0 = f at d = 0, which keeps
// the large constant parts out of the subtraction.
RowMoments moments_of(const Poly& f, const Poly& second, const OccupationMoments& m) {
  auto expect = [&](const Poly& p) {
    long double e = 0;
    for (int k = 0; k <= 4; ++k) e += p.c[k] * m.central[k];
    return e;
  };
  const long double f0 = f.c[0];
  const Poly spread = second - (f * 2.0L - Poly::constant(f0)) * f0;
  const long double shift = expect(f - Poly::constant(f0));
  RowMoments r;
  r.mean = expect(f);
  r.variance = std::max(0.0L, expect(spread) - shift * shift);
  return r;
}

// tau_int of a series g(B_t) of the bonds B_t that sweep t dissolves. B_t
// was placed on the spins before the sweep, and the sample's spins are
// coloured from its clusters, so given the spins at either end B_t has the
// same law, whose mean of g is G. For lags t >= 1 the covariance is then
// <G - <G>, K^(t-1) (G - <G>)>_pi, and
//   tau_int = 1/2 + Var(G) / Var(g) (tau_int of G + 1/2),
// Var(g) the one-sample variance (it holds the bonds' own spread too).
double dissolved_bonds_time(const Matrix& k, const std::vector<double>& pi, const std::vector<double>& g_mean,
                            double var_g) {
  long double mean = 0, var = 0;
  for (std::size_t u = 0; u < pi.size(); ++u) mean += pi[u] * g_mean[u];
  for (std::size_t u = 0; u < pi.size(); ++u) var += pi[u] * (g_mean[u] - mean) * (g_mean[u] - mean);
  if (!(var_g > 0) || !(var > 0)) return 0.5;
  return static_cast<double>(0.5L + var / var_g * (integrated_time(k, pi, g_mean, 1) + 0.5L));
}

// The same sampled every `stride` sweeps: the bonds of a sample are those
// placed on the spins one sweep before it, and given them the spins before
// and after are alike, so the covariance of samples j strides apart is
// that of g(X) at j * stride - 1 sweeps: tau = 1/2 + var/var_g
// sum_{j>=1} rho_g(j stride - 1). At stride 1 this is the form above.
double dissolved_bonds_time(const Matrix& k, const std::vector<double>& pi, const std::vector<double>& g_mean,
                            double var_g, std::int32_t stride) {
  if (stride == 1) return dissolved_bonds_time(k, pi, g_mean, var_g);
  const std::size_t n = pi.size();
  long double mean = 0, var = 0;
  for (std::size_t u = 0; u < n; ++u) mean += pi[u] * g_mean[u];
  std::vector<double> g0(n), g(n), next(n);
  for (std::size_t u = 0; u < n; ++u) {
    g0[u] = static_cast<double>(g_mean[u] - mean);
    var += pi[u] * g0[u] * g0[u];
  }
  if (!(var_g > 0) || !(var > 0)) return 0.5;
  g = g0;
  long double sum = 0;
  // K^t g0 for t = 0, 1, ...: rho_g(t) counted at t = j stride - 1.
  for (std::int64_t t = 0; t <= 10000000; ++t) {
    if ((t + 1) % stride == 0) {
      long double c = 0;
      for (std::size_t u = 0; u < n; ++u) c += pi[u] * g0[u] * g[u];
      const long double rho = c / var;
      sum += rho;
      if (std::fabs(rho) < 1e-15L) break;
    }
    centred_step(k, pi, &g, &next);
  }
  return static_cast<double>(0.5L + var / var_g * sum);
}

}  // namespace

ExactValues exact_values_for(std::int64_t v, std::int32_t q, double pb, bool with_clusters, bool with_tau,
                             std::int32_t stride) {
  ExactValues out;
  out.q = q;
  out.v = v;
  out.pb = pb;
  std::unique_ptr<ClusterMoments> clusters;
  if (with_clusters) {
    const RandomGraphSizes sizes(v, pb);
    clusters = std::make_unique<ClusterMoments>(cluster_moments(sizes));
  }
  const OccupationMoments m = occupation_moments(v, q, pb, clusters.get());

  const long double dv = static_cast<long double>(v), edges = dv * (dv - 1) / 2, p = pb, c = 1.0L - p;
  // a = <a> + d; the equal-spin pairs N = (sum n_s^2 - V)/2 with
  // sum n_s^2 = V^2/q + (q-1) V^2 a / q (with one state, N = E).
  Poly a = Poly::constant(m.a_mean);
  a.c[1] = 1;
  const Poly pairs =
      q > 1 ? Poly::constant((dv * dv / q - dv) / 2) + a * ((q - 1) * dv * dv / (2.0L * q)) : Poly::constant(edges);
  const Poly x = pairs * (1.0L / edges);
  const Poly one = Poly::constant(1);
  // The bond count b ~ Binomial(N, pb): factorial moments, then raw ones.
  const Poly f1 = pairs * p, f2 = f1 * (pairs - one) * p, f3 = f2 * (pairs - one * 2.0L) * p,
             f4 = f3 * (pairs - one * 3.0L) * p;
  const Poly e1 = f1, e2 = f2 + f1, e3 = f3 + f2 * 3.0L + f1, e4 = f4 + f3 * 6.0L + f2 * 7.0L + f1;
  const long double pe = p * edges;

  RowMoments rows[kObservables + 1];
  rows[kEnergy] = moments_of(x * -1.0L, x * x, m);
  rows[kEnergySq] = moments_of(x * x, x * x * x * x, m);
  if (q >= 2) {  // with one state the program measures no magnetisation: rows 3 and 4 stay 0
    rows[kM2] = moments_of(a, a * a, m);
    rows[kM4] = moments_of(a * a, a * a * a * a, m);
  }
  rows[kBondDensity] = moments_of(e1 * (1 / dv), e2 * (1 / (dv * dv)), m);
  rows[kBondDensitySq] = moments_of(e2 * (1 / (dv * dv)), e4 * (1 / (dv * dv * dv * dv)), m);
  rows[kEnergyBonds] = moments_of(e1 * (-1 / pe), e2 * (1 / (pe * pe)), m);
  rows[kEnergyBondsSq] =
      moments_of((e2 - e1 * c) * (1 / (pe * pe)), (e4 - e3 * (2 * c) + e2 * (c * c)) * (1 / (pe * pe * pe * pe)), m);
  const long double d2 = dv * dv, d4 = d2 * d2;
  rows[kClusterS2] = {m.m2 / d2, std::max(0.0L, (m.m2_sq + m.v2 - m.m2 * m.m2) / d4)};
  rows[kClusterS4] = {m.m4 / d4, std::max(0.0L, (m.m4_sq + m.v4 - m.m4 * m.m4) / (d4 * d4))};

  const double nan = std::nan("");
  for (int row = 1; row <= kObservables; ++row) {
    if (row == kClusterS2 || row == kClusterS4) {
      if (clusters) {
        // below
      } else if (row == kClusterS2 && q >= 2) {
        // Without the component laws only the mean is known: <S2>/V^2 = <m2>.
        out.rows.push_back({row, static_cast<double>(rows[kM2].mean), nan});
        continue;
      } else {
        continue;
      }
    }
    // Rows 11 and 12 are 0 in every sample (nothing counts into them).
    out.rows.push_back({row, static_cast<double>(rows[row].mean), static_cast<double>(rows[row].variance)});
  }
  // Both specific heats estimate V Var(row 1): <row 10> = <row 2> and <row 9> = <row 1>.
  const double heat = static_cast<double>(dv * rows[kEnergy].variance);
  out.rows.push_back({kSpecificHeatPairs, heat, nan});
  out.rows.push_back({kSpecificHeatBonds, heat, nan});
  const double m2 = static_cast<double>(rows[kM2].mean), m4 = static_cast<double>(rows[kM4].mean);
  out.binder_ratio = q >= 2 ? m4 / (m2 * m2) : nan;
  out.susceptibility = static_cast<double>(v) * m2;
  if (with_tau && q == 2) {
    const IsingChain chain(v, pb);
    const Matrix k = chain.folded_kernel();
    const std::vector<double> pi = chain.folded_stationary();
    std::vector<double> f(pi.size()), bonds(pi.size()), s2(pi.size());
    for (std::size_t u = 0; u < pi.size(); ++u) {
      const long double n = static_cast<long double>(u), d = (2 * n - dv) / dv;
      f[u] = static_cast<double>(d * d);
      const long double equal = n * (n - 1) / 2 + (dv - n) * (dv - n - 1) / 2;
      bonds[u] = static_cast<double>(equal * p / dv);
      if (clusters) {
        const std::size_t w = static_cast<std::size_t>(v) - u;
        s2[u] = static_cast<double>((clusters->s2_mean[u] + clusters->s2_mean[w]) / d2);
      }
    }
    const double tau = integrated_time(k, pi, f, stride);
    out.tau_energy = tau;
    out.tau_m2 = tau;
    out.tau_bond_density = dissolved_bonds_time(k, pi, bonds, static_cast<double>(rows[kBondDensity].variance), stride);
    if (clusters)
      out.tau_cluster_s2 = dissolved_bonds_time(k, pi, s2, static_cast<double>(rows[kClusterS2].variance), stride);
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
  if (q >= 3 && l > kExactMaxL34) {
    *err = "exact values at q = " + std::to_string(q) + " are computed up to L = " + std::to_string(kExactMaxL34) +
           " (about a minute on one core); L = " + std::to_string(l) + " is beyond that";
    return false;
  }
  Params p;
  p.l = l;
  p.q = q;
  derive(p);
  *out = exact_values_for(p.v, q, p.pb, p.v <= kClusterMaxV, with_tau && q == 2 && p.v <= kTauMaxV);
  out->l = l;
  if (q >= 3 && p.v <= (q == 3 ? kPhaseMaxV3 : kPhaseMaxV4)) {
    std::string why;
    out->phases = phase_weights(p.v, q, p.pb, &why);
  }
  return true;
}

}  // namespace cgpotts
