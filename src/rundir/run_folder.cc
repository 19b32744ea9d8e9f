#include "rundir/run_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "rundir/folder_name.h"
#include "rundir/layout.h"
#include "rundir/params_line.h"
#include "rundir/run_files.h"
#include "rundir/run_folder_lock.h"
#include "run/checkpoint.h"
#include "run/driver.h"
#include "run/progress_file.h"
#include "run/progress_line.h"
#include "text/read_text.h"

namespace cgpotts::rundir {
namespace fs = std::filesystem;
namespace {

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// How the program's own last line of a stop begins (after a signal, at the
// time limit), once it has saved.
constexpr const char* kStopLinePrefix = "cgpotts: stopped ";

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The percentage of the sweeps done in the run's checkpoint, which must be
// of the run's own parameters.
bool checkpoint_progress(const std::string& path, const Params& run, double* percent, bool* complete,
                         std::string* err) {
  CheckpointHead head;
  std::string why;
  if (!read_checkpoint_head(path, &head, &why)) return *err = "checkpoint '" + path + "' is " + why, false;
  const Params& p = head.params;
  if (!same_parameters(p, run)) return *err = "checkpoint '" + path + "' is of other parameters than the run's", false;
  *complete = head.complete;
  const std::int64_t total = sweeps_total(p);
  *percent = head.complete || total <= 0
                 ? 100.0
                 : 100.0 * static_cast<double>(sweeps_done(p, head.pos)) / static_cast<double>(total);
  return true;
}

// The share done that a running run last wrote to its progress file, when
// the file is there, readable, of this format and of the run's parameters.
std::optional<double> live_progress(const std::string& path, const Params& run) {
  std::string text;
  if (!read_text(path, &text, kSmallFileLimit)) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.value("format", "") != kProgressFormat ||
      j.value("version", 0) != kProgressVersion || !j.contains("parameters") || !j["parameters"].is_object() ||
      !j.contains("percent") || !j["percent"].is_number())
    return std::nullopt;
  const nlohmann::json& p = j["parameters"];
  const auto is = [&](const char* key, double want) {
    return p.contains(key) && p[key].is_number() && p[key].get<double>() == want;
  };
  bool same = true;
  for_each_param([&](const char* key, auto v) { same = same && is(key, v); }, run);
  if (!same) return std::nullopt;
  const double percent = j["percent"].get<double>();
  if (!(percent >= 0 && percent <= 100)) return std::nullopt;
  return percent;
}

RunFolder failed(RunFolder r, Cause cause, std::string reason, std::string detail = std::string()) {
  r.state = RunState::kFailed;
  r.cause = cause;
  r.reason = std::move(reason);
  r.detail = std::move(detail);
  return r;
}

// record: the failure record's path, empty where there is none to read.
RunFolder classify(const std::string& dir, const std::string& name, const std::string& record, bool check_lock) {
  RunFolder r;
  r.name = name;
  r.dir = dir;
  const std::string params_path = join(r.dir, kParamsFile);
  std::string text, why;
  if (!read_text(params_path, &text, kSmallFileLimit))
    return failed(r, Cause::kParamsUnreadable, "the parameter line '" + params_path + "' cannot be read");
  if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1)
    return failed(r, Cause::kParamsNotOneLine, "'" + params_path + "' is not one parameter line");
  r.line = text.substr(0, text.size() - 1);
  if (!check_line(r.line, &r.params, &why))
    return failed(r, Cause::kParamsRefused, "'" + params_path + "' is refused: " + why, why);
  r.params_ok = true;
  if (const std::string diff = folder_name_mismatch(name, known_params(r.params)); !diff.empty())
    return failed(r, Cause::kNameMismatch, "'" + params_path + "' is not the run the folder's name says (" + diff + ")",
                  diff);

  const std::string ckpt = join(r.dir, kCheckpointFile);
  const bool has_ckpt = exists(ckpt);
  std::string ckpt_err;
  double percent = 0;
  bool ckpt_complete = false;  // the checkpoint is the run's completion record
  const bool ckpt_ok = has_ckpt && checkpoint_progress(ckpt, r.params, &percent, &ckpt_complete, &ckpt_err);
  if (ckpt_ok) r.progress = percent;

  const std::string status_path = join(r.dir, kExitStatusFile);
  std::string status_text;
  const bool has_status = exists(status_path);
  if (has_status && read_text(status_path, &status_text, kSmallFileLimit))
    r.exit_status = parse_exit_status(status_text);
  const std::string stderr_path = join(r.dir, kStderrFile);
  r.stderr_line = last_line_of_file(stderr_path);
  struct stat st {};
  const bool has_err = ::stat(stderr_path.c_str(), &st) == 0 && st.st_size > 0;

  if (check_lock && run_folder_locked(r.dir)) {
    r.state = RunState::kRunning;
    if (const auto live = live_progress(join(r.dir, kProgressFile), r.params)) r.progress = live;
    return r;
  }
  std::string record_text;
  if (!record.empty() && read_text(record, &record_text, kSmallFileLimit)) {
    const FailureRecord f = parse_failure_record(record_text);
    if (f.exit_status) r.exit_status = f.exit_status;
    return failed(r, Cause::kFailureRecord, f.reason.empty() ? "failed (see '" + record + "')" : f.reason, f.reason);
  }
  if (r.exit_status) {
    if (*r.exit_status == kExitOk && has_ckpt && !ckpt_ok &&
        ckpt_err.find("of other parameters") != std::string::npos) {
      // A record of another run beside the exit status: not this run's end.
      return failed(r, Cause::kCheckpointBad, ckpt_err);
    } else if (*r.exit_status == kExitOk) {
      r.state = RunState::kComplete;
      r.progress = 100.0;
    } else if (*r.exit_status == kExitStopped && ckpt_ok) {
      r.state = RunState::kStopped;
      r.reason = r.stderr_line;
    } else if (*r.exit_status == kExitStopped) {
      return failed(r, Cause::kStoppedNoCheckpoint,
                    has_ckpt ? ckpt_err : "stopped, but its checkpoint '" + ckpt + "' is missing");
    } else {
      return failed(r, Cause::kExitStatus,
                    r.stderr_line.empty() ? "exit status " + std::to_string(*r.exit_status) : r.stderr_line);
    }
    return r;
  }
  if (has_status)
    return failed(r, Cause::kBadExitStatus, "'" + status_path + "' does not hold an exit status", status_text);
  if (ckpt_ok && ckpt_complete) {
    // Complete, then killed before its exit status was written.
    r.state = RunState::kComplete;
    r.progress = 100.0;
    return r;
  }
  if (ckpt_ok && r.stderr_line.rfind(kStopLinePrefix, 0) == 0) {
    // Stopped cleanly (its own last line says so), but the wrapper that
    // would have written the exit status was gone.
    r.state = RunState::kStopped;
    r.reason = r.stderr_line;
    return r;
  }
  if (ckpt_ok) {
    // Saved, then ended without an exit status, without its lock and
    // without the line of a stop: a kill or a crash after the last save.
    char done[32];
    std::snprintf(done, sizeof done, "%.1f%%", percent);
    std::string reason = std::string("crashed or killed after its last save at ") + done +
                         " (no exit status); campaign run continues it from there";
    if (!r.stderr_line.empty()) reason += "; last line of stderr: " + r.stderr_line;
    return failed(r, Cause::kCrashed, reason);
  }
  if (has_ckpt) return failed(r, Cause::kCheckpointBad, ckpt_err);
  if ((::stat(join(r.dir, kStdoutFile).c_str(), &st) == 0 && st.st_size > 0) || has_err) {
    std::string reason = "ended without an exit status (its process was killed)";
    if (!r.stderr_line.empty()) reason += "; last line of stderr: " + r.stderr_line;
    return failed(r, Cause::kKilled, reason);
  }
  r.state = RunState::kPending;
  return r;
}

}  // namespace

const char* state_name(RunState s) {
  switch (s) {
    case RunState::kPending: return "pending";
    case RunState::kRunning: return "running";
    case RunState::kStopped: return "stopped";
    case RunState::kComplete: return "complete";
    case RunState::kFailed: return "failed";
  }
  return "failed";
}

RunFolder read_run_folder(const std::string& campaign_dir, const std::string& name, bool check_lock) {
  return classify(run_folder_path(campaign_dir, name), name, failure_record_path(campaign_dir, name), check_lock);
}

RunFolder read_loose_run_folder(const std::string& dir) {
  return classify(dir, fs::path(dir).filename().string(), std::string(), true);
}

bool is_campaign_dir(const std::string& campaign_dir, std::string* err) {
  std::error_code ec;
  if (!fs::is_directory(join(campaign_dir, kRunsFolder), ec) || !exists(join(campaign_dir, kPlanFile)))
    return *err = "'" + campaign_dir + "' is not a campaign directory (no plan.toml and runs/; see campaign init)",
           false;
  return true;
}

bool list_run_folders(const std::string& campaign_dir, std::vector<RunFolder>* runs, std::string* err) {
  runs->clear();
  const std::string runs_dir = join(campaign_dir, kRunsFolder);
  std::error_code ec;
  if (!is_campaign_dir(campaign_dir, err)) return false;
  fs::directory_iterator it(runs_dir, ec), end;
  if (ec) return *err = "cannot read '" + runs_dir + "': " + ec.message(), false;
  for (; it != end; it.increment(ec)) {
    if (ec) return *err = "cannot read '" + runs_dir + "': " + ec.message(), false;
    // A symbolic link is no run folder of the campaign (collect skips it
    // too): never counted, run or written through.
    if (it->is_symlink(ec) || !it->is_directory(ec) || it->path().filename().string()[0] == '.') continue;
    runs->push_back(read_run_folder(campaign_dir, it->path().filename().string()));
  }
  auto key = [](const RunFolder& r) {
    const Params& p = r.params;
    return std::make_tuple(!r.params_ok, p.l, p.q, p.ntoss, p.nsamp, p.nw, p.nblck, p.seed, r.name);
  };
  std::sort(runs->begin(), runs->end(), [&](const RunFolder& a, const RunFolder& b) { return key(a) < key(b); });
  return true;
}

}  // namespace cgpotts::rundir
