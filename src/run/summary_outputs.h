// The outputs of --summary and --series, written at the end of a complete
// run (fresh or continued) after the documented files.
#pragma once

#include "run/driver.h"
#include "run/options.h"

namespace cgpotts {

// Called before the analysis: keeps the parameters and the block means as
// the sweeps left them (the analysis merges blocks in place) for the
// outputs the options ask for. Empty when they ask for none.
AfterFiles summary_outputs(const Options& opt, const RunState& rs);

}  // namespace cgpotts
