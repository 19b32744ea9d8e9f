// The progress of a run as a small JSON file that the run rewrites every few
// seconds (--progress-file), so that another process (campaign status)
// sees how far a running run has come without waiting for its next save
// (written by text/json_text, keys in alphabetical order):
//   {"format": "cgpotts-progress", "version": 1,
//    "parameters": {"L": .., "q": .., "Ntoss": .., "Nsamp": .., "nw": .., "Seed": .., "NBlck": ..},
//    "phase": "thermalisation" | "production" | "analysis",
//    "block": the block being sampled (production; else null),
//    "sweeps_done": N, "sweeps_total": M, "percent": 100 N / M (100 from the analysis on),
//    "sweeps_per_second": the recent speed, or null while unknown,
//    "seconds_left": the time the sweeps still need at that speed, or null}
// Each version replaces the last whole (a temporary file renamed over it),
// so a reader never sees a part of one. It is not flushed to disk: a
// progress file lost in a crash of the machine is out of date anyway.
#pragma once

#include <string>

#include "input/params.h"
#include "run/run_state.h"

namespace cgpotts {

inline constexpr const char* kProgressFormat = "cgpotts-progress";
inline constexpr int kProgressVersion = 1;
inline constexpr double kProgressFileEvery = 5;  // seconds between two versions

// The file's text (one JSON object and a newline); `rate` in sweeps per
// second, 0 when unknown.
std::string progress_file_text(const Params& p, const Progress& pos, double rate);

// Replaces the file; false with one line naming it in *err.
bool write_progress_file(const std::string& path, const Params& p, const Progress& pos, double rate, std::string* err);

}  // namespace cgpotts
