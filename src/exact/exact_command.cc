#include "exact/exact_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "input/param_line.h"
#include "meas/observable_rows.h"
#include "text/output_file.h"
#include "text/number_text.h"
#include "text/json_number.h"
#include "text/json_text.h"

namespace cgpotts {
namespace {

// A whole decimal number (optional minus sign, at most 9 digits).
bool parse_int(const std::string& text, std::int32_t* out) {
  std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  // Refuses an empty text and a lone minus sign. Nine digits give at most 999999999, which fits
  // the 32-bit result, so no overflow check is needed. Leading zeros count as digits.
  if (text.size() == i || text.size() - i > 9) return false;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = static_cast<std::int32_t>(text[0] == '-' ? -v : v);
  return true;
}

// q in any form a run's parameter line accepts ("2", "2.0", "2e0", "+2"),
// read by the same reader. False when the text is not one such number.
bool parse_q(const std::string& text, double* out) {
  if (text.empty() || text.find_first_of(" \t\r\n,") != std::string::npos) return false;
  const std::string line = "2 " + text + " 1 1 1 1 2";
  std::size_t at = 0;
  ByteSource next = [&] { return at < line.size() ? static_cast<unsigned char>(line[at++]) : -1; };
  Params p;
  std::string err;
  if (!read_param_line(next, p, &err) || at != line.size()) return false;
  *out = p.q;
  return true;
}

std::string number(double x) {
  if (std::isnan(x)) return "-";
  return full_number_text(x);
}

}  // namespace

std::string exact_text(const ExactValues& e) {
  std::string out;
  char buf[200];
  std::snprintf(buf, sizeof buf, "exact equilibrium values: L = %d, q = %d, V = %lld, pb = %s\n\n", e.l, e.q,
                static_cast<long long>(e.v), number(e.pb).c_str());
  out += buf;
  std::snprintf(buf, sizeof buf, "%3s  %-20s %26s %26s\n", "row", "name", "mean", "variance");
  out += buf;
  for (const ExactRow& r : e.rows) {
    std::snprintf(buf, sizeof buf, "%3d  %-20s %26s %26s\n", r.row, kRowNames[r.row], number(r.mean).c_str(),
                  number(r.variance).c_str());
    out += buf;
  }
  out += "\n";
  std::snprintf(buf, sizeof buf, "%-44s %s\n", "binder_ratio  <m4>/<m2>^2", number(e.binder_ratio).c_str());
  out += buf;
  std::snprintf(buf, sizeof buf, "%-44s %s\n", "susceptibility  V <m2>", number(e.susceptibility).c_str());
  out += buf;
  const std::pair<const char*, const std::optional<double>*> taus[] = {{"energy", &e.tau_energy},
                                                                       {"m2", &e.tau_m2},
                                                                       {"bond_density", &e.tau_bond_density},
                                                                       {"cluster_s2", &e.tau_cluster_s2}};
  for (const auto& [name, tau] : taus) {
    if (!tau->has_value()) continue;
    std::snprintf(buf, sizeof buf, "%-44s %s\n", ("tau_int " + std::string(name) + " (one sample per sweep)").c_str(),
                  number(**tau).c_str());
    out += buf;
  }
  if (e.phases && e.phases->two_peaks) {
    const PhaseWeights& ph = *e.phases;
    const std::pair<const char*, double> lines[] = {{"dividing_energy  least between the peaks", ph.dividing_energy},
                                                    {"ordered_weight  energy below it", ph.ordered_weight},
                                                    {"disordered_weight  energy above it", ph.disordered_weight},
                                                    {"ordered_peak_energy", ph.ordered_peak_energy},
                                                    {"disordered_peak_energy", ph.disordered_peak_energy}};
    for (const auto& [name, value] : lines) {
      std::snprintf(buf, sizeof buf, "%-44s %s\n", name, number(value).c_str());
      out += buf;
    }
  } else if (e.phases) {
    out += "phases: the energy's law has a single peak at this size\n";
  }
  out += "\n";
  out +=
      "variance: of one sample; '-' where not computed. Rows 13 and 14 are the specific heats\n"
      "V (<row 2> - <row 1>^2) and V (<row 10> - <row 9>^2). tau_int = 1/2 + sum_{t>=1} rho(t).\n";
  return out;
}

std::string exact_json(const ExactValues& e) {
  nlohmann::json j;
  // Named and versioned as the run summary is, so that a reader can tell
  // what it was given.
  j["format"] = "cgpotts-exact";
  j["version"] = 1;
  j["parameters"] = {{"L", e.l}, {"q", e.q}, {"V", e.v}, {"pb", e.pb}};
  nlohmann::json rows = nlohmann::json::array();
  for (const ExactRow& r : e.rows)
    rows.push_back({{"row", r.row},
                    {"name", kRowNames[r.row]},
                    {"mean", json_number(r.mean)},
                    {"variance", json_number(r.variance)}});
  j["observables"] = rows;
  j["binder_ratio"] = {{"value", json_number(e.binder_ratio)}};
  j["susceptibility"] = {{"value", json_number(e.susceptibility)}};
  if (e.tau_energy && e.tau_m2) {
    j["tau_int"] = {{"energy", *e.tau_energy}, {"m2", *e.tau_m2}};
    if (e.tau_bond_density) j["tau_int"]["bond_density"] = *e.tau_bond_density;
    if (e.tau_cluster_s2) j["tau_int"]["cluster_s2"] = *e.tau_cluster_s2;
  } else j["tau_int"] = nullptr;
  if (e.q >= 3) {
    if (e.phases && e.phases->two_peaks) {
      const PhaseWeights& ph = *e.phases;
      j["phases"] = {{"dividing_energy", ph.dividing_energy},
                     {"ordered_weight", ph.ordered_weight},
                     {"disordered_weight", ph.disordered_weight},
                     {"ordered_peak_energy", ph.ordered_peak_energy},
                     {"disordered_peak_energy", ph.disordered_peak_energy}};
    } else {
      j["phases"] = nullptr;
    }
  }
  return json_text(j);
}

int exact_command(const std::vector<std::string>& args) {
  cli::CommandLine cmd("cgpotts exact", kExactArguments,
                       "the exact equilibrium values of the observables at size L (V = L*L vertices) and q states");
  CLI::App& app = cmd.app();
  bool json = false;
  std::vector<std::string> values;
  std::string l_text, q_text;
  app.add_option("L", l_text, "the size: V = L*L vertices");
  app.add_option("q", q_text, "the number of states, 1 to 4");
  app.add_flag("--json", json, "JSON for scripts (format cgpotts-exact) instead of the table");
  app.allow_extras();  // the words beyond L and q, told below
  if (int status = cmd.parse(args); status != cli::kGoOn) return status;
  for (const char* name : {"L", "q"})
    if (app.count(name)) values.push_back(name[0] == 'L' ? l_text : q_text);
  for (const std::string& w : app.remaining()) {
    if (cli::looks_like_option(w)) return cmd.refuse("unknown option '" + w + "'");
    values.push_back(w);
  }
  if (values.size() != 2) return cmd.refuse("needs two values, L and q, not " + std::to_string(values.size()));
  std::int32_t l = 0;
  double real_q = 0;
  if (!parse_int(values[0], &l)) return cmd.refuse("L must be a whole number, not '" + values[0] + "'");
  if (!parse_q(values[1], &real_q)) return cmd.refuse("q must be a number, not '" + values[1] + "'");
  // Exact values exist for the whole numbers of states 1 to 4 alone.
  if (!(real_q >= 1 && real_q <= 4 && real_q == std::floor(real_q)))
    return cmd.refuse("q = " + number(real_q) + " is not a number of states from 1 to 4", 1);
  const std::int32_t q = static_cast<std::int32_t>(real_q);
  ExactValues e;
  std::string err;
  if (!exact_values(l, q, &e, &err)) return cmd.refuse(err, 1);
  if (!write_stdout(json ? exact_json(e) : exact_text(e)))
    return cmd.refuse(std::string("cannot write to standard output: ") + std::strerror(errno), 3);
  return 0;
}

}  // namespace cgpotts
