// `campaign collect DIR [--min-L L] [--series NAME]`: gathers every run
// below DIR into results.csv, summary.csv and fits.csv, draws the plots in
// DIR/plots and writes DIR/report.html.
#pragma once

#include <string>
#include <vector>

namespace cgpotts::collect {

inline constexpr int kCollectOk = 0;
inline constexpr int kCollectUnreadable = 1;  // some run could not be read; everything else is written
inline constexpr int kCollectUsage = 2;       // a bad command line, or DIR is not a folder
inline constexpr int kCollectOutput = 3;      // an output could not be written or drawn

// The arguments of its usage line, after "cgpotts campaign collect".
inline constexpr const char kCollectArguments[] = "DIR [--min-L L] [--series NAME] [--out DIR2]";

// The arguments after "collect"; returns the exit status.
int collect_command(const std::vector<std::string>& args);

}  // namespace cgpotts::collect
