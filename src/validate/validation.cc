#include "validate/validation.h"

#include <gsl/gsl_cdf.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <span>

#include "exact/exact_values.h"
#include "input/param_line.h"
#include "meas/observable_rows.h"
#include "run/driver.h"
#include "summary/run_summary.h"

namespace cgpotts {
namespace {

// Largest L at which validate asks for the exact tau_int: of the q = 2 cases in the whole set, L =
// 4 to 32 are within it and L = 64 is not.
constexpr std::int32_t kValidateTauMaxL = 32;

// A comparison before the bounds are known.
struct Pending {
  Comparison c;
  bool spread = true;  // false: the observable is the same in every sample
  double dof = 0;      // Student's t degrees of freedom; 0: the normal law
};

// Where an observable has no spread, the run must give the exact value up to
// the rounding of its block sums.
bool equal_without_spread(double measured, double exact) {
  // The tolerance is absolute up to 1 and relative beyond: an exact 0.5 allows 1e-12, an exact
  // -2000 allows 2e-9. A NaN on either side compares false and so fails.
  return std::fabs(measured - exact) <= 1e-12 * std::max(1.0, std::fabs(exact));
}

}  // namespace

std::string ValidationCase::name() const { return "L=" + std::to_string(params.l) + " q=" + std::to_string(q()); }

CaseResult run_case(const ValidationCase& c, const RunHook& hook) {
  CaseResult out;
  out.c = c;
  auto rs = std::make_unique<RunState>();
  Params& p = rs->par;
  p = c.params;
  derive(p);
  stamp_names(p);
  rs->quiet = true;
  SystemClock clock;
  std::string refusal;
  if (!set_up(*rs, clock, &refusal)) return out;  // refused: blocks stays 0, and every comparison fails
  if (hook) hook(*rs);
  run_sweeps(*rs, clock, nullptr);
  // The errors are the run summary's: the block errors of the table, and
  // tau_int with its error from the analysis of the series.
  const Params given = p;
  const Stats blocks = rs->stats;
  stat_analy(rs->stats, p.nblck, static_cast<std::int32_t>(p.v));
  out.blocks = p.nblck;
  const FinishedRun record{given, blocks, rs->stats, p.nblck, rs->series, 1.5, ""};
  const nlohmann::json summary = run_summary_json(record);
  auto value = [](const nlohmann::json& x) { return x.is_number() ? x.get<double>() : NAN; };
  for (const nlohmann::json& row : summary["rows"]) {
    const int r = row["row"].get<int>();
    if (r < 1 || r > kRows) continue;
    out.ave[r] = value(row["mean"]);
    out.dev[r] = value(row["error"]);
  }
  const nlohmann::json& derived = summary["derived"];
  out.binder = value(derived["binder_ratio"]["value"]);
  out.binder_error = value(derived["binder_ratio"]["error"]);
  out.susceptibility = value(derived["susceptibility"]["value"]);
  out.susceptibility_error = value(derived["susceptibility"]["error"]);
  for (const nlohmann::json& w : summary["checks"]["warnings"])
    if (w.is_string()) out.warnings.push_back(w.get<std::string>());
  if (c.q() == 2) {
    out.has_tau = true;
    for (int k = 1; k <= kSeries; ++k) {
      const nlohmann::json& x = summary["series"][kSeriesNames[k]];
      out.tau[k] = value(x["tau_int"]);
      out.tau_error[k] = value(x["tau_int_error"]);
    }
  }
  return out;
}

ValidationReport validate(const std::vector<ValidationCase>& cases, const RunHook& hook) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<Pending> pending;
  std::vector<std::string> notes;
  for (const ValidationCase& c : cases) {
    ExactValues e;
    std::string err;
    // The exact tau_int up to V = 1024 (at V = 4096 its kernel alone takes
    // 10-20 s, a third of the whole set).
    const bool known =
        exact_values(c.params.l, c.q(), &e, &err, c.q() == 2 && c.params.nw == 1 && c.params.l <= kValidateTauMaxL);
    const CaseResult r = run_case(c, hook);
    auto add = [&](const std::string& what, double exact, double measured, double error, bool spread, double dof) {
      Pending x;
      x.c.case_name = c.name();
      x.c.observable = what;
      x.c.exact = exact;
      x.c.measured = measured;
      x.c.error = error;
      x.spread = spread;
      x.dof = dof;
      pending.push_back(x);
    };
    if (!known || r.blocks < 2) {
      add("(the case could not run: " + (known ? std::string("parameters refused") : err) + ")", NAN, NAN, NAN, true,
          0);
      continue;
    }
    double variance[kRows + 1] = {};
    for (const ExactRow& x : e.rows)
      if (x.row <= kObservables) variance[x.row] = x.variance;
    for (const ExactRow& x : e.rows) {
      bool spread = !(variance[x.row] == 0.0);
      if (x.row == kSpecificHeatPairs) spread = variance[kEnergy] != 0.0 || variance[kEnergySq] != 0.0;
      if (x.row == kSpecificHeatBonds) spread = variance[kEnergyBonds] != 0.0 || variance[kEnergyBondsSq] != 0.0;
      add(kRowNames[x.row], x.mean, r.ave[x.row], r.dev[x.row], spread, r.blocks - 1.0);
    }
    if (c.q() >= 2) {  // jackknife over the run's blocks
      add("binder_ratio", e.binder_ratio, r.binder, r.binder_error, true, c.params.nblck - 1.0);
      add("susceptibility", e.susceptibility, r.susceptibility, r.susceptibility_error, true, c.params.nblck - 1.0);
    }
    for (const std::string& w : r.warnings) {
      // With one state the energy and m2 are the same in every sample and there is no Binder ratio.
      if (c.q() == 1 && (w.rfind("binder_ratio:", 0) == 0 || w.rfind("m2:", 0) == 0 || w.rfind("energy:", 0) == 0))
        continue;
      notes.push_back(c.name() + ": " + w);
    }
    const std::optional<double> exact_tau[kSeries + 1] = {std::nullopt, e.tau_energy, e.tau_m2, e.tau_bond_density,
                                                          e.tau_cluster_s2};
    for (int k = 1; k <= kSeries; ++k)
      if (exact_tau[k])
        add(std::string("tau_int ") + kSeriesNames[k], *exact_tau[k], r.has_tau ? r.tau[k] : NAN,
            r.has_tau ? r.tau_error[k] : NAN, true, 0);
  }

  ValidationReport rep;
  rep.notes = notes;
  for (const Pending& x : pending) rep.tests += x.spread ? 1 : 0;
  rep.level = kFalseAlarm / std::max(1, rep.tests);
  for (const Pending& x : pending) {
    Comparison c = x.c;
    if (!x.spread) {
      c.bound = 0;
      c.z = 0;
      c.pass = equal_without_spread(c.measured, c.exact);
    } else {
      c.bound = x.dof > 0 ? gsl_cdf_tdist_Qinv(rep.level / 2, x.dof) : gsl_cdf_ugaussian_Qinv(rep.level / 2);
      c.z = (c.measured - c.exact) / c.error;
      // NaN (no estimate) and an infinite z (no spread where there must be one) fail.
      c.pass = std::fabs(c.z) <= c.bound;
    }
    rep.failures += c.pass ? 0 : 1;
    rep.rows.push_back(c);
  }
  rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rep;
}

std::string report_text(const ValidationReport& r) {
  std::string out;
  char buf[400];
  std::set<std::string> cases;
  for (const Comparison& c : r.rows) cases.insert(c.case_name);
  std::snprintf(buf, sizeof buf,
                "%zu simulations run by this build; every average, the Binder ratio, the susceptibility and (q = 2)\n"
                "tau_int of the four series against their exact values\n\n",
                cases.size());
  out += buf;
  std::snprintf(buf, sizeof buf, "%-10s %-20s %22s %22s %12s %9s %7s\n", "case", "observable", "exact", "measured",
                "error", "z", "bound");
  out += buf;
  for (const Comparison& c : r.rows) {
    char z[32], bound[32];
    if (c.bound > 0) {
      std::snprintf(z, sizeof z, "%.3f", c.z);
      std::snprintf(bound, sizeof bound, "%.2f", c.bound);
    } else {
      std::snprintf(z, sizeof z, "-");
      std::snprintf(bound, sizeof bound, "exact");
    }
    std::snprintf(buf, sizeof buf, "%-10s %-20s %22.15g %22.15g %12.4g %9s %7s%s\n", c.case_name.c_str(),
                  c.observable.c_str(), c.exact, c.measured, c.error, z, bound, c.pass ? "" : "  FAIL");
    out += buf;
  }
  if (!r.notes.empty()) {
    out += "\nwarnings of the run summaries:\n";
    for (const std::string& n : r.notes) out += "  " + n + "\n";
  }
  const int exact_rows = static_cast<int>(r.rows.size()) - r.tests;
  std::snprintf(
      buf, sizeof buf,
      "\n%d comparisons with a spread, each at two-sided level %.3g = 1 %% / %d (Bonferroni: a correct build\n"
      "fails with a chance below 1 %%), and %d that must be exact; %.1f s\n",
      r.tests, r.level, r.tests, exact_rows, r.seconds);
  out += buf;
  if (r.passed()) {
    out += "verdict: PASSED: every measured value agrees with the exact one\n";
  } else {
    std::snprintf(buf, sizeof buf, "verdict: FAILED: %d of %zu comparisons beyond their bound\n", r.failures,
                  r.rows.size());
    out += buf;
  }
  return out;
}

}  // namespace cgpotts
