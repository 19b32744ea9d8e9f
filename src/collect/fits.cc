#include "collect/fits.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_fit.h>

#include "collect/exact_lookup.h"
#include "collect/tables.h"
#include "text/number_text.h"

namespace cgpotts::collect {

const char* const kFirstOrderCaveat =
    "q > 2: the coupling is a first-order point, where the chain tunnels between an ordered and a disordered phase; "
    "the power laws of the critical point (tau_int = A V^z, B = B_inf + a V^(-1/2)) do not apply, and ln tau_int is "
    "fitted against V instead";

bool fit_line(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& sigma,
              LineFit* out) {
  const std::size_t n = x.size();
  if (n != y.size() || n != sigma.size() || std::set<double>(x.begin(), x.end()).size() < 2) return false;
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(sigma[i] > 0) || !std::isfinite(sigma[i]) || !std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
    w[i] = 1 / (sigma[i] * sigma[i]);
  }
  LineFit f;
  f.points = static_cast<int>(n);
  if (gsl_fit_wlinear(x.data(), 1, w.data(), 1, y.data(), 1, n, &f.intercept, &f.slope, &f.var_intercept, &f.covariance,
                      &f.var_slope, &f.chisq) != 0)
    return false;
  if (n > 2) {
    f.chi2_dof = f.chisq / static_cast<double>(n - 2);
    f.p_value = gsl_cdf_chisq_Q(f.chisq, static_cast<double>(n - 2));
  }
  *out = f;
  return true;
}

bool first_order(double q) { return q > 2 + 1e-6; }

std::vector<FitGroup> fit_groups(const std::vector<ParameterSet>& sets) {
  // One group for the sets that differ only in L.
  auto key_of = [](RunParams p) {
    p.l.reset();
    p.seed.reset();
    return run_key(p);
  };
  // Which parameters take more than one value.
  std::set<std::int64_t> ntoss, nsamp, nw, nblck, samples;
  for (const ParameterSet& s : sets) {
    const RunParams& p = s.params;
    ntoss.insert(p.ntoss.value_or(-1));
    nsamp.insert(p.nsamp.value_or(-1));
    nw.insert(*p.nw);
    nblck.insert(p.nblck.value_or(-1));
    samples.insert(p.totsamp);
  }
  std::map<RunKey, FitGroup> groups;
  for (const ParameterSet& s : sets) {
    auto [it, fresh] = groups.try_emplace(key_of(s.params));
    FitGroup& g = it->second;
    if (fresh) {
      const RunParams& p = s.params;
      g.params = p;
      g.label = "q = " + short_number_text(*p.q, 6);
      auto opt = [](const std::optional<std::int64_t>& x) { return x ? std::to_string(*x) : std::string("?"); };
      if (ntoss.size() > 1) g.label += ", Ntoss = " + opt(p.ntoss);
      if (nsamp.size() > 1) g.label += ", Nsamp = " + opt(p.nsamp);
      if (nw.size() > 1) g.label += ", nw = " + std::to_string(*p.nw);
      if (nblck.size() > 1) g.label += ", NBlck = " + opt(p.nblck);
      // Folders made by hand know only Nsamp*NBlck.
      if (samples.size() > 1 && nsamp.size() <= 1 && nblck.size() <= 1)
        g.label += ", samples = " + std::to_string(p.totsamp);
    }
    g.sets.push_back(&s);
  }
  std::vector<FitGroup> out;
  for (auto& [key, g] : groups) {
    std::sort(g.sets.begin(), g.sets.end(),
              [](const ParameterSet* a, const ParameterSet* b) { return *a->params.l < *b->params.l; });
    out.push_back(std::move(g));
  }
  // In the order of the sets, L apart.
  std::sort(out.begin(), out.end(), [](const FitGroup& a, const FitGroup& b) {
    RunParams x = a.params, y = b.params;
    x.l.reset(), x.seed.reset(), y.l.reset(), y.seed.reset();
    return listing_order(x) < listing_order(y);
  });
  return out;
}

EffectiveExponent effective_exponent(double v1, double y1, double e1, double v2, double y2, double e2) {
  const double d = std::log(v2 / v1);
  return {std::log(y2 / y1) / d, std::hypot(e1 / y1, e2 / y2) / std::fabs(d)};
}

namespace {

// At a first-order point a run that saw too few tunnelling events measured
// its time within one phase, not the tunnelling: its set is left out of the
// first-order fits (the summary's own code says so). So is a set whose runs
// give no tunnelling figures at all (the summary tells the phases apart only
// up to some V) in a group where others do: whether it tunnelled is unknown.
bool too_few_tunnellings(const ParameterSet& s, bool group_has_figures) {
  for (const RunRecord* r : s.runs) {
    if (group_has_figures && !r->tunnel_events) return true;
    for (const std::string& c : r->warning_codes)
      if (c == "few-tunnelling-events") return true;
  }
  return false;
}

bool has_tunnelling_figures(const FitGroup& g) {
  for (const ParameterSet* s : g.sets)
    for (const RunRecord* r : s->runs)
      if (r->tunnel_events) return true;
  return false;
}

const char* const kLeftOut =
    "; sizes whose runs saw too few tunnelling events, or give no tunnelling figures, are left out";

FitResult result_of(const FitGroup& g, int k) {
  FitResult r;
  r.q = *g.params.q;
  r.params = g.params;
  r.group = g.label;
  r.quantity = quantity_name(k);
  return r;
}

// The fit of quantity k over the sets of a group with L >= min_l.
void fit_quantity(const FitGroup& g, int k, std::int32_t min_l, std::vector<FitResult>* out) {
  const double q = *g.params.q;
  const bool binder = k == kBinderQuantity, tunnel = k == kTunnelQuantity;
  const bool fo = first_order(q);
  if (binder && fo) return;  // no form of the critical point applies
  if (tunnel && !fo) return;
  std::vector<double> x, y, sigma, exact_y;
  bool all_exact = true;
  FitResult r = result_of(g, k);
  bool left_out = false;
  for (const ParameterSet* s : g.sets) {
    const Combined& c = s->q[k];
    if (*s->params.l < min_l || !c.mean || !c.error || !(*c.error > 0)) continue;
    if (fo && too_few_tunnellings(*s, has_tunnelling_figures(g))) {
      left_out = true;
      continue;
    }
    if (!binder && !(*c.mean > 0)) continue;
    const double v = static_cast<double>(s->params.v);
    if (binder) x.push_back(1 / std::sqrt(v));
    else x.push_back(fo ? v : std::log(v));
    y.push_back(binder ? *c.mean : std::log(*c.mean));
    sigma.push_back(binder ? *c.error : *c.error / *c.mean);
    r.l_min = r.l_min == 0 ? *s->params.l : std::min(r.l_min, *s->params.l);
    r.l_max = std::max(r.l_max, *s->params.l);
    const auto ev = binder || tunnel ? std::nullopt : exact_tau_int(*s->params.l, q, *s->params.nw, k - kRows);
    if (ev && *ev > 0) exact_y.push_back(std::log(*ev));
    else all_exact = false;
  }
  if (!fit_line(x, y, sigma, &r.line)) return;
  if (binder) {
    r.model = "B = B_inf + a V^(-1/2)";
    r.parameter = "B_inf";
    r.value = r.line.intercept;
    r.error = std::sqrt(r.line.var_intercept);
    r.expected = binder_limit(q);
  } else if (fo) {
    r.model = tunnel ? "ln t_tunnel = c + s V" : "ln tau_int = c + s V";
    r.parameter = "s";
    r.value = r.line.slope;
    r.error = std::sqrt(r.line.var_slope);
    r.caveat = std::string(kFirstOrderCaveat) + (left_out ? kLeftOut : "");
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
  if (r.expected && r.error > 0) r.expected_z = (r.value - *r.expected) / r.error;
  out->push_back(r);
}

// The effective exponents of tau_int between successive sizes of a group.
void effective_exponents(const FitGroup& g, int k, std::int32_t min_l, std::vector<FitResult>* out) {
  const double q = *g.params.q;
  const ParameterSet* prev = nullptr;
  for (const ParameterSet* s : g.sets) {
    const Combined& c = s->q[k];
    if (*s->params.l < min_l || !c.mean || !c.error || !(*c.error > 0) || !(*c.mean > 0)) continue;
    if (first_order(q) && too_few_tunnellings(*s, has_tunnelling_figures(g))) continue;
    if (prev) {
      const Combined& b = prev->q[k];
      const double v1 = static_cast<double>(prev->params.v), v2 = static_cast<double>(s->params.v);
      const EffectiveExponent e = effective_exponent(v1, *b.mean, *b.error, v2, *c.mean, *c.error);
      FitResult r = result_of(g, k);
      r.model = "z_eff = ln(tau_2/tau_1) / ln(V_2/V_1)";
      r.parameter = "z_eff";
      r.effective = true;
      r.l_min = *prev->params.l;
      r.l_max = *s->params.l;
      r.value = e.value;
      r.error = e.error;
      r.line.points = 2;
      r.line.intercept = std::log(*b.mean);
      r.line.slope = e.value;
      const auto t1 = exact_tau_int(*prev->params.l, q, *prev->params.nw, k - kRows);
      const auto t2 = exact_tau_int(*s->params.l, q, *s->params.nw, k - kRows);
      if (t1 && t2 && *t1 > 0 && *t2 > 0) r.expected = std::log(*t2 / *t1) / std::log(v2 / v1);
      if (r.expected && r.error > 0) r.expected_z = (r.value - *r.expected) / r.error;
      if (first_order(q)) r.caveat = kFirstOrderCaveat;
      out->push_back(r);
    }
    prev = s;
  }
}

}  // namespace

std::vector<FitResult> campaign_fits(const std::vector<ParameterSet>& sets, std::int32_t min_l) {
  std::vector<FitResult> out;
  for (const FitGroup& g : fit_groups(sets)) {
    for (int k = kBinderQuantity; k < kQuantities; ++k) fit_quantity(g, k, min_l, &out);
    for (int k = kBinderQuantity + 1; k < kTunnelQuantity; ++k) effective_exponents(g, k, min_l, &out);
  }
  return out;
}

}  // namespace cgpotts::collect
