// cgpotts: Monte Carlo simulation of the critical q-state Potts model on the
// complete graph by Swendsen-Wang cluster sweeps. Reads one parameter line
// from standard input; see README.md.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/completion.h"
#include "campaign/verb_lines.h"
#include "cli/command_line.h"
#include "exact/exact_command.h"
#include "run/driver.h"
#include "run/run_with_options.h"
#include "run/options.h"
#include "run/tools_module.h"
#include "run/version.h"
#include "validate/validate_command.h"
#include "text/output_file.h"

namespace {

// The subcommands: a first argument that names one hands the rest of the
// command line to it. Any other command line is a run, read from standard
// input as always. `usage` is the arguments of its usage line, `what` the
// rest of its line in --help.
using Subcommand = int (*)(const std::vector<std::string>& args);
struct NamedSubcommand {
  const char* name;
  Subcommand run;
  std::string usage;
  const char* what;
  bool takes_files;  // whether an argument may name a file (for the completion)
};
int completion(const std::vector<std::string>& args);

// A subcommand of the tools module, which is opened only when one of them
// is asked for: without it, one line naming the module and exit status 2.
using ToolsCommand = int (*cgpotts::ToolsModule::*)(const std::vector<std::string>& args);
int in_tools_module(const char* name, ToolsCommand command, const std::vector<std::string>& args) {
  std::string err;
  const cgpotts::ToolsModule* tools = cgpotts::tools_module(&err);
  if (tools == nullptr) {
    std::fprintf(stderr, "cgpotts %s: %s\n", name, err.c_str());
    return cgpotts::kExitInput;
  }
  return (tools->*command)(args);
}
int campaign(const std::vector<std::string>& args) {
  return in_tools_module("campaign", &cgpotts::ToolsModule::campaign_command, args);
}
int validate(const std::vector<std::string>& args) {
  return in_tools_module("validate", &cgpotts::ToolsModule::validate_command, args);
}

// The arguments of completion's usage line.
constexpr const char kCompletionArguments[] = "bash|zsh";

const std::vector<NamedSubcommand>& subcommands() {
  static const std::vector<NamedSubcommand> all = {
      {"campaign", campaign, cgpotts::campaign::campaign_arguments(), "grids of runs on GNU parallel or SLURM", true},
      {"exact", cgpotts::exact_command, cgpotts::kExactArguments, "the exact equilibrium values at size L", false},
      {"validate", validate, cgpotts::kValidateArguments, "simulations checked against the exact values", false},
      {"completion", completion, kCompletionArguments, "the shell completion script, made from these tables", false},
  };
  return all;
}

// The completion script of this table, of the campaign's verbs and of the
// options that the usage lines name.
int completion(const std::vector<std::string>& args) {
  cgpotts::cli::CommandLine cmd("cgpotts completion", kCompletionArguments,
                                "the shell completion script of cgpotts, made from its own tables");
  std::string shell;
  cmd.app().add_option("SHELL", shell, "bash or zsh");
  if (int status = cmd.parse(args); status != cgpotts::cli::kGoOn) return status;
  if (shell != "bash" && shell != "zsh") return cmd.refuse("needs one shell, bash or zsh");
  std::vector<cgpotts::app::CompletedCommand> subs, verbs;
  for (const NamedSubcommand& sub : subcommands()) {
    auto words = cgpotts::app::options_in(sub.usage);
    words.push_back("-h");
    if (std::string(sub.name) == "completion") words = {"bash", "zsh"};
    subs.push_back({sub.name, words, sub.takes_files});
  }
  for (const cgpotts::campaign::VerbLine& v : cgpotts::campaign::kVerbLines)
    if (v.usage) {
      auto words = cgpotts::app::options_in(v.usage);
      words.push_back("-h");
      verbs.push_back({v.name, words});
    }
  const std::string script = cgpotts::app::completion_script(shell, cgpotts::option_names(), subs, verbs);
  if (cgpotts::write_stdout(script)) return cgpotts::kExitOk;
  return cmd.refuse(std::string("cannot write to standard output: ") + std::strerror(errno), cgpotts::kExitOutput);
}

// A standard descriptor that is closed would be taken by the next file the
// program opens (a checkpoint's lock, an output file), and what was meant
// for the terminal would land in that file. Each closed one is held by
// /dev/null, opened the wrong way round: reading or writing it fails with
// EBADF, as it did while it was closed.
void hold_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
      if (held >= 0 && held != fd) close(held);  // fd was taken meanwhile: nothing to hold
    }
}

}  // namespace

int main(int argc, char** argv) {
  hold_closed_standard_descriptors();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty())
    for (const NamedSubcommand& sub : subcommands())
      if (args[0] == sub.name) return sub.run(std::vector<std::string>(args.begin() + 1, args.end()));
  cgpotts::Options opt;
  std::string err;
  // No arguments are the default options: the plain run does not build the
  // option parser (its code and memory are left untouched).
  if (!args.empty() && !cgpotts::parse_options(args, &opt, &err)) {
    std::fprintf(stderr, "cgpotts: %s\n", err.c_str());
    return cgpotts::kExitInput;
  }
  if (opt.help || opt.version) {
    std::vector<cgpotts::SubcommandLine> lines;
    for (const NamedSubcommand& sub : subcommands())
      lines.push_back({sub.name, std::string(sub.name) + " " + sub.usage + ": " + sub.what});
    const std::string text = opt.help ? cgpotts::usage_text(lines) : cgpotts::version_text();
    if (cgpotts::write_stdout(text)) return cgpotts::kExitOk;
    std::fprintf(stderr, "cgpotts: cannot write to standard output: %s\n", std::strerror(errno));
    return cgpotts::kExitOutput;
  }
  // A reader that goes away (a pipe into head, say) must not kill a run that
  // has hours of results still to write: the write then fails with EPIPE, the
  // run completes its files and reports the failure in its exit status.
  std::signal(SIGPIPE, SIG_IGN);
  auto rs = std::make_unique<cgpotts::RunState>();
  cgpotts::SystemClock clock;
  cgpotts::ByteSource input = [] {
    const int c = std::getc(stdin);
    return c == EOF && std::ferror(stdin) ? cgpotts::kInputError : c;
  };
  cgpotts::Terminals term{isatty(STDIN_FILENO) == 1, isatty(STDERR_FILENO) == 1};
  // Without options and without a terminal to show progress on: the plain run.
  if (!opt.any && !term.stderr_tty) return cgpotts::run_program(*rs, input, clock);
  return cgpotts::run_with_options(*rs, input, clock, opt, term);
}
