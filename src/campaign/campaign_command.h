// `cgpotts campaign VERB ...`: the verbs of a campaign, each a function of
// the arguments after its name returning the exit status.
#pragma once

#include <string>
#include <vector>

#include "campaign/verb_lines.h"

namespace cgpotts::campaign {

using VerbFunction = int (*)(const std::vector<std::string>& args);
struct Verb {
  const char* name;
  VerbFunction run;
  const char* usage;  // the arguments, for the usage text; nullptr: not shown (internal)
};

// The exit status of every verb given a DIR that is not a campaign (status,
// run) or not a folder at all (collect, which takes any folder of runs):
// that of any other bad argument.
inline constexpr int kExitNotACampaign = 2;

// Every verb, in the order of kVerbLines, with its code.
const std::vector<Verb>& verbs();

// The usage line's arguments of the verb whose command is `name` ("cgpotts
// campaign run"), from the verb table.
std::string verb_usage(const std::string& name);

// The subcommand `campaign`: hands the arguments after the verb to it.
int campaign_command(const std::vector<std::string>& args);

int init_verb(const std::vector<std::string>& args);
int run_verb(const std::vector<std::string>& args);
int status_verb(const std::vector<std::string>& args);
int run_one_verb(const std::vector<std::string>& args);

}  // namespace cgpotts::campaign
