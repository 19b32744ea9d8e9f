// The campaign's verbs as the program's --help and its completion scripts
// name them: names and usage lines without their code, so that neither
// needs the tools module that holds the verbs (run/tools_module.h).
#pragma once

#include <string>

#include "collect/collect_command.h"

namespace cgpotts::campaign {

struct VerbLine {
  const char* name;
  const char* usage;  // the arguments, for the usage text; nullptr: not shown (internal)
};

// Every verb, in the order of the usage text.
inline constexpr VerbLine kVerbLines[] = {
    {"init", "PLAN DIR"},
    {"run", "DIR [--engine parallel|slurm] [-j N] [--threads N] [--hosts FILE] [--sshlogin LOGIN] [--dry-run]"},
    {"status", "DIR [--json]"},
    {"collect", collect::kCollectArguments},
    // The wrapper that the engines start for each run.
    {"run-one", nullptr},
};

// The verbs as the program's --help names them ("init|run|status|collect ...").
inline std::string campaign_arguments() {
  std::string names;
  for (const VerbLine& v : kVerbLines)
    if (v.usage) names += (names.empty() ? "" : "|") + std::string(v.name);
  return names + " ...";
}

}  // namespace cgpotts::campaign
