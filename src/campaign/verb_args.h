// The command line of a verb, parsed with CLI11: one-line errors and exit
// status 2, --help on standard output.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace cgpotts::campaign {

// Parses args into the options of app. Returns -1 when the verb goes on,
// otherwise the exit status to return (0 after --help).
inline int parse_verb_args(CLI::App& app, const std::vector<std::string>& args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "%s: %s\n", app.get_name().c_str(), e.what());
    return 2;
  }
  return -1;
}

}  // namespace cgpotts::campaign
