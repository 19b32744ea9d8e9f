#include "campaign/campaign_command.h"

#include <cstdio>
#include <iterator>

#include "cli/command_line.h"
#include "collect/collect_command.h"

namespace cgpotts::campaign {

static_assert(collect::kCollectUsage == kExitNotACampaign, "one exit status for a DIR that is not a campaign");

const std::vector<Verb>& verbs() {
  static const std::vector<Verb> all = [] {
    const VerbFunction run[] = {init_verb, run_verb, status_verb, collect::collect_command, run_one_verb};
    static_assert(std::size(run) == std::size(kVerbLines), "a function for every verb");
    std::vector<Verb> verbs;
    for (std::size_t i = 0; i < std::size(run); ++i) verbs.push_back({kVerbLines[i].name, run[i], kVerbLines[i].usage});
    return verbs;
  }();
  return all;
}

namespace {

constexpr const char kName[] = "cgpotts campaign";

// The verbs with their usage lines: the help's lines after its first.
std::string verb_lines() {
  std::string text = "grids of runs on GNU parallel or SLURM; the verbs:";
  for (const Verb& v : verbs())
    if (v.usage) text += std::string("\n  ") + kName + " " + v.name + " " + v.usage;
  return text + "\n  Each verb takes -h.";
}

}  // namespace

std::string verb_usage(const std::string& name) {
  for (const Verb& v : verbs())
    if (v.usage && name == std::string(kName) + " " + v.name) return v.usage;
  return "RUNDIR [--threads N] [--checkpoint-every S] [--series] [--tau-s S]";  // run-one, not in the usage text
}

int campaign_command(const std::vector<std::string>& args) {
  if (!args.empty())
    for (const Verb& v : verbs())
      if (args[0] == v.name) return v.run(std::vector<std::string>(args.begin() + 1, args.end()));
  // No verb: the help, or why not.
  cli::CommandLine cmd(kName, "VERB [arguments]", verb_lines());
  std::string verb;
  cmd.app().add_option("VERB", verb, "the verb, then its arguments");
  if (int status = cmd.parse(args); status != cli::kGoOn) return status;
  if (verb.empty()) return cmd.refuse("a verb is needed (see cgpotts campaign -h)");
  return cmd.refuse("unknown verb '" + verb + "' (see cgpotts campaign -h)");
}

}  // namespace cgpotts::campaign
