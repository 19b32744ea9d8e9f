// The earlier attempts of a run, kept in attempt-1, attempt-2, ... inside
// its folder.
#pragma once

#include <string>

namespace cgpotts::rundir {

// Moves what an earlier attempt left in the run folder (all but the
// parameter line, the lock and earlier attempts) into the next free
// attempt-N, so that a fresh start writes its files as a run started by
// hand in an empty folder would. Returns the attempt's name ("" when there
// was nothing), false with a one-line reason when it cannot.
bool set_aside_attempt(const std::string& run_dir, std::string* attempt, std::string* err);

}  // namespace cgpotts::rundir
