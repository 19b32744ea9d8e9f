// The one reading of a run folder: what its files say about the run. Used
// by `campaign status`, by `campaign run` and run-one (which runs to start)
// and by collect (which runs to take values from).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/params.h"

namespace cgpotts::rundir {

enum class RunState { kPending, kRunning, kStopped, kComplete, kFailed };
const char* state_name(RunState s);

// Why a run is failed (kNone for the other states). The first four are
// damage to the folder itself: it cannot be read as a run folder.
enum class Cause {
  kNone,
  kParamsUnreadable,     // no parameter line, or it cannot be read
  kParamsNotOneLine,     // params holds other than one line
  kParamsRefused,        // the program's reader or checks refuse the line
  kNameMismatch,         // the folder's name states other parameters than params
  kBadExitStatus,        // exit_status holds no exit status
  kFailureRecord,        // the last attempt could not write the folder: DIR/failed/<name>
  kExitStatus,           // the program ended with a failure status
  kStoppedNoCheckpoint,  // exit status 75, but the checkpoint is missing or unreadable
  kCheckpointBad,        // no exit status, and the checkpoint cannot be read
  kKilled,               // output, no exit status, no checkpoint
  kCrashed,              // no exit status, no lock held, a checkpoint that is no completion
                         // record, and no line of a stop last on stderr: the run ended
                         // after a save without stopping cleanly (killed or crashed); it
                         // continues from that save
};

struct RunFolder {
  std::string name;
  std::string dir;  // DIR/runs/<name>, DIR as given
  bool params_ok = false;
  std::string line;  // the parameter line as stored (without its newline)
  Params params;     // read from it when params_ok
  RunState state = RunState::kPending;
  Cause cause = Cause::kNone;
  std::optional<double> progress;  // percent of the sweeps done: of a running run from its progress
                                   // file (else its checkpoint), of others from the checkpoint; 100
                                   // once complete
  std::optional<int> exit_status;
  std::string reason;       // why it failed (or why it stopped), one line
  std::string detail;       // the piece the reason is made of: the refusal, the differing
                            // parameters, the text of exit_status, the record's reason
  std::string stderr_line;  // the last line of its standard error
  bool damaged() const {
    return cause == Cause::kParamsUnreadable || cause == Cause::kParamsNotOneLine || cause == Cause::kParamsRefused ||
           cause == Cause::kNameMismatch || cause == Cause::kBadExitStatus;
  }
};

// Reads the run folder DIR/runs/<name>. Never fails: a damaged folder is a
// failed run whose reason says what is wrong. `check_lock` false: the caller
// holds the run's lock itself (the run is then not counted as running).
RunFolder read_run_folder(const std::string& campaign_dir, const std::string& name, bool check_lock = true);

// The same for a folder with a parameter line outside a campaign's runs/
// (made like one): there is no failure record to read.
RunFolder read_loose_run_folder(const std::string& dir);

// Whether DIR is a campaign directory (its plan.toml and runs/); false with
// a one-line reason when it is not.
bool is_campaign_dir(const std::string& campaign_dir, std::string* err);

// The run folders of a campaign, sorted by their parameters. False with a
// one-line reason when DIR is not a campaign directory.
bool list_run_folders(const std::string& campaign_dir, std::vector<RunFolder>* runs, std::string* err);

}  // namespace cgpotts::rundir
