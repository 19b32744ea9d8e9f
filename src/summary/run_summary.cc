#include "summary/run_summary.h"

#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "analysis/gamma_method.h"
#include "analysis/jackknife.h"
#include "analysis/number_text.h"
#include "analysis/running_tau.h"
#include "analysis/series_analysis.h"
#include "meas/results_file.h"
#include "summary/replace_file.h"

namespace cgpotts {
namespace {

using nlohmann::json;

// A number, or null when there is none or it is not finite.
json number(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

json parameters_json(const Params& p) {
  return json{{"L", p.l},     {"q", p.q},         {"Ntoss", p.ntoss}, {"Nsamp", p.nsamp}, {"nw", p.nw},
              {"Seed", p.seed}, {"NBlck", p.nblck}, {"V", p.v},         {"pb", p.pb},       {"fpb", p.fpb}};
}

// A warning of checks with its short code (lowercase words joined by '-'),
// which scripts match instead of the text.
struct Check {
  std::string code, text;
};
using Checks = std::vector<Check>;

json rows_json(const Stats& s, Checks* warnings) {
  json rows = json::array();
  for (int r = 1; r <= kRows; ++r) {
    for (double v : {s.ave[r], s.dev[r], s.cor[r]})
      if (!std::isfinite(v)) {
        warnings->push_back({"row-not-finite", std::string("row ") + std::to_string(r) + " (" + kRowNames[r] +
                                                   "): a value of the table is not a number; it is null here"});
        break;
      }
    rows.push_back(json{{"row", r},
                        {"name", kRowNames[r]},
                        {"mean", number(s.ave[r])},
                        {"error", number(s.dev[r])},
                        {"block_correlation", number(s.cor[r])}});
  }
  return rows;
}

json files_json(const RunRecord& run) {
  json names = json::array();
  for (int c = 1; c <= kSeries; ++c) names.push_back(autocorr_file_name(c, run.par.ident, run.par.seedtag));
  json files{{"results", results_file_name(run.par, run.analysed)}, {"autocorrelation", names}};
  files["series"] = run.series_file.empty() ? json(nullptr) : json(run.series_file);
  return files;
}

// The code of a warning of a series that a user must know before trusting
// the run; empty for a remark on one estimate.
std::string check_code(const std::string& w) {
  struct Key {
    const char *text, *code;
  };
  for (const Key& k : {Key{"run too short", "run-too-short"}, Key{"slow mode", "slow-mode"},
                       Key{"thermalisation too short", "thermalisation-too-short"},
                       Key{"constant series", "constant-series"}, Key{"not finite", "not-finite"},
                       Key{"fewer than", "few-samples"}, Key{"zero to rounding", "zero-variance"},
                       Key{"not positive", "window-sum-not-positive"}})
    if (w.find(k.text) != std::string::npos) return k.code;
  return "";
}

json series_json(std::span<const double> x, const RunRecord& run, Checks* checks) {
  const SeriesAnalysis a = analyse_series(x, run.tau_s, run.par.nw);
  std::vector<std::string> warnings = a.warnings;
  const auto n = static_cast<std::int64_t>(x.size());
  std::optional<double> running = running_tau(x, MxLag);
  if (!running) {
    if (n <= MxLag)
      warnings.push_back("fewer than " + std::to_string(MxLag + 1) + " samples: the autocorrelation files' lines "
                         "from lag N = " + std::to_string(n) + " on are not meaningful, and there is no "
                         "tau_int_running_5000");
    else
      warnings.push_back("the autocorrelation files give no number at lag " + std::to_string(MxLag) +
                         " (a series without spread): no tau_int_running_5000");
  }
  // The running sum to lag M has a statistical error of about
  // sqrt(2 (2M + 1) / N) tau_int; beyond that it shows the files' form, not
  // the series' correlations.
  if (running && a.tau_int) {
    const double spread = std::sqrt(2.0 * (2.0 * MxLag + 1.0) / static_cast<double>(n)) * *a.tau_int;
    if (std::fabs(*running - *a.tau_int) > 3.0 * spread + *a.tau_int_error)
      warnings.push_back("tau_int_running_5000 = " + number_text(*running) + " lies beyond its statistical error (" +
                         number_text(spread) + ") from tau_int: the autocorrelation files' sum to lag " +
                         std::to_string(MxLag) + " is dominated by their normalisation with the whole series' "
                         "mean, not by the correlations; use tau_int");
  }
  if (a.tau_int && !(run.par.nw > 0))
    warnings.push_back("no sweeps between two samples (nw = " + std::to_string(run.par.nw) +
                       "): no sweeps_for_1pct_error");
  // A constant series has variance 0; a series without an estimate
  // otherwise (values that are not finite) has none.
  bool constant = false;
  for (const auto& w : a.gamma.warnings) constant = constant || w.find("constant series") != std::string::npos;
  const json variance = a.gamma.tau_int ? number(a.gamma.variance) : constant ? json(0.0) : json(nullptr);
  json o{{"mean", number(a.gamma.mean)},
         {"variance", variance},
         {"tau_int", number(a.tau_int)},
         {"tau_int_error", number(a.tau_int_error)},
         {"window", a.gamma.tau_int ? json(a.gamma.window) : json(nullptr)},
         {"error_of_mean", number(a.error_of_mean)},
         {"tau_int_binned", number(a.binned.tau_int)},
         {"tau_int_binned_error", number(a.binned.error)},
         {"tau_int_running_5000", number(running)},
         {"tau_exp", number(a.texp.tau_exp)},
         {"tau_exp_error", number(a.texp.error)},
         {"effective_samples", number(a.effective_samples)},
         {"sweeps_for_1pct_error", number(a.sweeps_for_1pct)},
         {"slow_mode", a.slow_mode},
         {"samples", n}};
  o["warnings"] = warnings;
  for (const auto& w : warnings)
    if (std::string code = check_code(w); !code.empty()) checks->push_back({code, w});
  return o;
}

// The block means of rows 1..12 of the run's blocks, before any merging.
std::vector<std::vector<double>> block_means(const RunRecord& run) {
  std::vector<std::vector<double>> b(static_cast<std::size_t>(run.par.nblck), std::vector<double>(kObservables + 1));
  for (std::int32_t j = 1; j <= run.par.nblck; ++j)
    for (int i = 1; i <= kObservables; ++i) b[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i)] = run.blocks.obs(i, j);
  return b;
}

json derived_json(const RunRecord& run, Checks* checks) {
  const double v = static_cast<double>(run.par.v);
  using Means = std::vector<double>;
  struct Derived {
    const char* name;
    std::function<double(const Means&)> f;
  };
  const Derived all[] = {
      {"binder_ratio", [](const Means& m) { return m[kM4] / (m[kM2] * m[kM2]); }},
      {"susceptibility", [v](const Means& m) { return v * m[kM2]; }},
      {"specific_heat_pairs", [v](const Means& m) { return v * (m[kEnergySq] - m[kEnergy] * m[kEnergy]); }},
      {"specific_heat_bonds", [v](const Means& m) { return v * (m[kEnergyBondsSq] - m[kEnergyBonds] * m[kEnergyBonds]); }},
  };
  const auto blocks = block_means(run);
  json d = json::object();
  for (const Derived& q : all) {
    const JackknifeEstimate e = jackknife(blocks, q.f);
    d[q.name] = json{{"value", number(e.value)}, {"error", number(e.error)}};
    if (!e.value)
      checks->push_back({e.warning.find("fewer than") != std::string::npos ? "few-blocks" : "not-finite",
                         std::string(q.name) + ": " + e.warning});
  }
  return d;
}

}  // namespace

json run_summary_json(const RunRecord& run) {
  Checks checks;
  json j;
  j["format"] = kSummaryFormat;
  j["version"] = kSummaryVersion;
  j["tau_convention"] = kTauConvention;
  j["parameters"] = parameters_json(run.par);
  j["rows"] = rows_json(run.analysed, &checks);
  j["files"] = files_json(run);
  json series = json::object();
  for (int c = 1; c <= kSeries; ++c) {
    Checks found;
    const std::span<const double> x(run.series.column(c), static_cast<std::size_t>(run.series.totsamp));
    series[kSeriesNames[c]] = series_json(x, run, &found);
    for (const auto& w : found) checks.push_back({w.code, std::string(kSeriesNames[c]) + ": " + w.text});
  }
  j["series"] = series;
  if (run.par.nw <= 0)
    checks.push_back({"no-sweeps-between-samples",
                      "no sweeps between two samples (nw = " + std::to_string(run.par.nw) +
                          "): every sample measures the same configuration; no error or autocorrelation time "
                          "here is one of the equilibrium"});
  j["derived"] = derived_json(run, &checks);
  if (run.final_blocks < run.par.nblck || !run.analysed.prt) {
    std::string what = "the block means are correlated beyond 0.2 (";
    if (run.final_blocks < run.par.nblck)
      what += "the table's blocks were merged from " + std::to_string(run.par.nblck) + " to " +
              std::to_string(run.final_blocks) + (run.analysed.prt ? "" : ", and stay correlated");
    else
      what += std::to_string(run.par.nblck) + " blocks, too few to be merged";
    checks.push_back({"block-correlation", what + "): the jackknife errors of the derived quantities, taken over the " +
                                               std::to_string(run.par.nblck) + " unmerged blocks, are too small"});
  }
  j["analysis"] = json{{"tau_s", run.tau_s},
                       {"samples", run.series.totsamp},
                       {"sweeps_per_sample", run.par.nw},
                       {"jackknife_blocks", run.par.nblck},
                       {"final_blocks", run.final_blocks},
                       {"block_correlations_within_0.2", run.analysed.prt}};
  json texts = json::array(), codes = json::array();
  for (const Check& c : checks) {
    texts.push_back(c.text);
    codes.push_back(c.code);
  }
  j["checks"] = json{{"warnings", texts}, {"warning_codes", codes}};
  return j;
}

bool write_run_summary(const RunRecord& run, const std::string& path, std::string* err) {
  const std::string text = run_summary_json(run).dump(2) + "\n";
  return replace_file(path, text, err);
}

}  // namespace cgpotts
