// `cgpotts completion bash|zsh`: the shell completion script, made from the
// program's own tables (its options, its subcommands, the campaign verbs and
// the options their usage lines name), so that it never lags behind them.
// The build writes both scripts and cmake --install puts them where bash
// and zsh look (share/bash-completion/completions/cgpotts,
// share/zsh/site-functions/_cgpotts).
#pragma once

#include <string>
#include <vector>

namespace cgpotts::app {

// A command as a script completes it: its name, the words that may follow
// it (options, and fixed values such as "bash zsh"), and whether its
// arguments may name files (not those of exact, say: two numbers).
struct CompletedCommand {
  std::string name;
  std::vector<std::string> words;
  bool files = true;
};

// The options named in a usage text ("--json", "-j", ...), in order, each
// once.
std::vector<std::string> options_in(const std::string& usage);

// The script for `shell` ("bash" or "zsh"): `top` the program's own options,
// `subcommands` and `verbs` (those of the campaign subcommand) with the words
// that follow each.
std::string completion_script(const std::string& shell, const std::vector<std::string>& top,
                              const std::vector<CompletedCommand>& subcommands,
                              const std::vector<CompletedCommand>& verbs);

}  // namespace cgpotts::app
