// The command line of a verb, parsed with CLI11: one-line errors and exit
// status 2, -h and --help on standard output in the program's one help
// style ("usage: cgpotts campaign VERB ARGUMENTS", the verb's line, then
// its options).
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace cgpotts::campaign {

// CLI11's layout with the verb's usage line of the verb table first.
class VerbLayout : public CLI::Formatter {
 public:
  explicit VerbLayout(std::string usage) : usage_(std::move(usage)) { column_width(30); }
  std::string make_usage(const CLI::App* app, std::string) const override {
    return "usage: " + app->get_name() + (usage_.empty() ? "" : " " + usage_) + "\n  " + app->get_description() + "\n";
  }
  std::string make_description(const CLI::App*) const override { return ""; }

 private:
  std::string usage_;
};

// The usage line of the verb whose command is `name` ("cgpotts campaign
// run"), from the verb table.
std::string verb_usage(const std::string& name);

// Parses args into the options of app. Returns -1 when the verb goes on,
// otherwise the exit status to return (0 after --help).
inline int parse_verb_args(CLI::App& app, const std::vector<std::string>& args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  app.formatter(std::make_shared<VerbLayout>(verb_usage(app.get_name())));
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
