// The parameter checks that decide whether a run may go ahead, and the
// four-line banner that an accepted run prints.
#pragma once

#include <cstdint>
#include <string>

#include "input/params.h"

namespace cgpotts {

// Test and print: the message of the first check that fails, or an empty
// text when the run may go ahead. Printed as a blank and the message; the
// run then ends with exit status 0.
std::string tst_and_prt(const Params& p);

// The number of thermalisation sweeps, Ntoss*NBlck*nw, and of production
// sweeps, Nsamp*NBlck*nw, formed without overflow (clamped to the 64-bit range).
std::int64_t toss_sweeps(const Params& p);
std::int64_t simulation_sweeps(const Params& p);

// The banner of an accepted run.
std::string banner_text(const Params& p);

}  // namespace cgpotts
