// The layout of a campaign directory as the engines write it and status,
// run and collect read it: DIR/plan.toml, DIR/runs/<name>/ with the files
// below, DIR/failed/<name> for a run that could not write its own folder.
#pragma once

#include <string>

namespace cgpotts::rundir {

inline constexpr const char* kPlanFile = "plan.toml";
inline constexpr const char* kRunsFolder = "runs";
inline constexpr const char* kFailedFolder = "failed";

// File names inside a run folder: the engine's (params, stdout, stderr,
// exit_status, lock) beside the program's own (run.ckpt, summary.json,
// progress.json, series.h5).
inline constexpr const char* kParamsFile = "params";
inline constexpr const char* kStdoutFile = "stdout";
inline constexpr const char* kStderrFile = "stderr";
inline constexpr const char* kExitStatusFile = "exit_status";
inline constexpr const char* kCheckpointFile = "run.ckpt";
inline constexpr const char* kSummaryFile = "summary.json";
inline constexpr const char* kSeriesFile = "series.h5";        // written when the plan says series = true
inline constexpr const char* kProgressFile = "progress.json";  // rewritten by the run every few seconds
inline constexpr const char* kLockFile = "lock";
// Earlier attempts of a run set aside before a fresh start: attempt-1, ...
inline constexpr const char* kAttemptPrefix = "attempt-";

// DIR/runs/<name>, DIR as given.
std::string run_folder_path(const std::string& campaign_dir, const std::string& name);

// Where a run that could not write its own folder has its failure recorded:
// DIR/failed/<name>, two lines (the exit status, the reason). Removed when
// the run next starts.
std::string failure_record_path(const std::string& campaign_dir, const std::string& name);

// The campaign directory and name of a run folder's path ("DIR/runs/NAME");
// false when the path is not of that form.
bool split_run_path(const std::string& run_dir, std::string* campaign_dir, std::string* name);

}  // namespace cgpotts::rundir
