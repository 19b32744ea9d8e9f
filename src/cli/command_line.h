// The command line of every subcommand and campaign verb, parsed with CLI11
// in the program's one style:
//   - help: "usage: cgpotts SUB ARGS", the line saying what it does, then
//     CLI11's list of the positionals and options; -h and --help anywhere
//     print it on standard output and exit 0;
//   - a bad command line: one line "cgpotts SUB: WHY" on standard error and
//     exit status 2, the program's status of a bad command line.
// The run's own options (run/options) use the same layout and parse.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace cgpotts::cli {

// The status of a command line that cannot be used (that of any input the
// program cannot use: run/driver.h's kExitInput).
inline constexpr int kExitUsage = 2;
// What CommandLine::parse returns when the command goes on.
inline constexpr int kGoOn = -1;

// CLI11's layout of the options after a head of our own (the usage lines and
// what the command does), in columns of 30.
class Layout : public CLI::Formatter {
 public:
  explicit Layout(std::string head) : head_(std::move(head)) { column_width(30); }
  std::string make_usage(const CLI::App*, std::string) const override { return head_; }
  std::string make_description(const CLI::App*) const override { return ""; }

 private:
  std::string head_;
};

// Parses args (the words after the command's name, in their order) into the
// options of app; throws what CLI11 throws (CLI::ParseError). CLI11 takes a
// vector from its back: this is the one place that turns it round.
void parse_in_order(CLI::App& app, const std::vector<std::string>& args);

// Whether a word is an option: '-' and anything but a digit ("-2" is a
// number, "-" a name).
bool looks_like_option(const std::string& word);

// The reason of a CLI11 refusal as the program says it: "unknown option
// '--x'" or "unknown argument 'x'" for a word that nothing takes, else
// CLI11's own ("DIR is required", "--threads: Value 0 not in range 1 to
// 1024", ...).
std::string refusal(const CLI::App& app, const CLI::ParseError& e);

class CommandLine {
 public:
  // name: the command as typed ("cgpotts exact"); usage: its arguments as
  // the usage line shows them ("L q [--json]"); what: what it does, one line
  // (or lines joined by "\n  ").
  CommandLine(std::string name, std::string usage, std::string what);

  // For add_option and add_flag.
  CLI::App& app() { return app_; }

  // Parses args. kGoOn when the command goes on; otherwise the exit status
  // to return: 0 after the help was written (3 when it could not be), 2
  // after the refusal's line.
  int parse(const std::vector<std::string>& args);

  // The help text.
  std::string help();

  // Writes "NAME: WHY" on standard error; returns status (for checks of the
  // values that the command makes after the parse).
  int refuse(const std::string& why, int status = kExitUsage) const;

 private:
  std::string name_;
  CLI::App app_;
};

}  // namespace cgpotts::cli
