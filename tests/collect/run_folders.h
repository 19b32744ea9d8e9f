// Run folders for the collect tests: real runs of the program in a
// campaign's layout (params, stdout, stderr, exit_status and the program's
// own files), and synthetic runs whose values the test chooses, written in
// the documented formats (results file, autocorrelation files, summary.json).
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corr/autocorr.h"
#include "e2e/run_binary.h"
#include "input/param_line.h"
#include "meas/observable_rows.h"
#include "meas/results_file.h"

namespace cgpotts::collect_test {

namespace fs = std::filesystem;
using e2e::read_file;
using e2e::RunResult;
using e2e::TempDir;
using e2e::write_file;

inline Params params_of(const std::string& line) {
  Params p;
  std::size_t at = 0;
  ByteSource next = [&] { return at < line.size() ? static_cast<unsigned char>(line[at++]) : -1; };
  std::string err;
  if (!read_param_line(next, p, &err)) std::abort();
  derive(p);
  stamp_names(p);
  return p;
}

inline std::string campaign_name(int l, int q, int seed) {
  return "L" + std::to_string(l) + "_q" + std::to_string(q) + "_Seed" + std::to_string(seed);
}

// Runs the program in dir (made if needed) as a campaign's engine does:
// params holds the line, the run's outputs and exit status go to files.
inline int real_run(const fs::path& dir, const std::string& line, const std::vector<std::string>& args = {}) {
  fs::create_directories(dir);
  write_file(dir / "params", line + "\n");
  const RunResult r = e2e::run_cgpotts(dir, line + "\n", args);
  write_file(dir / "stdout", r.out);
  write_file(dir / "stderr", r.err);
  write_file(dir / "exit_status", std::to_string(r.status) + "\n");
  return r.status;
}

// The values of a synthetic run.
struct Synthetic {
  std::string line;  // the seven parameters
  double ave[kRows + 1] = {}, dev[kRows + 1] = {};
  double tau_int[kSeries + 1] = {}, tau_err[kSeries + 1] = {};
  std::int64_t window[kSeries + 1] = {};
  double binder = 0, binder_err = 0;
  double rho_tau[kSeries + 1] = {};  // rho(t) = exp(-t / rho_tau) in the autocorrelation files
  bool summary = true;               // write summary.json
  bool campaign_files = true;        // params and exit_status
};

// A synthetic run with plausible values, varied by seed: row i's mean is
// i + 0.001 * seed, its error 0.01; tau_int of series c is c * L / 8.
inline Synthetic synthetic(int l, int q, int seed, int nsamp = 1000, int nblck = 10) {
  Synthetic s;
  s.line = std::to_string(l) + " " + std::to_string(q) + " 1 " + std::to_string(nsamp) + " 1 " + std::to_string(seed) +
           " " + std::to_string(nblck);
  for (int i = 1; i <= kRows; ++i) {
    s.ave[i] = i + 0.001 * seed;
    s.dev[i] = 0.01;
  }
  for (int c = 1; c <= kSeries; ++c) {
    s.tau_int[c] = c * l / 8.0;
    s.tau_err[c] = 0.02 * s.tau_int[c];
    s.window[c] = 6 * c;
    s.rho_tau[c] = 2.0 * c;
  }
  s.binder = 1.5 + 1.0 / l;
  s.binder_err = 0.01;
  return s;
}

inline std::string summary_json(const Params& p, const Synthetic& s, const std::string& results_name) {
  using nlohmann::json;
  json j;
  j["format"] = "cgpotts-summary";
  j["version"] = 1;
  j["tau_convention"] = "tau_int = 1/2 + sum_{t>=1} rho(t)";
  j["parameters"] = {{"L", p.l},       {"q", p.q},         {"Ntoss", p.ntoss}, {"Nsamp", p.nsamp}, {"nw", p.nw},
                     {"Seed", p.seed}, {"NBlck", p.nblck}, {"V", p.v},         {"pb", p.pb},       {"fpb", p.fpb}};
  json rows = json::array();
  for (int i = 1; i <= kRows; ++i)
    rows.push_back(
        {{"row", i}, {"name", kRowNames[i]}, {"mean", s.ave[i]}, {"error", s.dev[i]}, {"block_correlation", 0.0}});
  j["rows"] = rows;
  json files = json::array();
  for (int c = 1; c <= kSeries; ++c) files.push_back(autocorr_file_name(c, p.ident, p.seedtag));
  j["files"] = {{"results", results_name}, {"autocorrelation", files}};
  for (int c = 1; c <= kSeries; ++c)
    j["series"][kSeriesNames[c]] = {{"mean", s.ave[kSeriesRow[c]]}, {"variance", 1.0},
                                    {"tau_int", s.tau_int[c]},      {"tau_int_error", s.tau_err[c]},
                                    {"window", s.window[c]},        {"error_of_mean", 0.01},
                                    {"tau_int_binned", nullptr},    {"tau_int_running_5000", nullptr},
                                    {"tau_exp", nullptr},           {"tau_exp_error", nullptr},
                                    {"effective_samples", nullptr}, {"sweeps_for_1pct_error", nullptr},
                                    {"warnings", json::array()}};
  j["derived"]["binder_ratio"] = {{"value", s.binder}, {"error", s.binder_err}};
  for (const char* k : {"susceptibility", "specific_heat_pairs", "specific_heat_bonds"})
    j["derived"][k] = {{"value", nullptr}, {"error", nullptr}};
  j["checks"]["warnings"] = json::array();
  return j.dump(2) + "\n";
}

// rho(t) = exp(-t / tau) and its running sum, in the file's form.
inline std::string autocorr_file_text(double tau) {
  std::vector<double> rho(MxLag + 1), accu(MxLag + 2);
  accu[0] = -0.5;
  for (int t = 0; t <= MxLag; ++t) {
    rho[t] = std::exp(-t / tau);
    accu[t + 1] = accu[t] + rho[t];
  }
  return autocorr_text(rho.data(), accu.data());
}

// Writes the run into dir: its results file (appended to, as the program
// does), its four autocorrelation files and, as asked, summary.json, params
// and exit_status. Returns the results file's name.
inline std::string write_synthetic(const fs::path& dir, const Synthetic& s) {
  fs::create_directories(dir);
  const Params p = params_of(s.line);
  Stats st;
  for (int i = 1; i <= kRows; ++i) {
    st.ave[i] = s.ave[i];
    st.dev[i] = s.dev[i];
  }
  st.prt = true;
  const std::string results = results_file_name(p, st);
  write_file(dir / results, read_file(dir / results) + results_file_text(p, st));
  for (int c = 1; c <= kSeries; ++c)
    write_file(dir / autocorr_file_name(c, p.ident, p.seedtag), autocorr_file_text(s.rho_tau[c]));
  if (s.summary) write_file(dir / "summary.json", summary_json(p, s, results));
  if (s.campaign_files) {
    write_file(dir / "params", s.line + "\n");
    write_file(dir / "stdout", "");
    write_file(dir / "stderr", "");
    write_file(dir / "exit_status", "0\n");
  }
  return results;
}

// Runs `cgpotts campaign collect` with the arguments.
inline RunResult collect(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"campaign", "collect"};
  all.insert(all.end(), args.begin(), args.end());
  return e2e::run_cgpotts(dir, "", all);
}

// A table written by collect: rows of fields by column name.
struct Table {
  std::vector<std::string> header;
  std::vector<std::map<std::string, std::string>> rows;
};

// The records of a comma-separated text; a quoted field may hold commas,
// doubled quotes and line breaks.
inline std::vector<std::vector<std::string>> csv_records(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string cur;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') cur += '"', ++i;
      else if (c == '"') quoted = false;
      else cur += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(cur);
      cur.clear();
    } else if (c == '\n') {
      fields.push_back(cur);
      cur.clear();
      records.push_back(fields);
      fields.clear();
    } else {
      cur += c;
    }
  }
  return records;
}

inline Table read_table(const fs::path& path) {
  Table t;
  const auto records = csv_records(read_file(path));
  if (records.empty()) return t;
  t.header = records[0];
  for (std::size_t i = 1; i < records.size(); ++i) {
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < t.header.size() && k < records[i].size(); ++k) row[t.header[k]] = records[i][k];
    row["#fields"] = std::to_string(records[i].size());
    t.rows.push_back(row);
  }
  return t;
}

inline std::optional<double> number(const std::string& field) {
  if (field.empty()) return std::nullopt;
  return std::strtod(field.c_str(), nullptr);
}

}  // namespace cgpotts::collect_test
