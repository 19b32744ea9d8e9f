#include "cli/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "text/output_file.h"

namespace cgpotts::cli {

void parse_in_order(CLI::App& app, const std::vector<std::string>& args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  app.parse(reversed);
}

bool looks_like_option(const std::string& w) { return w.size() > 1 && w[0] == '-' && !(w[1] >= '0' && w[1] <= '9'); }

std::string refusal(const CLI::App& app, const CLI::ParseError& e) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    const std::vector<std::string> extra = app.remaining();
    if (!extra.empty()) {
      const std::string& w = extra.front();
      return std::string(looks_like_option(w) ? "unknown option '" : "unknown argument '") + w + "'";
    }
  }
  return e.what();
}

CommandLine::CommandLine(std::string name, std::string usage, std::string what)
    : name_(std::move(name)), app_(what, name_) {
  app_.formatter(
      std::make_shared<Layout>("usage: " + name_ + (usage.empty() ? "" : " " + usage) + "\n  " + what + "\n"));
}

std::string CommandLine::help() { return app_.help(); }

int CommandLine::refuse(const std::string& why, int status) const {
  std::fprintf(stderr, "%s: %s\n", name_.c_str(), why.c_str());
  return status;
}

int CommandLine::parse(const std::vector<std::string>& args) {
  try {
    parse_in_order(app_, args);
  } catch (const CLI::CallForHelp&) {
    if (write_stdout(help())) return 0;
    return refuse(std::string("cannot write to standard output: ") + std::strerror(errno), 3);
  } catch (const CLI::ParseError& e) {
    return refuse(refusal(app_, e));
  }
  return kGoOn;
}

}  // namespace cgpotts::cli
