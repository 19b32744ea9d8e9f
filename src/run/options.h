// The command-line options of a long run: the progress line, the checkpoint
// file and how often it is saved, a time limit, the number of threads, and a
// hidden option for tests that stops the run after a number of sweeps as if
// SIGTERM had arrived.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cgpotts {

struct Options {
  bool any = false;              // at least one option was given
  bool help = false;
  bool progress = false;         // --progress
  bool no_progress = false;      // --no-progress (wins over --progress)
  std::string checkpoint;        // --checkpoint FILE; empty: none
  double checkpoint_every = 600; // --checkpoint-every SECONDS
  double max_time = 0;           // --max-time SECONDS; 0: no limit
  std::int64_t stop_after_sweeps = 0;  // --stop-after-sweeps N; 0: never
  int threads = 0;               // --threads N; 0: as many as there are processors
};

// Reads the arguments (without the program name). Each option may be given
// as "--name VALUE" or "--name=VALUE". On a bad option or value returns
// false with a one-line reason in *err.
bool parse_options(const std::vector<std::string>& args, Options* opt, std::string* err);

// The text printed by --help.
std::string usage_text();

}  // namespace cgpotts
