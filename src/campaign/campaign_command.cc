#include "campaign/campaign_command.h"

#include <cstdio>

#include "collect/collect_command.h"

namespace cgpotts::campaign {

static_assert(collect::kCollectUsage == kExitNotACampaign, "one exit status for a DIR that is not a campaign");

const std::vector<Verb>& verbs() {
  static const std::vector<Verb> all = {
      {"init", init_verb, "PLAN DIR"},
      {"run", run_verb,
       "DIR [--engine parallel|slurm] [-j N] [--threads N] [--hosts FILE] [--sshlogin LOGIN] [--dry-run]"},
      {"status", status_verb, "DIR [--json]"},
      {"collect", collect::collect_command, "DIR [--min-L L] [--series NAME] [--out DIR2]"},
      // The wrapper that the engines start for each run.
      {"run-one", run_one_verb, nullptr},
  };
  return all;
}

namespace {

std::string usage() {
  std::string text = "usage: cgpotts campaign VERB [arguments]\n  grids of runs on GNU parallel or SLURM; the verbs:\n";
  for (const Verb& v : verbs())
    if (v.usage) text += std::string("  cgpotts campaign ") + v.name + " " + v.usage + "\n";
  return text + "  Each verb takes -h.\n";
}

}  // namespace

std::string verb_usage(const std::string& name) {
  for (const Verb& v : verbs())
    if (v.usage && name == std::string("cgpotts campaign ") + v.name) return v.usage;
  return "RUNDIR [--threads N] [--checkpoint-every S] [--series] [--tau-s S]";  // run-one, not in the usage text
}

int campaign_command(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "cgpotts campaign: a verb is needed\n%s", usage().c_str());
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  for (const Verb& v : verbs())
    if (args[0] == v.name) return v.run(std::vector<std::string>(args.begin() + 1, args.end()));
  std::fprintf(stderr, "cgpotts campaign: unknown verb '%s'\n%s", args[0].c_str(), usage().c_str());
  return 2;
}

}  // namespace cgpotts::campaign
