// The command-line options of a run: the progress line, the checkpoint file
// and how often it is saved, a time limit, a stop after a number of sweeps
// (as if SIGTERM had arrived), the number of threads, the run summary and
// series files, the progress file, and --help and --version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cgpotts {

struct Options {
  bool any = false;                    // at least one option was given
  bool help = false;                   // --help
  bool version = false;                // --version
  bool progress = false;               // --progress
  bool no_progress = false;            // --no-progress (wins over --progress)
  std::string checkpoint;              // --checkpoint FILE; empty: none
  double checkpoint_every = 600;       // --checkpoint-every SECONDS
  double max_time = 0;                 // --max-time SECONDS; 0: no limit
  std::int64_t stop_after_sweeps = 0;  // --stop-after-sweeps N; 0: never
  int threads = 0;                     // --threads N; 0: as many as there are processors
  std::string summary;                 // --summary FILE: JSON run summary; empty: none
  std::string series;                  // --series FILE: HDF5 file of the series; empty: none
  std::string progress_file;           // --progress-file FILE: the progress, rewritten every few seconds; empty: none
  double tau_s = 1.5;                  // --tau-s S: the automatic window's factor, above 0
  double progress_every = 60;          // --progress-every SECONDS: plain progress lines off a terminal
};

// Longest time a run may be given, in seconds (about 31 years).
inline constexpr double kMaxSeconds = 1e9;

// Reads the arguments (without the program name). Each option may be given
// as "--name VALUE" or "--name=VALUE"; a value never starts with "--". On a
// bad option or value returns false with a one-line reason in *err.
bool parse_options(const std::vector<std::string>& args, Options* opt, std::string* err);

// A subcommand as --help lists it.
struct SubcommandLine {
  std::string name, what;
};

// Every option's names, as the command line takes them ("--progress",
// "-h", "--help", ...), in the order of --help.
std::vector<std::string> option_names();

// The text printed by --help, listing the given subcommands.
std::string usage_text(const std::vector<SubcommandLine>& subcommands = {});

}  // namespace cgpotts
