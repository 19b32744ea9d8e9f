// Reading the runs of a folder: a campaign's run folders (params, exit
// status, summary.json, results and autocorrelation files) and folders made
// by hand that hold only results files (each addition one run).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "collect/run_record.h"

namespace cgpotts::collect {

// True when the folder holds anything of a run: params, summary.json or a results file.
bool looks_like_run(const std::filesystem::path& dir);

// The runs of one folder (one, or one per addition of a hand-made results
// file); name is the folder's name relative to the collected folder.
std::vector<RunRecord> read_run_dir(const std::filesystem::path& dir, const std::string& name);

// Every run folder below root (root itself excluded, and its plots folder),
// in sorted order of name, each read; then runs with the same parameters and
// Seed as an earlier one marked as duplicates.
std::vector<RunRecord> read_runs(const std::filesystem::path& root);

}  // namespace cgpotts::collect
