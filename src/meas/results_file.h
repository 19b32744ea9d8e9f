// The summary of a run: appended to the results file and shown, with labels,
// the block listing and the timing lines, on standard output.
#pragma once

#include <string>

#include "meas/stats.h"
#include "input/params.h"

namespace cgpotts {

struct Timings {
  double t_toss = 0, t_simu = 0, t_meas = 0;  // seconds
};

// The name of the results file (trailing blanks dropped): datafile when prt, else datafile1.
std::string results_file_name(const Params& p, const Stats& s);
// What the file receives: an empty line, the run header line, 14 table rows.
std::string results_file_text(const Params& p, const Stats& s);
// What standard output receives; nblck is the number of final blocks.
std::string results_screen_text(const Params& p, const Stats& s, std::int32_t nblck, const Timings& t);

// A failure of the results file's addition as the run reports it: the
// append's "cannot <action> '<name>': <why>" becomes
// "cannot <action> results file '<name>': <why>".
std::string results_file_reason(const std::string& name, const std::string& reason);

// Write to file: appends the file text, then writes the screen text to standard output.
// On failure returns false with a one-line reason in *err; nothing is written to the screen then.
bool write2file(const Params& p, const Stats& s, std::int32_t nblck, const Timings& t, std::string* err);

}  // namespace cgpotts
