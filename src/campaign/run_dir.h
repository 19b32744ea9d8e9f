// The run directories of a campaign, DIR/runs/<name>/: the files the engine
// writes there (params, stdout, stderr, exit_status, the lock) beside the
// program's own, and what they say about the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/params.h"

namespace cgpotts::campaign {

// File names inside a run directory.
inline constexpr const char* kParamsFile = "params";
inline constexpr const char* kStdoutFile = "stdout";
inline constexpr const char* kStderrFile = "stderr";
inline constexpr const char* kExitStatusFile = "exit_status";
inline constexpr const char* kCheckpointFile = "run.ckpt";
inline constexpr const char* kSummaryFile = "summary.json";
inline constexpr const char* kLockFile = "lock";
// Earlier attempts of a run set aside before a fresh start: attempt-1, ...
inline constexpr const char* kAttemptPrefix = "attempt-";

// Where a run that could not write its own directory has its failure
// recorded: DIR/failed/<name>, two lines (the exit status, the reason).
// Removed when the run next starts.
std::string failure_record_path(const std::string& campaign_dir, const std::string& name);

// Exit status the wrapper gives a run it did not start (another process is
// running it, or it is complete already).
inline constexpr int kExitNotStarted = 0;

enum class RunStatus { kPending, kRunning, kStopped, kComplete, kFailed };
const char* status_name(RunStatus s);

struct RunInfo {
  std::string name;
  std::string dir;                  // DIR/runs/<name>, DIR as given
  bool params_ok = false;
  std::string line;                 // the parameter line as stored (without its newline)
  Params params;                    // read from it when params_ok
  RunStatus status = RunStatus::kPending;
  std::optional<double> progress;   // percent of the sweeps done, from the checkpoint; 100 once complete
  std::optional<int> exit_status;
  std::string reason;               // why it failed (or why it stopped)
};

// Reads one run directory. Never fails: a damaged directory is a failed run
// whose reason says what is wrong. `check_lock` false: the caller holds the
// run's lock itself (the run is then not counted as running).
RunInfo read_run(const std::string& campaign_dir, const std::string& name, bool check_lock = true);

// The directory and name of a run directory's path ("DIR/runs/NAME").
bool split_run_path(const std::string& run_dir, std::string* campaign_dir, std::string* name);

// The run directories of a campaign, sorted by their parameters. False with
// a one-line reason when DIR is not a campaign directory.
bool list_runs(const std::string& campaign_dir, std::vector<RunInfo>* runs, std::string* err);

// Writes a file whole through a temporary beside it and a rename; false with
// a one-line reason naming the file.
// With `sync` false the file is not flushed to disk (the caller does).
bool write_atomically(const std::string& path, const std::string& text, std::string* err, bool sync = true);

// The lock of a run directory: held (by the wrapper that runs it) for as
// long as the run goes on; released by the kernel when that process ends.
class RunLock {
 public:
  RunLock() = default;
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  // Takes the lock without waiting. Returns 1 when taken, 0 when another
  // process holds it, -1 on an error (*err says what).
  int try_lock(const std::string& run_dir, std::string* err);

 private:
  int fd_ = -1;
};

// Whether a process holds the lock of the run directory (it is left untaken).
bool lock_held(const std::string& run_dir);

// Moves what an earlier attempt left in the run directory (all but the
// parameter line, the lock and earlier attempts) into the next free
// attempt-N, so that a fresh start writes its files as a run started by
// hand in an empty directory would. Returns the attempt's name ("" when
// there was nothing), false with a one-line reason when it cannot.
bool set_aside_attempt(const std::string& run_dir, std::string* attempt, std::string* err);

// The last non-empty line of a text, blanks at its ends removed.
std::string last_line(const std::string& text);

}  // namespace cgpotts::campaign
