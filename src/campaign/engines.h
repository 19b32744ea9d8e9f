// The two engines that run a campaign's pending runs: GNU parallel on this
// host or several hosts sharing the directory, and a SLURM job array. Both
// start `cgpotts campaign run-one RUNDIR` for each run; neither involves a
// shell built from unchecked text.
#pragma once

#include <string>
#include <vector>

#include "campaign/plan.h"

namespace cgpotts::campaign {

// GNU parallel's grace for a run to save after TERM before it is killed.
inline constexpr const char* kTermSeq = "TERM,60000,KILL,25";

// SLURM refuses array indices from MaxArraySize (1001 by default) on: a
// larger campaign is split into several arrays.
inline constexpr std::size_t kMaxArrayTasks = 1000;

struct EngineSettings {
  std::string campaign_dir;                // absolute
  std::string program;                     // absolute path of cgpotts
  std::vector<std::string> runs;           // the names of the pending runs
  int jobs = 0;                            // parallel: jobs at once (0: one per processor); slurm: task cap (0: none)
  int threads = 1;                         // parallel: threads of each run
  std::string hosts_file;                  // parallel: --slf FILE
  std::vector<std::string> sshlogins;      // parallel: --sshlogin LOGIN
  bool series = false;                     // each run writes its series file
  std::optional<double> tau_s;             // each run's factor S of the windows
  std::optional<double> checkpoint_every;  // from the plan
  SlurmSettings slurm;                     // from the plan
};

// The arguments of GNU parallel (argv[0] "parallel"), reading the run
// directories NUL-separated from its standard input.
std::vector<std::string> parallel_argv(const EngineSettings& s, const std::string& joblog);

// The batch script of one array over runs[first, first + count).
std::string sbatch_script(const EngineSettings& s, std::size_t first, std::size_t count);

// The arguments of sbatch (argv[0] "sbatch") submitting `script`.
std::vector<std::string> sbatch_argv(const EngineSettings& s, const std::string& script);

// A text as one word of a POSIX shell ('...', with ' as '\'').
std::string shell_word(const std::string& text);

// The arguments as a command line to show (each one a shell word when it needs quoting).
std::string shown_command(const std::vector<std::string>& argv);

}  // namespace cgpotts::campaign
