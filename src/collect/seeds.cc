#include "collect/seeds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include <gsl/gsl_cdf.h>

#include "collect/rhat.h"
#include "summary/series_file.h"

namespace cgpotts::collect {

Combined combine(const std::vector<SeedValue>& values) {
  Combined c;
  c.seeds = static_cast<int>(values.size());
  if (values.empty()) return c;
  bool any_zero = false;
  for (const SeedValue& v : values) any_zero = any_zero || v.m.error == 0;
  if (any_zero) {
    for (const SeedValue& v : values)
      if (v.m.error != 0 || v.m.value != values[0].m.value) return c;
    c.mean = values[0].m.value;
    c.error = 0.0;
    return c;
  }
  double sw = 0, swx = 0;
  for (const SeedValue& v : values) {
    const double w = 1 / (v.m.error * v.m.error);
    sw += w;
    swx += w * v.m.value;
  }
  const double mean = swx / sw;
  c.mean = mean;
  c.error = 1 / std::sqrt(sw);
  c.flagged = !std::isfinite(mean) || !std::isfinite(*c.error);
  if (values.size() < 2) return c;
  double chi2 = 0, sz = 0, szz = 0, worst = -1;
  for (const SeedValue& v : values) {
    const double z = (v.m.value - mean) / v.m.error;
    chi2 += z * z;
    sz += z;
    szz += z * z;
    if (std::fabs(z) > worst) {
      worst = std::fabs(z);
      c.worst_seed = v.seed;
    }
  }
  const double n = static_cast<double>(values.size());
  const double dof = n - 1;
  c.chi2_dof = chi2 / dof;
  c.p_value = gsl_cdf_chisq_Q(chi2, dof);
  // A combination that is not a number (values beyond what the sums can
  // hold) is flagged, never passed on as agreement.
  c.flagged = !(*c.p_value >= kFlagBelow) || !std::isfinite(mean) || !std::isfinite(*c.error) || !std::isfinite(chi2);
  c.z_spread = std::sqrt(std::max(0.0, (szz - sz * sz / n) / (n - 1)));
  c.max_abs_z = worst;
  return c;
}

std::vector<ParameterSet> parameter_sets(const std::vector<RunRecord>& runs) {
  // One set for the runs that differ only in their seed.
  std::map<RunKey, ParameterSet> sets;
  for (const RunRecord& r : runs) {
    if (r.status != RunStatus::kComplete) continue;
    const RunParams pooled = pooling_params(r);
    RunParams every_seed = pooled;
    every_seed.seed.reset();
    auto [it, fresh] = sets.try_emplace(run_key(every_seed));
    if (fresh) it->second.params = pooled;
    it->second.runs.push_back(&r);
  }
  std::vector<ParameterSet> out;
  for (auto& [key, set] : sets) {
    for (int k = 0; k < kQuantities; ++k) {
      std::vector<SeedValue> values;
      for (const RunRecord* r : set.runs)
        if (auto m = quantity_of(*r, k)) values.push_back({*m, static_cast<std::int32_t>(*r->params->seed)});
      set.q[k] = combine(values);
    }
    out.push_back(std::move(set));
  }
  std::sort(out.begin(), out.end(), [](const ParameterSet& a, const ParameterSet& b) {
    return listing_order(a.params) < listing_order(b.params);
  });
  return out;
}

void compare_seeds(std::vector<ParameterSet>* sets, std::vector<std::string>* notes) {
  for (ParameterSet& set : *sets) {
    if (set.runs.size() < 2) continue;
    // The series files, where every run has one.
    std::vector<std::array<std::vector<double>, kSeries + 1>> chains;
    bool from_files = true;
    for (const RunRecord* r : set.runs) from_files = from_files && !r->series_file.empty();
    if (from_files)
      for (const RunRecord* r : set.runs) {
        std::array<std::vector<double>, kSeries + 1> run{};
        for (int c = 1; c <= kSeries && from_files; ++c) {
          std::string err;
          std::error_code ec;
          if (!std::filesystem::is_regular_file(r->dir / r->series_file, ec)) {
            notes->push_back(r->name + ": its summary names " + r->series_file +
                             ", which is not there; the seeds of its set compared from the summaries");
            from_files = false;
          } else if (!read_series_dataset((r->dir / r->series_file).string(), std::string("/series/") + kSeriesNames[c],
                                          &run[c], &err)) {
            notes->push_back(r->name + ": " + err + "; the seeds of its set compared from the summaries");
            from_files = false;
          }
        }
        chains.push_back(std::move(run));
        if (!from_files) break;
      }
    for (int c = 1; c <= kSeries; ++c) {
      SeedsCompared& out = set.seeds[c];
      if (from_files) {
        std::vector<std::vector<double>> x;
        for (auto& run : chains) x.push_back(run[c]);
        out.rhat = rank_normalised_split_rhat(x);
        out.from = "series";
      } else {
        std::vector<ChainMoments> m;
        for (const RunRecord* r : set.runs) {
          const SeriesTau& t = r->series[c];
          if (!t.mean || !t.variance || !t.samples) break;
          m.push_back({*t.mean, *t.variance, static_cast<double>(*t.samples)});
        }
        if (m.size() == set.runs.size()) out.rhat = basic_rhat(m);
        out.from = "summaries";
      }
      if (!out.rhat) out.from.clear();
      double ess = 0;
      bool all = true;
      for (const RunRecord* r : set.runs) {
        const SeriesTau& t = r->series[c];
        if (t.effective_samples) ess += *t.effective_samples;
        else if (t.samples && t.tau_int && *t.tau_int > 0) ess += static_cast<double>(*t.samples) / (2 * *t.tau_int);
        else all = false;
      }
      if (all) out.ess_pooled = ess;
      out.flagged = out.rhat && *out.rhat > kRhatFlagAbove;
    }
  }
}

}  // namespace cgpotts::collect
