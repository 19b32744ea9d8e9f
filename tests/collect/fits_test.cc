// The finite-size-scaling fits on synthetic data with a known exponent and
// known errors: exact data give the exponent itself; noisy data give it
// within the fit's own error as often as they should, with chi^2/dof near 1;
// sizes below --min-L are left out; the Binder ratio extrapolates to its
// limit.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "collect/exact_lookup.h"
#include "collect/fits.h"
#include "exact/exact_values.h"
#include "input/param_line.h"

namespace cgpotts::collect_test {
namespace {

using collect::campaign_fits;
using collect::fit_line;
using collect::FitResult;
using collect::LineFit;
using collect::ParameterSet;

constexpr int kTauEnergy = kRows + 1;  // the quantity index of the energy series' tau_int

ParameterSet set_of(std::int32_t l, double tau, double tau_err, double binder, double binder_err) {
  ParameterSet s;
  s.params.l = l;
  s.params.q = 2;
  s.params.nw = 0;  // no exact times
  s.params.seed = 1;
  s.params.v = static_cast<std::int64_t>(l) * l;
  s.q[kTauEnergy].mean = tau;
  s.q[kTauEnergy].error = tau_err;
  s.q[collect::kBinderQuantity].mean = binder;
  s.q[collect::kBinderQuantity].error = binder_err;
  return s;
}

const FitResult* find(const std::vector<FitResult>& fits, const std::string& quantity) {
  for (const FitResult& f : fits)
    if (f.quantity == quantity) return &f;
  return nullptr;
}

TEST(Fits, ALineThroughExactPoints) {
  // y = 2 + 0.5 x, errors 0.1, 0.2, 0.1, 0.4: the line itself, chi^2 = 0.
  const std::vector<double> x = {1, 2, 3, 4}, sigma = {0.1, 0.2, 0.1, 0.4};
  std::vector<double> y;
  for (double xi : x) y.push_back(2 + 0.5 * xi);
  LineFit f;
  ASSERT_TRUE(fit_line(x, y, sigma, &f));
  EXPECT_NEAR(f.intercept, 2, 1e-12);
  EXPECT_NEAR(f.slope, 0.5, 1e-12);
  EXPECT_NEAR(f.chisq, 0, 1e-20);
  ASSERT_TRUE(f.chi2_dof);
  EXPECT_EQ(f.points, 4);
  // The slope's variance: 1 / (S Sxx - Sx^2) * S with weights w = 1/sigma^2.
  double s = 0, sx = 0, sxx = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 1 / (sigma[i] * sigma[i]);
    s += w;
    sx += w * x[i];
    sxx += w * x[i] * x[i];
  }
  EXPECT_NEAR(f.var_slope, s / (s * sxx - sx * sx), 1e-12);
  EXPECT_NEAR(f.var_intercept, sxx / (s * sxx - sx * sx), 1e-12);
}

TEST(Fits, LinesThatCannotBeFitted) {
  LineFit f;
  EXPECT_FALSE(fit_line({1}, {1}, {1}, &f));             // one point
  EXPECT_FALSE(fit_line({2, 2}, {1, 3}, {1, 1}, &f));    // one x
  EXPECT_FALSE(fit_line({1, 2}, {1, 3}, {1, 0}, &f));    // an error of zero
  EXPECT_FALSE(fit_line({1, 2}, {1, NAN}, {1, 1}, &f));  // not a number
  EXPECT_TRUE(fit_line({1, 2}, {1, 3}, {1, 1}, &f));     // two points: no chi^2/dof
  EXPECT_FALSE(f.chi2_dof);
}

// tau_int = 0.7 V^0.25 exactly, with errors of 2%, and the Binder ratio
// 2.188440 + 0.9 / L: z is 0.25 and B_inf the limit, both to rounding.
TEST(Fits, ExactPowerLawAndBinderLimit) {
  const double limit = *collect::binder_limit(2);
  EXPECT_NEAR(limit, 2.188440, 5e-7);  // Gamma(1/4)^4 / (8 pi^2)
  std::vector<ParameterSet> sets;
  for (int l : {8, 16, 32, 64, 128}) {
    const double tau = 0.7 * std::pow(static_cast<double>(l) * l, 0.25);
    sets.push_back(set_of(l, tau, 0.02 * tau, limit + 0.9 / l, 0.001));
  }
  const auto fits = campaign_fits(sets, 1);
  const FitResult* z = find(fits, "energy_tau_int");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->parameter, "z");
  EXPECT_NEAR(z->value, 0.25, 1e-12);
  EXPECT_NEAR(std::exp(z->line.intercept), 0.7, 1e-12);
  EXPECT_EQ(z->line.points, 5);
  EXPECT_EQ(z->l_min, 8);
  EXPECT_EQ(z->l_max, 128);
  // ln tau has errors 0.02 at every V: the slope's error over ln V = 2 ln L.
  double mean = 0, sxx = 0;
  for (int l : {8, 16, 32, 64, 128}) mean += std::log(l * l) / 5;
  for (int l : {8, 16, 32, 64, 128}) sxx += std::pow(std::log(l * l) - mean, 2);
  EXPECT_NEAR(z->error, 0.02 / std::sqrt(sxx), 1e-12);
  const FitResult* b = find(fits, "binder_ratio");
  ASSERT_NE(b, nullptr);
  EXPECT_NEAR(b->value, limit, 1e-10);
  ASSERT_TRUE(b->expected);
  EXPECT_EQ(*b->expected, limit);
  EXPECT_NEAR(*b->expected_z, 0, 1e-6);
}

// At q = 2 the fit of z is set beside the slope of the exact times of the
// same sizes and sampling stride, fitted with the same weights, and its
// distance in errors.
TEST(Fits, ExpectedZIsTheSlopeOfTheExactTimes) {
  std::vector<ParameterSet> sets;
  std::vector<double> x, y;
  for (int l : {8, 16, 32}) {
    Params p;
    p.l = l;
    p.q = 2;
    p.nsamp = 1;
    p.nblck = 2;
    derive(p);
    const double tau = exact_tau_m2(p.v, p.pb, 3);
    x.push_back(std::log(static_cast<double>(p.v)));
    y.push_back(std::log(tau));
    ParameterSet s = set_of(l, 1.05 * tau, 0.01 * tau, 2.0, 0.01);
    s.params.nw = 3;
    sets.push_back(s);
  }
  const double slope = (y[2] - y[0]) / (x[2] - x[0]);
  const auto fits = campaign_fits(sets, 1);
  const FitResult* z = find(fits, "energy_tau_int");
  ASSERT_TRUE(z && z->expected);
  // Three points of ln V evenly spaced: the least-squares slope is the end points'.
  EXPECT_NEAR(*z->expected, slope, 1e-12);
  EXPECT_NEAR(z->value, slope, 1e-12);  // a constant factor leaves z as it is
  EXPECT_NEAR(*z->expected_z, 0, 1e-9);
  EXPECT_FALSE(find(fits, "bond_density_tau_int"));  // no values given
}

// --min-L leaves out the small sizes, which here are off the power law.
TEST(Fits, SizesBelowMinLAreLeftOut) {
  std::vector<ParameterSet> sets;
  for (int l : {4, 8, 16, 32, 64}) {
    double tau = 1.3 * std::pow(static_cast<double>(l) * l, 0.5);
    if (l == 4) tau *= 3;
    sets.push_back(set_of(l, tau, 0.01 * tau, 2.0, 0.01));
  }
  const auto from1 = campaign_fits(sets, 1);
  const FitResult* all = find(from1, "energy_tau_int");
  const auto from8 = campaign_fits(sets, 8);
  const FitResult* some = find(from8, "energy_tau_int");
  ASSERT_TRUE(all && some);
  EXPECT_GT(std::fabs(all->value - 0.5), 0.05);
  EXPECT_GT(*all->line.chi2_dof, 100);
  EXPECT_NEAR(some->value, 0.5, 1e-12);
  EXPECT_EQ(some->line.points, 4);
  EXPECT_EQ(some->l_min, 8);
  // A fit needs two sizes.
  EXPECT_EQ(find(campaign_fits(sets, 64), "energy_tau_int"), nullptr);
}

// Noisy data: ln tau = ln A + z ln V + e, e normal with the stated error.
// Over many campaigns the fitted z is off by its error as a standard normal
// variable is, and chi^2/dof averages to 1.
TEST(Fits, NoisyPowerLawWithinItsOwnError) {
  std::mt19937_64 gen(18);
  std::normal_distribution<double> normal;
  constexpr int kCampaigns = 4000;
  const std::vector<int> sizes = {8, 12, 16, 24, 32, 48, 64};
  double pull_sum = 0, pull_sq = 0, chi2_sum = 0;
  for (int k = 0; k < kCampaigns; ++k) {
    std::vector<ParameterSet> sets;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const double rel = 0.01 + 0.01 * static_cast<double>(i);  // larger sizes, larger errors
      const double tau = 2.0 * std::pow(static_cast<double>(sizes[i]) * sizes[i], 0.3) * std::exp(rel * normal(gen));
      sets.push_back(set_of(sizes[i], tau, rel * tau, 2.0, 0.01));
    }
    const auto fits = campaign_fits(sets, 1);
    const FitResult* z = find(fits, "energy_tau_int");
    ASSERT_NE(z, nullptr);
    const double pull = (z->value - 0.3) / z->error;
    pull_sum += pull;
    pull_sq += pull * pull;
    chi2_sum += *z->line.chi2_dof;
  }
  const double mean = pull_sum / kCampaigns, var = pull_sq / kCampaigns - mean * mean;
  EXPECT_NEAR(mean, 0, 4 / std::sqrt(kCampaigns));
  EXPECT_NEAR(var, 1, 4 * std::sqrt(2.0 / kCampaigns));
  const double dof = static_cast<double>(sizes.size() - 2);
  EXPECT_NEAR(chi2_sum / kCampaigns, 1, 4 * std::sqrt(2 / dof / kCampaigns));
}

// At q > 2 (a first-order point) the times grow exponentially with V:
// ln tau = c + s V fitted, no power law and no Binder fit, each row with the
// caveat; the tunnelling time, where given, likewise.
TEST(Fits, FirstOrderGroupsFitLnTauAgainstV) {
  std::vector<ParameterSet> sets;
  const std::vector<int> sizes = {8, 12, 16, 24};
  for (int l : sizes) {
    const double v = static_cast<double>(l) * l;
    const double tau = 1.5 * std::exp(0.004 * v);
    ParameterSet s = set_of(l, tau, 0.03 * tau, 1.6, 0.01);
    s.params.q = 3;
    s.q[collect::kTunnelQuantity].mean = 40 * std::exp(0.006 * v);
    s.q[collect::kTunnelQuantity].error = 0.1 * *s.q[collect::kTunnelQuantity].mean;
    sets.push_back(s);
  }
  const auto fits = campaign_fits(sets, 1);
  const FitResult* t = find(fits, "energy_tau_int");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->model, "ln tau_int = c + s V");
  EXPECT_EQ(t->parameter, "s");
  EXPECT_NEAR(t->value, 0.004, 1e-14);
  EXPECT_NEAR(std::exp(t->line.intercept), 1.5, 1e-12);
  // Equal errors 0.03 of ln tau: the slope's error is 0.03 / sqrt(Sxx) over V.
  double mean = 0, sxx = 0;
  for (int l : sizes) mean += static_cast<double>(l) * l / sizes.size();
  for (int l : sizes) sxx += std::pow(static_cast<double>(l) * l - mean, 2);
  EXPECT_NEAR(t->error, 0.03 / std::sqrt(sxx), 1e-15);
  EXPECT_NE(t->caveat.find("first-order point"), std::string::npos);
  EXPECT_FALSE(t->expected);
  EXPECT_EQ(find(fits, "binder_ratio"), nullptr);
  const FitResult* tunnel = find(fits, "tunnelling_sweeps");
  ASSERT_NE(tunnel, nullptr);
  EXPECT_EQ(tunnel->model, "ln t_tunnel = c + s V");
  EXPECT_NEAR(tunnel->value, 0.006, 1e-14);
  for (const FitResult& f : fits) EXPECT_NE(f.model, "tau_int = A V^z");
}

// Every parameter that varies splits the groups: two strides, each its own
// exact power law, give each its own exponent, and the labels name nw (and
// Ntoss where that varies too).
TEST(Fits, EveryVaryingParameterSplitsTheGroups) {
  std::vector<ParameterSet> sets;
  for (int nw : {1, 3})
    for (int l : {8, 16, 32}) {
      const double z = nw == 1 ? 0.25 : 0.15;
      const double tau = 2 * std::pow(static_cast<double>(l) * l, z);
      ParameterSet s = set_of(l, tau, 0.02 * tau, 2.0, 0.01);
      s.params.nw = nw;
      s.params.ntoss = 10;
      sets.push_back(s);
    }
  auto fits = campaign_fits(sets, 1);
  std::map<std::string, double> z;
  for (const FitResult& f : fits)
    if (f.quantity == "energy_tau_int" && !f.effective) z[f.group] = f.value;
  ASSERT_EQ(z.size(), 2u);
  EXPECT_NEAR(z.at("q = 2, nw = 1"), 0.25, 1e-12);
  EXPECT_NEAR(z.at("q = 2, nw = 3"), 0.15, 1e-12);
  sets.back().params.ntoss = 20;  // L = 32 of nw = 3 now stands alone
  const auto groups = collect::fit_groups(sets);
  std::set<std::string> labels;
  for (const auto& g : groups) labels.insert(g.label);
  EXPECT_EQ(labels, (std::set<std::string>{"q = 2, Ntoss = 10, nw = 1", "q = 2, Ntoss = 10, nw = 3",
                                           "q = 2, Ntoss = 20, nw = 3"}));
}

// The effective exponent between successive sizes: a hand-worked pair, and
// an exact power law whose every pair gives its exponent.
TEST(Fits, EffectiveExponentsBetweenSuccessiveSizes) {
  // V 64 -> 256, tau 2 ± 0.1 -> 3 ± 0.3: ln 1.5 / ln 4 = 0.292481, error
  // sqrt(0.05^2 + 0.1^2) / ln 4 = 0.080649.
  const collect::EffectiveExponent e = collect::effective_exponent(64, 2, 0.1, 256, 3, 0.3);
  EXPECT_NEAR(e.value, 0.2924812503605781, 1e-15);
  EXPECT_NEAR(e.error, 0.0806491046, 1e-9);
  std::vector<ParameterSet> sets;
  for (int l : {8, 16, 32}) {
    const double tau = 0.9 * std::pow(static_cast<double>(l) * l, 0.2);
    sets.push_back(set_of(l, tau, (l == 16 ? 0.04 : 0.02) * tau, 2.0, 0.01));
    sets.back().params.nw = 1;
  }
  std::vector<const FitResult*> eff;
  const auto fits = campaign_fits(sets, 1);
  for (const FitResult& f : fits)
    if (f.effective && f.quantity == "energy_tau_int") eff.push_back(&f);
  ASSERT_EQ(eff.size(), 2u);
  for (const FitResult* f : eff) {
    EXPECT_EQ(f->parameter, "z_eff");
    EXPECT_NEAR(f->value, 0.2, 1e-12);
    EXPECT_NEAR(f->error, std::hypot(0.02, 0.04) / std::log(4.0), 1e-12) << f->l_min;
    EXPECT_EQ(f->l_max, 2 * f->l_min);
    // The exact times' own local exponent, below the 1/4 of V -> infinity.
    ASSERT_TRUE(f->expected);
    EXPECT_GT(*f->expected, 0.15);
    EXPECT_LT(*f->expected, 0.25);
  }
}

// At a first-order point a size whose runs saw too few tunnelling events,
// or give no tunnelling figures where other sizes do, measured the time
// within one phase: it is left out of the fits, and the caveat says so.
TEST(Fits, FirstOrderSizesWithoutTunnellingAreLeftOut) {
  std::vector<collect::RunRecord> runs(5);
  std::vector<ParameterSet> sets;
  const std::vector<int> sizes = {8, 12, 16, 24, 32};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const int l = sizes[i];
    const double v = static_cast<double>(l) * l;
    // On the law 2 exp(0.003 V) up to L = 16; beyond, short times within one phase.
    const double tau = l <= 16 ? 2 * std::exp(0.003 * v) : 1.5;
    ParameterSet s = set_of(l, tau, 0.03 * tau, 1.6, 0.01);
    s.params.q = 4;
    if (l <= 16) runs[i].tunnel_events = 100;
    if (l == 24) {
      runs[i].tunnel_events = 3;
      runs[i].warning_codes = {"run-too-short", "few-tunnelling-events"};
    }
    s.runs.push_back(&runs[i]);  // L = 32: no tunnelling figures at all
    sets.push_back(s);
  }
  const auto fits = campaign_fits(sets, 1);
  const FitResult* t = find(fits, "energy_tau_int");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->line.points, 3);
  EXPECT_EQ(t->l_max, 16);
  EXPECT_NEAR(t->value, 0.003, 1e-14);
  EXPECT_NE(t->caveat.find("are left out"), std::string::npos);
  // Without tunnelling figures anywhere (older summaries) every size counts.
  for (auto& r : runs) r.tunnel_events.reset(), r.warning_codes.clear();
  const auto all = campaign_fits(sets, 1);
  EXPECT_EQ(find(all, "energy_tau_int")->line.points, 5);
}

}  // namespace
}  // namespace cgpotts::collect_test
