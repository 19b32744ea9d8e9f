// campaign status DIR [--json]: counts and a table of the runs, read from
// the run directories alone.
#include <nlohmann/json.hpp>

#include "campaign/campaign_command.h"
#include "rundir/run_folder.h"
#include "campaign/status_report.h"
#include "cli/command_line.h"
#include "text/json_text.h"
#include "text/screen_text.h"

namespace cgpotts::campaign {
namespace {

constexpr const char* kName = "cgpotts campaign status";

constexpr rundir::RunState kAll[5] = {rundir::RunState::kPending, rundir::RunState::kRunning,
                                      rundir::RunState::kStopped, rundir::RunState::kComplete,
                                      rundir::RunState::kFailed};

std::string percent(const std::optional<double>& p) {
  if (!p) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", *p);
  return buf;
}

// The reason as the table shows it: of the program's own line of a stop,
// only how it stopped ("after signal SIGTERM"); the JSON has it whole.
std::string table_reason(const rundir::RunFolder& r) {
  if (r.state == rundir::RunState::kFailed) return r.reason;
  if (r.state != rundir::RunState::kStopped) return "";
  const std::string stop = "cgpotts: stopped ";
  if (r.reason.rfind(stop, 0) == 0 && r.reason.find(';') != std::string::npos)
    return r.reason.substr(stop.size(), r.reason.find(';') - stop.size());
  return r.reason;
}

}  // namespace

std::string counts_line(const std::vector<rundir::RunFolder>& runs) {
  std::string line = std::to_string(runs.size()) + " runs:";
  bool first = true;
  for (rundir::RunState s : kAll) {
    std::size_t n = 0;
    for (const rundir::RunFolder& r : runs) n += r.state == s;
    line += std::string(first ? " " : ", ") + std::to_string(n) + " " + rundir::state_name(s);
    first = false;
  }
  return line;
}

std::string status_json(const std::vector<rundir::RunFolder>& runs) {
  nlohmann::json counts = nlohmann::json::object();
  for (rundir::RunState s : kAll) counts[rundir::state_name(s)] = 0;
  nlohmann::json list = nlohmann::json::array();
  for (const rundir::RunFolder& r : runs) {
    counts[rundir::state_name(r.state)] = counts[rundir::state_name(r.state)].get<int>() + 1;
    nlohmann::json j;
    j["name"] = r.name;
    j["dir"] = r.dir;
    if (r.params_ok) {
      nlohmann::json values = nlohmann::json::object();
      for_each_param([&](const char* name, const auto& v) { values[name] = v; }, r.params);
      j["parameters"] = values;
    } else {
      j["parameters"] = nullptr;
    }
    j["status"] = rundir::state_name(r.state);
    j["progress"] = r.progress ? nlohmann::json(*r.progress) : nlohmann::json(nullptr);
    j["exit_status"] = r.exit_status ? nlohmann::json(*r.exit_status) : nlohmann::json(nullptr);
    j["reason"] = r.reason.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.reason);
    list.push_back(std::move(j));
  }
  nlohmann::json out;
  out["format"] = kStatusFormat;
  out["version"] = kStatusVersion;
  out["counts"] = counts;
  out["runs"] = list;
  // Text from the runs (a line of stderr) may be any bytes: json_text replaces invalid UTF-8.
  return json_text(out);
}

std::string status_table(const std::vector<rundir::RunFolder>& runs) {
  std::size_t width = 4;
  for (const rundir::RunFolder& r : runs) width = std::max(width, r.name.size());
  auto row = [&](const std::string& name, const std::string& status, const std::string& progress,
                 const std::string& exit, const std::string& reason) {
    // Names and reasons come from files: shown with their control
    // characters replaced, as collect shows them.
    const std::string shown = screen_text(name);
    char buf[64];
    std::snprintf(buf, sizeof buf, "  %-8s  %8s  %4s", status.c_str(), progress.c_str(), exit.c_str());
    std::string line = shown + std::string(width > shown.size() ? width - shown.size() : 0, ' ') + buf;
    if (!reason.empty()) line += "  " + screen_text(reason);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
  };
  std::string text = row("run", "status", "progress", "exit", "reason");
  for (const rundir::RunFolder& r : runs)
    text += row(r.name, rundir::state_name(r.state), percent(r.progress),
                r.exit_status ? std::to_string(*r.exit_status) : "", table_reason(r));
  return text;
}

int status_verb(const std::vector<std::string>& args) {
  cli::CommandLine cmd(kName, verb_usage(kName),
                       "Shows the state of every run of a campaign, from its run directories.");
  CLI::App& app = cmd.app();
  std::string dir;
  bool json = false;
  app.add_option("DIR", dir, "the campaign directory")->required();
  app.add_flag("--json", json, "machine-readable output");
  if (int status = cmd.parse(args); status != cli::kGoOn) return status;
  std::vector<rundir::RunFolder> runs;
  std::string err;
  if (!rundir::is_campaign_dir(dir, &err)) return cmd.refuse(err, kExitNotACampaign);
  if (!rundir::list_run_folders(dir, &runs, &err)) return cmd.refuse(err, 1);
  const std::string text =
      json ? status_json(runs)
           : "campaign '" + screen_text(dir) + "': " + counts_line(runs) + "\n" + status_table(runs);
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 3;
}

}  // namespace cgpotts::campaign
