#include "collect/tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "collect/csv.h"
#include "collect/exact_lookup.h"

namespace cgpotts::collect {
namespace {

// The exact value of quantity k and the z-score of (value, error) against it.
void exact_fields(const std::optional<ExactColumns>& e, int k, std::optional<double> value, std::optional<double> error,
                  std::vector<std::string>* f) {
  const std::optional<double> x = e ? exact_of(*e, k) : std::nullopt;
  std::optional<double> z;
  if (x && value && error && *error > 0) z = (*value - *x) / *error;
  f->push_back(full_number_text(x));
  f->push_back(full_number_text(z));
}

}  // namespace

int runs_with_warnings(const ParameterSet& s) {
  int n = 0;
  for (const RunRecord* r : s.runs) n += !r->warning_codes.empty();
  return n;
}

std::string set_warning_codes(const ParameterSet& s) {
  std::vector<std::string> codes;
  for (const RunRecord* r : s.runs)
    for (const std::string& c : r->warning_codes)
      if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
  std::string out;
  for (const std::string& c : codes) out += (out.empty() ? "" : ";") + c;
  return out;
}

std::string rhat_flagged(const ParameterSet& s) {
  std::string out;
  for (int c = 1; c <= kSeries; ++c)
    if (s.seeds[c].flagged) out += (out.empty() ? "" : ";") + std::string(kSeriesNames[c]);
  return out;
}

std::string results_csv(const std::vector<RunRecord>& runs) {
  std::vector<std::string> h = {"run",  "L",     "q", "Ntoss",   "Nsamp",  "nw",
                                "Seed", "NBlck", "V", "samples", "status", "warnings"};
  for (int i = 1; i <= kRows; ++i) {
    h.push_back(kRowNames[i]);
    h.push_back(std::string(kRowNames[i]) + "_err");
  }
  for (int c = 1; c <= kSeries; ++c) {
    h.push_back(std::string(kSeriesNames[c]) + "_tau_int");
    h.push_back(std::string(kSeriesNames[c]) + "_tau_int_err");
    h.push_back(std::string(kSeriesNames[c]) + "_window");
  }
  h.push_back("binder_ratio");
  h.push_back("binder_ratio_err");
  for (int k = 0; k < kQuantities; ++k) {
    h.push_back(quantity_name(k) + "_exact");
    h.push_back(quantity_name(k) + "_z");
  }
  std::string out = csv_line(h);
  for (const RunRecord& r : runs) {
    std::vector<std::string> f = {r.name};
    if (r.params) {
      const RunParams& p = *r.params;
      f.insert(f.end(), {std::to_string(*p.l), full_number_text(*p.q), integer_text(p.ntoss), integer_text(p.nsamp),
                         std::to_string(*p.nw), std::to_string(*p.seed), integer_text(p.nblck), std::to_string(p.v),
                         std::to_string(p.totsamp)});
    } else {
      f.resize(f.size() + 9);
    }
    f.push_back(status_name(r.status));
    std::string codes;
    for (const std::string& c : r.warning_codes) codes += (codes.empty() ? "" : ";") + c;
    f.push_back(codes);
    const bool values = r.status == RunStatus::kComplete;
    for (int i = 1; i <= kRows; ++i) {
      f.push_back(values ? full_number_text(r.mean[i]) : "");
      f.push_back(values ? full_number_text(r.error[i]) : "");
    }
    for (int c = 1; c <= kSeries; ++c) {
      f.push_back(values ? full_number_text(r.series[c].tau_int) : "");
      f.push_back(values ? full_number_text(r.series[c].tau_int_err) : "");
      f.push_back(values ? integer_text(r.series[c].window) : "");
    }
    f.push_back(values ? full_number_text(r.binder) : "");
    f.push_back(values ? full_number_text(r.binder_err) : "");
    const auto exact = values ? exact_columns(*r.params->l, *r.params->q, *r.params->nw) : std::nullopt;
    for (int k = 0; k < kQuantities; ++k) {
      const auto m = quantity_of(r, k);
      exact_fields(exact, k, m ? std::optional<double>(m->value) : std::nullopt,
                   m ? std::optional<double>(m->error) : std::nullopt, &f);
    }
    out += csv_line(f);
  }
  return out;
}

std::string summary_csv(const std::vector<ParameterSet>& sets) {
  // clang-format off
  std::vector<std::string> h = {"L", "q", "Ntoss", "Nsamp", "nw", "NBlck", "V", "samples", "seeds", "flagged",
                                "runs_with_warnings", "warning_codes", "rhat_flagged"};
  // clang-format on
  for (int k = 0; k < kQuantities; ++k) {
    const std::string n = quantity_name(k);
    for (const char* s : {"", "_err", "_chi2_dof", "_p", "_flag", "_z_spread", "_exact", "_z"}) h.push_back(n + s);
  }
  for (int c = 1; c <= kSeries; ++c)
    for (const char* s : {"_rhat", "_rhat_from", "_ess_pooled"}) h.push_back(std::string(kSeriesNames[c]) + s);
  std::string out = csv_line(h);
  for (const ParameterSet& s : sets) {
    const RunParams& p = s.params;
    std::string flagged;
    for (int k = 0; k < kQuantities; ++k)
      if (s.q[k].flagged) flagged += (flagged.empty() ? "" : ";") + quantity_name(k);
    // clang-format off
    std::vector<std::string> f = {std::to_string(*p.l), full_number_text(*p.q), integer_text(p.ntoss),
                                  integer_text(p.nsamp), std::to_string(*p.nw),
                                  integer_text(p.nblck), std::to_string(p.v), std::to_string(p.totsamp),
                                  std::to_string(s.runs.size()), flagged,
                                  std::to_string(runs_with_warnings(s)), set_warning_codes(s), rhat_flagged(s)};
    // clang-format on
    const auto exact = exact_columns(*p.l, *p.q, *p.nw);
    for (int k = 0; k < kQuantities; ++k) {
      const Combined& c = s.q[k];
      f.push_back(full_number_text(c.mean));
      f.push_back(full_number_text(c.error));
      f.push_back(full_number_text(c.chi2_dof));
      f.push_back(full_number_text(c.p_value));
      f.push_back(c.p_value || c.flagged ? (c.flagged ? "1" : "0") : "");
      f.push_back(full_number_text(c.z_spread));
      exact_fields(exact, k, c.mean, c.error, &f);
    }
    for (int c = 1; c <= kSeries; ++c) {
      f.push_back(full_number_text(s.seeds[c].rhat));
      f.push_back(s.seeds[c].from);
      f.push_back(full_number_text(s.seeds[c].ess_pooled));
    }
    out += csv_line(f);
  }
  return out;
}

std::string fits_csv(const std::vector<FitResult>& fits) {
  std::string out =
      csv_line({"q",     "Ntoss",     "Nsamp",      "nw",        "NBlck",    "samples", "group",  "quantity",
                "model", "parameter", "value",      "error",     "chi2_dof", "p_value", "points", "L_min",
                "L_max", "expected",  "expected_z", "intercept", "slope",    "caveat"});
  for (const FitResult& r : fits) {
    const RunParams& p = r.params;
    // clang-format off
    out += csv_line({full_number_text(r.q), integer_text(p.ntoss), integer_text(p.nsamp),
                     std::to_string(*p.nw), integer_text(p.nblck), std::to_string(p.totsamp), r.group,
                     r.quantity, r.model, r.parameter, full_number_text(r.value), full_number_text(r.error),
                     full_number_text(r.line.chi2_dof), full_number_text(r.line.p_value), std::to_string(r.line.points),
                     std::to_string(r.l_min), std::to_string(r.l_max), full_number_text(r.expected),
                     full_number_text(r.expected_z), full_number_text(r.line.intercept), full_number_text(r.line.slope), r.caveat});
    // clang-format on
  }
  return out;
}

std::string fits_table(const std::vector<FitResult>& fits, std::int32_t min_l) {
  std::string out = min_l > 1 ? "fits over L >= " + std::to_string(min_l) + ":\n" : std::string("fits over every L:\n");
  std::size_t shown = 0, width = 5, effective = 0;
  bool caveat = false;
  for (const FitResult& r : fits) {
    if (r.effective) {
      ++effective;
      continue;
    }
    ++shown;
    width = std::max(width, r.group.size());
    caveat = caveat || !r.caveat.empty();
  }
  if (!shown) return out + "  none (a fit needs two sizes or more with values and errors)\n";
  char line[300];
  const int w = static_cast<int>(width);
  std::snprintf(line, sizeof line, "  %-*s %-22s %-6s %12s %10s %9s %6s %9s %12s %8s\n", w, "group", "quantity",
                "param", "value", "error", "chi2/dof", "sizes", "L", "expected", "z");
  out += line;
  for (const FitResult& r : fits) {
    if (r.effective) continue;
    const std::string l_range = std::to_string(r.l_min) + "-" + std::to_string(r.l_max);
    std::snprintf(line, sizeof line, "  %-*s %-22s %-6s %12s %10s %9s %6d %9s %12s %8s\n", w, r.group.c_str(),
                  r.quantity.c_str(), r.parameter.c_str(), short_number_text(r.value, 6).c_str(),
                  short_number_text(r.error, 3).c_str(),
                  r.line.chi2_dof ? short_number_text(*r.line.chi2_dof, 3).c_str() : "-", r.line.points,
                  l_range.c_str(), r.expected ? short_number_text(*r.expected, 6).c_str() : "-",
                  r.expected_z ? short_number_text(*r.expected_z, 2).c_str() : "-");
    out += line;
  }
  if (caveat)
    out += "  q > 2 is a first-order point: power laws do not apply there; s is the growth of ln tau_int per vertex\n";
  if (effective)
    out += "  and " + std::to_string(effective) + " effective exponents between successive sizes in fits.csv\n";
  return out;
}

}  // namespace cgpotts::collect
