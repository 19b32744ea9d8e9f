// The outputs of --summary and --series, written at the end of a complete
// run (fresh or continued) after the documented files.
#pragma once

#include "run/run_outputs.h"
#include "run/options.h"

namespace cgpotts {

// Before the run (a run of hours should not find out at its end): the
// files of --summary, --series and --progress-file can be made, and they
// name neither each other nor the checkpoint. Returns kExitOk, or the exit
// status with one line in *err.
int check_summary_paths(const Options& opt, std::string* err);

// Whether `path` is none of the run's documented files (its results files,
// autocorrelation files) nor its checkpoint; false with one line in *err.
bool not_own_file(const std::string& path, const Params& p, const std::string& checkpoint, std::string* err);

// The outputs the options ask for, as the hook of the run's end. Empty when
// they ask for none. Neither file is written over one of the run's
// documented files or its checkpoint.
AfterFiles summary_outputs(const Options& opt);

}  // namespace cgpotts
