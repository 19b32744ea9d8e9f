#include "collect/summary_extras.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace cgpotts::collect {
namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void add_code(const std::string& code, RunRecord* r) {
  if (std::find(r->warning_codes.begin(), r->warning_codes.end(), code) == r->warning_codes.end())
    r->warning_codes.push_back(code);
}

// A code as written: letters, digits, '_' and '-' only, so that it stays one
// field of a ';'-separated list.
std::string plain_code(const std::string& code) {
  std::string out;
  for (char c : code.substr(0, 40))
    out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
  return out.empty() ? "other" : out;
}

}  // namespace

std::string warning_code(const std::string& text) {
  if (has(text, "run too short")) return "run-too-short";
  if (has(text, "correlated beyond")) return "block-correlation";
  if (has(text, "no sweeps between")) return "no-sweeps-between-samples";
  if (has(text, "samples: the autocorrelation files")) return "few-samples";
  if (has(text, "binned estimate") && has(text, "lies")) return "slow-mode";
  if (has(text, "tau_int_running_5000")) return "running-tau";
  if (has(text, "no autocorrelation time") || has(text, "no tau_exp") || has(text, "no binning estimate"))
    return "no-estimate";
  return "other";
}

void read_summary_extras(const nlohmann::json& j, RunRecord* r) {
  r->warnings.clear();
  r->warning_codes.clear();
  if (j.contains("checks") && j.at("checks").is_object()) {
    const auto& checks = j.at("checks");
    if (checks.contains("warnings") && checks.at("warnings").is_array())
      for (const auto& w : checks.at("warnings"))
        if (w.is_string()) r->warnings.push_back(w.get<std::string>());
    const bool given = checks.contains("warning_codes") && checks.at("warning_codes").is_array();
    if (given) {
      for (const auto& c : checks.at("warning_codes"))
        if (c.is_string()) add_code(plain_code(c.get<std::string>()), r);
    } else {
      for (const std::string& w : r->warnings) add_code(warning_code(w), r);
    }
  }
  // The series' moments, for comparing the seeds.
  if (j.contains("series") && j.at("series").is_object())
    for (int c = 1; c <= kSeries; ++c) {
      const auto& series = j.at("series");
      SeriesTau& t = r->series[c];
      if (!series.contains(kSeriesNames[c]) || !series.at(kSeriesNames[c]).is_object()) continue;
      const auto& s = series.at(kSeriesNames[c]);
      auto num = [&](const char* key) -> std::optional<double> {
        if (s.contains(key) && s.at(key).is_number()) return s.at(key).get<double>();
        return std::nullopt;
      };
      t.mean = num("mean");
      t.variance = num("variance");
      t.effective_samples = num("effective_samples");
      if (s.contains("samples") && s.at("samples").is_number_integer()) t.samples = s.at("samples").get<std::int64_t>();
    }
  r->series_file.clear();
  if (j.contains("files") && j.at("files").is_object() && j.at("files").contains("series") &&
      j.at("files").at("series").is_string()) {
    const std::string n = j.at("files").at("series").get<std::string>();
    if (!n.empty() && n.find('/') == std::string::npos) r->series_file = n;  // only a plain name within the run
  }
  r->tunnel_sweeps.reset();
  r->tunnel_sweeps_err.reset();
  r->tunnel_events.reset();
  if (!j.contains("tunnelling") || !j.at("tunnelling").is_object()) return;
  const auto& t = j.at("tunnelling");
  if (t.contains("events") && t.at("events").is_number_integer()) r->tunnel_events = t.at("events").get<std::int64_t>();
  if (!t.contains("sweeps_between_events")) return;
  const auto& s = t.at("sweeps_between_events");
  std::optional<double> value, error;
  if (s.is_number()) {
    value = s.get<double>();
  } else if (s.is_object()) {
    if (s.contains("value") && s.at("value").is_number()) value = s.at("value").get<double>();
    if (s.contains("error") && s.at("error").is_number()) error = s.at("error").get<double>();
  }
  if (!value || !std::isfinite(*value) || !(*value > 0)) return;
  // The times between events are roughly exponential: the error of their
  // mean over n events is about the mean over sqrt(n).
  if (!error && r->tunnel_events && *r->tunnel_events > 0)
    error = *value / std::sqrt(static_cast<double>(*r->tunnel_events));
  if (!error || !std::isfinite(*error) || !(*error > 0)) return;
  r->tunnel_sweeps = value;
  r->tunnel_sweeps_err = error;
}

}  // namespace cgpotts::collect
