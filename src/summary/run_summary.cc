#include "summary/run_summary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "analysis/gamma_method.h"
#include "analysis/jackknife.h"
#include "text/number_text.h"
#include "analysis/running_tau.h"
#include "analysis/series_analysis.h"
#include "meas/results_file.h"
#include "summary/block_checks.h"
#include "summary/tunnelling.h"
#include "text/json_text.h"
#include "text/replace_file.h"
#include "text/json_number.h"

namespace cgpotts {
namespace {

using nlohmann::json;

json number(std::optional<double> v) { return json_number(v); }

json parameters_json(const Params& p) {
  json j{{"V", p.v}, {"pb", p.pb}, {"fpb", p.fpb}};
  for_each_param([&](const char* name, auto v) { j[name] = v; }, p);
  return j;
}

// The warnings of checks, each with its code.
using Checks = std::vector<Warning>;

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

json files_json(const FinishedRun& run) {
  json names = json::array();
  for (int c = 1; c <= kSeries; ++c) names.push_back(autocorr_file_name(c, run.par.ident, run.par.seedtag));
  json files{{"results", results_file_name(run.par, run.analysed)}, {"autocorrelation", names}};
  files["series"] = run.series_file.empty() ? json(nullptr) : json(run.series_file);
  return files;
}

// What the checks of the block errors take from a series: the time that
// governs blocks of it (the largest of the windowed tau_int, the one its
// errors use after a slow mode, and the binned estimate or its lower
// bound), in samples; nullopt without an estimate.
struct SeriesFacts {
  std::optional<double> tau_blocks, error_of_mean;
  bool varies = false;  // not constant
};

// The effective degrees of freedom of the Gamma method's error of the mean:
// it goes as sqrt(tau_int), so its relative error is half that of tau_int,
// and nu = 1 / (2 (relative error)^2) = 2 (tau_int / tau_int_error)^2.
std::optional<double> gamma_dof(const SeriesAnalysis& a) {
  if (!a.tau_int || !a.tau_int_error || !(*a.tau_int_error > 0.0)) return std::nullopt;
  const double r = *a.tau_int / *a.tau_int_error;
  return 2.0 * r * r;
}

json series_json(std::span<const double> x, const FinishedRun& run, Checks* checks, SeriesFacts* facts) {
  const SeriesAnalysis a = analyse_series(x, run.tau_s, run.par.nw);
  std::vector<Warning> warnings = a.warnings;
  const auto n = static_cast<std::int64_t>(x.size());
  std::optional<double> running = running_tau(x, MxLag);
  if (!running) {
    if (n <= MxLag)
      warnings.push_back(
          {"few-samples", "fewer than " + std::to_string(MxLag + 1) +
                              " samples: the autocorrelation files' lines from lag N = " + std::to_string(n) +
                              " on are not meaningful, and there is no tau_int_running_5000"});
    else
      warnings.push_back(remark("the autocorrelation files give no number at lag " + std::to_string(MxLag) +
                                " (a series without spread): no tau_int_running_5000"));
  }
  // The running sum to lag M has a statistical error of about
  // sqrt(2 (2M + 1) / N) tau_int; beyond that it shows the files' form, not
  // the series' correlations.
  if (running && a.tau_int) {
    const double spread = std::sqrt(2.0 * (2.0 * MxLag + 1.0) / static_cast<double>(n)) * *a.tau_int;
    if (std::fabs(*running - *a.tau_int) > 3.0 * spread + *a.tau_int_error)
      warnings.push_back(remark("tau_int_running_5000 = " + short_number_text(*running) +
                                " lies beyond its statistical error (" + short_number_text(spread) +
                                ") from tau_int: the autocorrelation files' sum to lag " + std::to_string(MxLag) +
                                " is dominated by their normalisation with the whole series' mean, not by the "
                                "correlations; use tau_int"));
  }
  if (a.tau_int && !(run.par.nw > 0))
    warnings.push_back(
        remark("no sweeps between two samples (nw = " + std::to_string(run.par.nw) + "): no sweeps_for_1pct_error"));
  // A constant series has variance 0; a series without an estimate
  // otherwise (values that are not finite) has none.
  bool constant = false;
  for (const auto& w : a.gamma.warnings) constant = constant || w.code == "constant-series";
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
  for (double v : x)
    if (v != x[0]) facts->varies = true;
  const std::optional<double> dof = gamma_dof(a);
  o["error_of_mean_degrees_of_freedom"] = number(dof);
  o["error_of_mean_student_t_68"] = dof ? number(student_t_68(*dof)) : json(nullptr);
  o["tau_int_binned_degrees_of_freedom"] =
      a.binned.tau_int ? json(1.5 * static_cast<double>(n) / static_cast<double>(a.binned.bin_size)) : json(nullptr);
  if (dof && *dof < kMinDegreesOfFreedom)
    warnings.push_back(
        {"few-degrees-of-freedom",
         "error_of_mean has " + short_number_text(*dof) + " effective degrees of freedom, fewer than " +
             short_number_text(kMinDegreesOfFreedom) + ": +-1 error covers less than 68 %; a 68 % interval is " +
             short_number_text(*student_t_68(std::max(1.0, *dof))) + " errors wide (Student's t); run too short"});
  if (a.tau_int && a.error_of_mean) {
    double tau =
        std::max(*a.tau_int, static_cast<double>(n) * *a.error_of_mean * *a.error_of_mean / (2.0 * a.gamma.variance));
    if (a.binned.tau_int) tau = std::max(tau, *a.binned.tau_int);
    if (a.binned.lower_bound) tau = std::max(tau, *a.binned.lower_bound);
    facts->tau_blocks = tau;
    facts->error_of_mean = a.error_of_mean;
  }
  json texts = json::array();
  for (const Warning& w : warnings) {
    texts.push_back(w.text);
    if (!w.is_remark()) checks->push_back(w);
  }
  o["warnings"] = texts;
  return o;
}

// The block means of rows 1..12 of the run's blocks, before any merging.
std::vector<std::vector<double>> block_means(const FinishedRun& run) {
  std::vector<std::vector<double>> b(static_cast<std::size_t>(run.par.nblck), std::vector<double>(kObservables + 1));
  for (std::int32_t j = 1; j <= run.par.nblck; ++j)
    for (int i = 1; i <= kObservables; ++i)
      b[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i)] = run.blocks.obs(i, j);
  return b;
}

// Whether observable i varies from block to block.
bool varies(const FinishedRun& run, int i) {
  for (std::int32_t j = 2; j <= run.par.nblck; ++j)
    if (run.blocks.obs(i, j) != run.blocks.obs(i, 1)) return true;
  return false;
}

// The checks of one error from blocks (a row's block error or a derived
// quantity's jackknife error), and what to quote.
struct ErrorCheck {
  std::optional<double> to_quote;
  std::string quote_is;  // which error to_quote is; empty when null
  double dof = 0;
  std::optional<double> blocks_per_tau;
  bool short_blocks = false, zero = false;
};

// error: the block error; mean: its quantity's value; b: the block
// length in samples; blocks: how many; tau: the governing time in samples;
// series_error: the error_of_mean of the quantity's own series (rows 1, 3,
// 5, 7), else nullopt; moving: whether the quantity's blocks vary.
ErrorCheck check_error(std::optional<double> error, std::optional<double> mean, double b, std::int32_t blocks,
                       std::optional<double> tau, std::optional<double> series_error, bool moving) {
  ErrorCheck c;
  c.dof = static_cast<double>(blocks - 1);
  if (tau && *tau > 0.0) c.blocks_per_tau = b / *tau;
  if (!error || !std::isfinite(*error)) return c;
  const double scale = mean && std::isfinite(*mean) ? std::fabs(*mean) : 0.0;
  if (moving && !(*error > 4.0 * DBL_EPSILON * scale)) {
    c.zero = true;
    return c;
  }
  c.to_quote = *error;
  c.quote_is = "error";
  if (c.blocks_per_tau && *c.blocks_per_tau < kMinBlockTaus) {
    c.short_blocks = true;
    if (series_error) {
      c.to_quote = std::max(*error, *series_error);
      c.quote_is = *series_error > *error ? "error_of_mean of the series" : "error";
    } else if (*c.blocks_per_tau >= 2.0) {
      const double f = block_error_factor(*tau, b);
      c.to_quote = *error * f;
      c.quote_is = "error times " + short_number_text(f) + " = sqrt(1 + 2 tau/b) for blocks of " +
                   short_number_text(*c.blocks_per_tau) + " tau";
    } else {
      c.to_quote = std::nullopt;
      c.quote_is.clear();
    }
  }
  return c;
}

void add_check_keys(json& o, const ErrorCheck& c) {
  o["error_degrees_of_freedom"] = static_cast<std::int64_t>(c.dof);
  o["error_student_t_68"] = number(student_t_68(c.dof));
  o["blocks_per_tau"] = number(c.blocks_per_tau);
  o["error_to_quote"] = number(c.to_quote);
  o["error_to_quote_is"] = c.quote_is.empty() ? json(nullptr) : json(c.quote_is);
}

json derived_json(const FinishedRun& run, std::optional<double> tau, const SeriesFacts* facts, Checks* checks,
                  std::vector<std::string>* short_names, std::vector<std::string>* zero_names) {
  const double v = static_cast<double>(run.par.v);
  using Means = std::vector<double>;
  struct Derived {
    const char* name;
    std::function<double(const Means&)> f;
    int uses[2];
    int series;  // the series column that measures what it is made of
  };
  const Derived all[] = {
      {"binder_ratio", [](const Means& m) { return m[kM4] / (m[kM2] * m[kM2]); }, {kM2, kM4}, 2},
      {"susceptibility", [v](const Means& m) { return v * m[kM2]; }, {kM2, kM2}, 2},
      // clang-format off
      {"specific_heat_pairs", [v](const Means& m) { return v * (m[kEnergySq] - m[kEnergy] * m[kEnergy]); },
       {kEnergy, kEnergySq}, 1},
      {"specific_heat_bonds", [v](const Means& m) { return v * (m[kEnergyBondsSq] - m[kEnergyBonds] * m[kEnergyBonds]); },
       {kEnergyBonds, kEnergyBondsSq}, 3},
      // clang-format on
  };
  const auto blocks = block_means(run);
  json d = json::object();
  for (const Derived& q : all) {
    const JackknifeEstimate e = jackknife(blocks, q.f);
    const ErrorCheck c =
        check_error(e.error, e.value, static_cast<double>(run.par.nsamp), run.par.nblck, tau, std::nullopt,
                    facts[q.series].varies || varies(run, q.uses[0]) || varies(run, q.uses[1]));
    json o{{"value", number(e.value)}, {"error", c.zero ? json(nullptr) : number(e.error)}};
    add_check_keys(o, c);
    d[q.name] = o;
    if (!e.value) checks->push_back({e.warning.code, std::string(q.name) + ": " + e.warning.text});
    if (c.short_blocks) short_names->push_back(q.name);
    if (c.zero) zero_names->push_back(q.name);
  }
  return d;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) s += (i == 0 ? "" : ", ") + names[i];
  return s;
}

// The series that governs blocks of row r (1-based series column), 0 for
// the largest of the four.
int governing_series(int r) {
  switch (r) {
    // clang-format off
    case 1: case 2: return 1;
    case 3: case 4: return 2;
    case 5: case 6: return 3;
    case 7: case 8: return 4;
    // clang-format on
    default: return 0;
  }
}

// Samples in sweeps, for the warnings' texts.
std::string samples_text(double samples, std::int64_t nw) {
  std::string s = short_number_text(samples) + " samples";
  if (nw >= 1) s += " (" + short_number_text(samples * static_cast<double>(nw)) + " sweeps)";
  return s;
}

json tunnelling_json(const FinishedRun& run, Checks* checks, std::vector<std::string>* remarks) {
  const std::span<const double> energy(run.series.column(1), static_cast<std::size_t>(run.series.totsamp));
  const Tunnelling t =
      tunnelling(energy, run.par.v, static_cast<std::int32_t>(run.par.q), run.par.pb, run.par.nw, run.tau_s);
  json o{{"dividing_energy", nullptr},
         {"hysteresis_band", nullptr},
         {"ordered_fraction",
          json{{"value", nullptr}, {"error", nullptr}, {"error_degrees_of_freedom", nullptr}, {"exact", nullptr}}},
         {"events", nullptr},
         {"sweeps_between_events", nullptr}};
  if (!t.phases) {
    remarks->push_back("tunnelling: the exact law of the energy is summed here up to V = " +
                       std::to_string(run.par.q < 3.5 ? kSummaryPhaseMaxV3 : kSummaryPhaseMaxV4) +
                       " at this q; no phases are told apart at V = " + std::to_string(run.par.v));
    return o;
  }
  if (!t.phases->two_peaks) {
    remarks->push_back("tunnelling: the exact law of the energy has a single peak at V = " + std::to_string(run.par.v) +
                       ": no phases to tell apart");
    return o;
  }
  const PhaseWeights& p = *t.phases;
  o["dividing_energy"] = p.dividing_energy;
  o["hysteresis_band"] = json::array({p.band_ordered, p.band_disordered});
  o["ordered_fraction"] = json{{"value", number(t.ordered_fraction)},
                               {"error", number(t.ordered_fraction_error)},
                               {"error_degrees_of_freedom", number(t.ordered_fraction_dof)},
                               {"exact", p.ordered_weight}};
  o["events"] = t.events ? json(*t.events) : json(nullptr);
  o["sweeps_between_events"] = number(t.sweeps_between_events);
  if (t.events && *t.events < kMinTunnellingEvents)
    checks->push_back({"few-tunnelling-events",
                       "tunnelling: " + std::to_string(*t.events) +
                           " events (changes between the ordered phase, "
                           "energy below " +
                           short_number_text(p.band_ordered) + ", and the disordered one, above " +
                           short_number_text(p.band_disordered) + ") in " + std::to_string(energy.size()) +
                           " samples, fewer than " + std::to_string(kMinTunnellingEvents) +
                           ": the errors of a run that tunnels rest on its round trips between the phases, too few "
                           "here for any error to mean much; run longer"});
  return o;
}

}  // namespace

json run_summary_json(const FinishedRun& run) {
  Checks checks;
  std::vector<std::string> remarks;
  json j;
  j["format"] = kSummaryFormat;
  j["version"] = kSummaryVersion;
  j["tau_convention"] = kTauConvention;
  j["parameters"] = parameters_json(run.par);
  json rows = rows_json(run.analysed, &checks);
  j["files"] = files_json(run);
  json series = json::object();
  SeriesFacts facts[kSeries + 1];
  std::optional<double> largest;
  int largest_series = 0;
  for (int c = 1; c <= kSeries; ++c) {
    Checks found;
    const std::span<const double> x(run.series.column(c), static_cast<std::size_t>(run.series.totsamp));
    series[kSeriesNames[c]] = series_json(x, run, &found, &facts[c]);
    for (const auto& w : found) checks.push_back({w.code, std::string(kSeriesNames[c]) + ": " + w.text});
    if (facts[c].tau_blocks && (!largest || *facts[c].tau_blocks > *largest)) {
      largest = facts[c].tau_blocks;
      largest_series = c;
    }
  }
  j["series"] = series;
  if (run.par.nw <= 0)
    checks.push_back({"no-sweeps-between-samples",
                      "no sweeps between two samples (nw = " + std::to_string(run.par.nw) +
                          "): every sample measures the same configuration; no error or autocorrelation time "
                          "here is one of the equilibrium"});

  // The rows' block errors: the table's blocks, after its merging.
  const std::int32_t table_blocks = std::max(1, run.final_blocks);
  const double table_b = static_cast<double>(run.par.nsamp) * static_cast<double>(run.par.nblck) / table_blocks;
  std::vector<std::string> short_rows[kSeries + 1], zero_names;
  for (int r = 1; r <= kRows; ++r) {
    const int g = governing_series(r);
    const std::optional<double> tau = g ? facts[g].tau_blocks : largest;
    const bool series_row = r == 1 || r == 3 || r == 5 || r == 7;
    // A row varies when its blocks do or the series that measures it does
    // (rows 9, 10 and 14 come from the bond count, as the bond density).
    static constexpr int kMeasuredBy[kRows + 1] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 0, 0, 1, 3};
    bool moving = kMeasuredBy[r] != 0 && facts[kMeasuredBy[r]].varies;
    if (r <= kObservables) moving = moving || varies(run, r);
    else
      moving = moving || (r == 13 ? varies(run, kEnergy) || varies(run, kEnergySq)
                                  : varies(run, kEnergyBonds) || varies(run, kEnergyBondsSq));
    const double err = run.analysed.dev[r], mean = run.analysed.ave[r];
    const ErrorCheck c = check_error(std::isfinite(err) ? std::optional<double>(err) : std::nullopt, mean, table_b,
                                     table_blocks, tau, series_row ? facts[g].error_of_mean : std::nullopt, moving);
    json& o = rows[static_cast<std::size_t>(r - 1)];
    add_check_keys(o, c);
    if (c.short_blocks) short_rows[g].push_back(std::to_string(r));
    if (c.zero) zero_names.push_back("row " + std::to_string(r) + " (" + kRowNames[r] + ")");
  }
  j["rows"] = rows;
  std::vector<std::string> short_derived;
  j["derived"] = derived_json(run, largest, facts, &checks, &short_derived, &zero_names);

  // Blocks short against the time that governs them.
  for (int g = 0; g <= kSeries; ++g) {
    const bool derived = g == 0 && !short_derived.empty();
    if (short_rows[g].empty() && !derived) continue;
    const int sc = g ? g : largest_series;
    const double tau = *facts[sc].tau_blocks;
    std::string what = short_rows[g].empty() ? "" : "the block errors of rows " + joined(short_rows[g]);
    if (derived) what += std::string(what.empty() ? "" : " and ") + "the jackknife errors of " + joined(short_derived);
    const double b = short_rows[g].empty() ? static_cast<double>(run.par.nsamp) : table_b;
    checks.push_back(
        {"blocks-too-short", what + ": blocks of " + samples_text(b, run.par.nw) + " are " +
                                 short_number_text(b / tau) + " times tau = " + samples_text(tau, run.par.nw) + " of " +
                                 kSeriesNames[sc] + (g ? "" : " (the largest of the four series)") + ", fewer than " +
                                 short_number_text(kMinBlockTaus) + ": such errors are about " +
                                 short_number_text(100.0 * (1.0 - 1.0 / block_error_factor(tau, b))) +
                                 " % too small (the blocks' own bias and their neighbours' correlation, 2 tau/b in the "
                                 "variance); quote error_to_quote, which allows for it"});
  }
  if (!zero_names.empty())
    checks.push_back({"zero-error", joined(zero_names) +
                                        ": the error is zero to the rounding of its value although "
                                        "the blocks vary (equal block means by chance, or too few blocks): it is null "
                                        "here, and no error of it can be given from these blocks"});

  // Degrees of freedom of the errors from blocks: the table's blocks for
  // the rows, the unmerged ones for the jackknife.
  {
    const double rows_dof = table_blocks - 1, jack_dof = run.par.nblck - 1;
    const double fewest = std::min(rows_dof, jack_dof);
    if (fewest < kMinDegreesOfFreedom) {
      const auto t = student_t_68(fewest);
      checks.push_back(
          {"few-degrees-of-freedom", "the rows' block errors have " + short_number_text(rows_dof) +
                                         " degrees of freedom (" + std::to_string(table_blocks) +
                                         " blocks) and the jackknife errors " + short_number_text(jack_dof) + " (" +
                                         std::to_string(run.par.nblck) + " blocks), fewer than " +
                                         short_number_text(kMinDegreesOfFreedom) + ": +-1 error covers less than 68 %" +
                                         (t ? "; a 68 % interval is " + short_number_text(*t) +
                                                  " errors wide (Student's t, " + short_number_text(fewest) +
                                                  " degrees of freedom; each error's own factor is error_student_t_68)"
                                            : std::string("; one block gives no error at all")) +
                                         "; use more blocks"});
    }
  }

  // Successive block means, as measured before any merging, against their
  // spread without correlation.
  {
    const std::int32_t n = run.par.nblck;
    std::vector<std::string> found;
    json tested = json::array();
    if (n < kMinBlocksToTest) {
      remarks.push_back("too few blocks (" + std::to_string(n) + ", fewer than " + std::to_string(kMinBlocksToTest) +
                        ") to check the correlation of successive block means");
    } else {
      std::vector<int> rows_tested;
      for (int r = 1; r <= kObservables; ++r)
        if (varies(run, r)) rows_tested.push_back(r);
      const double limit = lag1_threshold(static_cast<int>(rows_tested.size()));
      for (int r : rows_tested) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (std::int32_t b = 1; b <= n; ++b) x[static_cast<std::size_t>(b - 1)] = run.blocks.obs(r, b);
        const auto r1 = lag1_correlation(x);
        if (!r1) continue;
        const double z = (*r1 - lag1_null_mean(n)) / lag1_null_spread(n);
        if (z > limit)
          found.push_back("row " + std::to_string(r) + " (" + kRowNames[r] + ") r = " + short_number_text(*r1) + ", " +
                          short_number_text(z) + " spreads");
      }
      if (!found.empty())
        checks.push_back({"block-correlation", "successive block means correlate beyond chance (" + joined(found) +
                                                   "; the spread " + short_number_text(lag1_null_spread(n)) + " of " +
                                                   std::to_string(n) + " independent means, the threshold " +
                                                   short_number_text(limit) + " spreads for " +
                                                   std::to_string(rows_tested.size()) +
                                                   " rows at 1 % together): the block errors and "
                                                   "the jackknife errors are too small; use longer blocks"});
    }
  }
  if (run.final_blocks < run.par.nblck || !run.analysed.prt) {
    std::string what = "a block correlation of the table beyond 0.2: ";
    if (run.final_blocks < run.par.nblck)
      what += "its blocks were merged from " + std::to_string(run.par.nblck) + " to " +
              std::to_string(run.final_blocks) + (run.analysed.prt ? "" : ", and stay correlated");
    else what += std::to_string(run.par.nblck) + " blocks, too few to be merged";
    remarks.push_back(what +
                      " (the results file's rule; the test of successive block means above is the check of "
                      "the errors)");
  }
  if (run.par.q >= 3.0) j["tunnelling"] = tunnelling_json(run, &checks, &remarks);
  j["analysis"] = json{{"tau_s", run.tau_s},
                       {"samples", run.series.totsamp},
                       {"sweeps_per_sample", run.par.nw},
                       {"jackknife_blocks", run.par.nblck},
                       {"final_blocks", run.final_blocks},
                       {"block_samples", run.par.nsamp},
                       {"table_block_samples", table_b},
                       {"block_correlations_within_0.2", run.analysed.prt}};
  json texts = json::array(), codes = json::array();
  for (const Warning& c : checks) {
    texts.push_back(c.text);
    codes.push_back(c.code);
  }
  j["checks"] = json{{"warnings", texts}, {"warning_codes", codes}, {"remarks", remarks}};
  return j;
}

bool write_run_summary(const FinishedRun& run, const std::string& path, std::string* err) {
  const std::string text = json_text(run_summary_json(run));
  return replace_file(path, text, err);
}

}  // namespace cgpotts
