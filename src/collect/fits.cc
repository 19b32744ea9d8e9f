/*
 * Turns the combined results of a campaign into straight-line fits, one for each q and quantity
 * with enough usable points. campaign_fits collects the points, transforms them so that the model
 * becomes a line, and hands them to fit_line, which checks them and calls GSL. The slope or
 * intercept is then compared with an exact expectation where one exists.
 */
#include "collect/fits.h"

#include <cmath>
#include <set>

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_fit.h>

#include "collect/exact_lookup.h"

namespace cgpotts::collect {

bool fit_line(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& sigma,
              LineFit* out) {
  const std::size_t n = x.size();
  // With a single distinct x the slope is undetermined, so repeated sizes do not count as further
  // points.
  if (n != y.size() || n != sigma.size() || std::set<double>(x.begin(), x.end()).size() < 2) return false;
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(sigma[i] > 0) || !std::isfinite(sigma[i]) || !std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
    w[i] = 1 / (sigma[i] * sigma[i]);
  }
  LineFit f;
  f.points = static_cast<int>(n);
  if (gsl_fit_wlinear(x.data(), 1, w.data(), 1, y.data(), 1, n, &f.intercept, &f.slope, &f.var_intercept,
                      &f.covariance, &f.var_slope, &f.chisq) != 0)
    return false;
  // Two points always lie on a line, so chi-square says something only from the third on: five
  // points leave 3 degrees of freedom.
  if (n > 2) {
    f.chi2_dof = f.chisq / static_cast<double>(n - 2);
    f.p_value = gsl_cdf_chisq_Q(f.chisq, static_cast<double>(n - 2));
  }
  *out = f;
  return true;
}

std::vector<FitResult> campaign_fits(const std::vector<ParameterSet>& sets, std::int32_t min_l) {
  std::set<double> qs;
  for (const ParameterSet& s : sets) qs.insert(s.params.q);
  std::vector<FitResult> out;
  for (double q : qs) {
    for (int k = kBinderQuantity; k < kQuantities; ++k) {
      const bool binder = k == kBinderQuantity;
      std::vector<double> x, y, sigma, exact_y;
      bool all_exact = true;
      FitResult r;
      r.q = q;
      r.quantity = quantity_name(k);
      r.l_min = 0;
      for (const ParameterSet& s : sets) {
        const Combined& c = s.q[k];
        // An error of zero would mean an infinite weight, so such a set is left out instead of
        // making fit_line refuse all points.
        if (s.params.q != q || s.params.l < min_l || !c.mean || !c.error || !(*c.error > 0)) continue;
        if (!binder && !(*c.mean > 0)) continue;
        const double v = static_cast<double>(s.params.v);
        // For V = 64 the Binder point lies at x = 1/8.
        x.push_back(binder ? 1 / std::sqrt(v) : std::log(v));
        y.push_back(binder ? *c.mean : std::log(*c.mean));
        // The error of a logarithm is the relative error: 5 ± 0.5 becomes ln 5 ± 0.1.
        sigma.push_back(binder ? *c.error : *c.error / *c.mean);
        r.l_min = r.l_min == 0 ? s.params.l : std::min(r.l_min, s.params.l);
        r.l_max = std::max(r.l_max, s.params.l);
        // Beyond the Binder ratio, quantity kRows + c is the time of series c, hence the
        // subtraction.
        const auto ev = binder ? std::nullopt : exact_tau_int(s.params.l, q, s.params.nw, k - kRows);
        // One missing time clears all_exact, because exact_y would no longer line up with x and
        // sigma.
        if (ev && *ev > 0) exact_y.push_back(std::log(*ev));
        else all_exact = false;
      }
      if (!fit_line(x, y, sigma, &r.line)) continue;
      if (binder) {
        r.model = "B = B_inf + a V^(-1/2)";
        r.parameter = "B_inf";
        r.value = r.line.intercept;
        r.error = std::sqrt(r.line.var_intercept);
        r.expected = binder_limit(q);
      } else {
        r.model = "tau_int = A V^z";
        r.parameter = "z";
        r.value = r.line.slope;
        r.error = std::sqrt(r.line.var_slope);
        // The exact times fitted with the same weights: the exact values need
        // not lie on a power law (corrections to scaling), and then the slope
        // depends on the weights; so compared, the two differ by statistics alone.
        LineFit exact_line;
        if (all_exact && fit_line(x, exact_y, sigma, &exact_line)) r.expected = exact_line.slope;
      }
      // A slope of 0.55 ± 0.02 against an expected 0.51 gives 2.
      if (r.expected && r.error > 0) r.expected_z = (r.value - *r.expected) / r.error;
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace cgpotts::collect
