// What `campaign status` prints: a counts line, a table, or JSON
// {"format": "cgpotts-status", "version": 1, "counts": {...},
//  "runs": [{name, dir, parameters, status, progress, exit_status, reason}]}.
#pragma once

#include <string>
#include <vector>

#include "rundir/run_folder.h"

namespace cgpotts::campaign {

inline constexpr const char* kStatusFormat = "cgpotts-status";
inline constexpr int kStatusVersion = 1;

std::string counts_line(const std::vector<rundir::RunFolder>& runs);
std::string status_table(const std::vector<rundir::RunFolder>& runs);
std::string status_json(const std::vector<rundir::RunFolder>& runs);

}  // namespace cgpotts::campaign
