// How far a saved run has come, read from the start of its checkpoint file
// alone (the header, the parameters and the loop positions), so that the
// status of a campaign costs a few kilobytes per run however large the runs.
// The whole file is checked by the run itself when it continues.
#pragma once

#include <string>

#include "input/params.h"

namespace cgpotts::rundir {

struct SavedProgress {
  Params params;         // the seven values saved, with their derived values
  double percent = 0.0;  // sweeps done of the run's total, in percent
  bool complete = false; // the file is the run's completion record
};

// Reads the checkpoint at `path`. False with a one-line reason in *err when
// it cannot be read or is not a checkpoint of this build's format.
bool read_saved_progress(const std::string& path, SavedProgress* out, std::string* err);

}  // namespace cgpotts::rundir
