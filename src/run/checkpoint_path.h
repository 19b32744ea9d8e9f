// Checks of a checkpoint's path made when the run starts, before any sweep:
// the path must name a regular file or nothing (not a directory, a FIFO or a
// device), and must not be one of the run's own output files.
#pragma once

#include <string>
#include <vector>

#include "input/params.h"

namespace cgpotts {

// False with a one-line reason when `path` exists and is not a regular file.
bool checkpoint_path_usable(const std::string& path, std::string* err);

// The names of the files a run with these parameters may append to.
std::vector<std::string> run_output_names(const Params& p);

// The first of `outputs` that names the same file as `checkpoint` (the same
// file when both exist, else the same absolute path), or "" when none does.
std::string output_named_by(const std::string& checkpoint, const std::vector<std::string>& outputs);

}  // namespace cgpotts
