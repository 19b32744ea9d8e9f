// A run folder's parameter line, read as the program reads its standard
// input and checked by the program's own checks.
#pragma once

#include <string>

#include "input/params.h"

namespace cgpotts::rundir {

// The parameter line read by the program's own reader, with its derived
// values, and checked by the program's own checks. Returns false with the
// reason in *why when the reader refuses the line or the checks refuse the run.
bool check_line(const std::string& line, Params* p, std::string* why);

}  // namespace cgpotts::rundir
