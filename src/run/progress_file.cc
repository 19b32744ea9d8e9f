#include "run/progress_file.h"

#include <nlohmann/json.hpp>

#include "run/progress_line.h"
#include "text/json_text.h"
#include "text/replace_file.h"

namespace cgpotts {

std::string progress_file_text(const Params& p, const Progress& pos, double rate) {
  using nlohmann::json;
  const std::int64_t total = sweeps_total(p);
  const bool sweeping = pos.phase != Progress::kAnalysis;
  const std::int64_t done = sweeping ? sweeps_done(p, pos) : total;
  json j;
  j["format"] = kProgressFormat;
  j["version"] = kProgressVersion;
  json& values = j["parameters"] = json::object();
  for_each_param([&](const char* name, auto v) { values[name] = v; }, p);
  j["phase"] = pos.phase == Progress::kThermalisation ? "thermalisation"
               : pos.phase == Progress::kProduction   ? "production"
                                                      : "analysis";
  j["block"] = pos.phase == Progress::kProduction ? json(pos.block) : json(nullptr);
  j["sweeps_done"] = done;
  j["sweeps_total"] = total;
  j["percent"] = total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0;
  const bool known = sweeping && rate > 0;
  j["sweeps_per_second"] = known ? json(rate) : json(nullptr);
  j["seconds_left"] = known ? json(static_cast<double>(total - done) / rate) : json(nullptr);
  return json_text(j);
}

bool write_progress_file(const std::string& path, const Params& p, const Progress& pos, double rate, std::string* err) {
  return replace_file_unflushed(path, progress_file_text(p, pos, rate), err);
}

}  // namespace cgpotts
