// The binary's command line: help and version on standard output, refusals
// as one line on standard error with exit status 2 before anything is read
// or written, and a help text that cannot be written reported as such.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/run_binary.h"
#include "input/capacities.h"

namespace cgpotts::e2e {
namespace {

// Ends the refusal of an argument the program does not know. Only the 'frobnicate' row appends it;
// the refusals about an option's value end without it.
const char kHint[] = " (the program reads its parameters from standard input; see --help)";

TEST(CommandLine, TableOfCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_start;  // what standard output starts with
    std::string err;        // all of standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: cgpotts [options] < parameter-line\n", ""},
      {{"--progress", "--help"}, 0, "usage: cgpotts", ""},
      {{"--version"}, 0, "cgpotts ", ""},
      {{"--checkpoint", "--no-progress"},
       2,
       "",
       "cgpotts: option '--checkpoint' needs a value, not the option '--no-progress'\n"},
      {{"--checkpoint", "run.ckpt", "--max-time", "1e10"},
       2,
       "",
       "cgpotts: option '--max-time' needs a number of seconds up to 1e9 (about 31 years), not '1e10'\n"},
      {{"--help", "--threads", "0"},
       2,
       "",
       "cgpotts: option '--threads' needs a whole number from 1 to 1024, not '0'\n"},
      {{"frobnicate"}, 2, "", std::string("cgpotts: unknown argument 'frobnicate'") + kHint + "\n"},
      {{"--stop-after-sweeps"}, 2, "", "cgpotts: option '--stop-after-sweeps' needs a value\n"},
      {{"--tau-s", "-1"}, 2, "", "cgpotts: option '--tau-s' needs a number above 0 and at most 1e6, not '-1'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    TempDir dir;
    RunResult r = run_cgpotts(dir.path(), "4 2 0 1 0 1 2\n", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, c.out_start.size()), c.out_start);
    if (c.out_start.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(dir.files().empty());
  }
}

// -h is --help everywhere: the program, every subcommand and campaign verb
// print their help on standard output, exit 0 and read or write nothing.
TEST(CommandLine, ShortHelpEverywhere) {
  const std::vector<std::vector<std::string>> commands = {
      // clang-format off
      {},           {"campaign"},         {"campaign", "init"},    {"campaign", "run"}, {"campaign", "status"},
      {"campaign", "collect"}, {"exact"}, {"validate"},
      // clang-format on
  };
  for (std::vector<std::string> args : commands) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown + "-h");
    args.push_back("-h");
    TempDir dir;
    const RunResult r = run_cgpotts(dir.path(), "", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sage:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cgpotts " + shown), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.files().empty());
  }
}

// Every subcommand and campaign verb in the one style of the program: -h
// gives "usage: cgpotts SUB ARGS", the line of what it does and the options
// on standard output; an unknown option and a missing argument are one line
// "cgpotts SUB: WHY" on standard error with exit status 2. Nothing is read
// or written.
TEST(CommandLine, EverySubcommandInOneStyle) {
  struct Case {
    std::vector<std::string> command;
    std::string usage;               // the usage line's arguments
    std::vector<std::string> given;  // arguments that it needs
    std::string missing;             // the refusal of the command without them; "" when it needs none
  };
  const Case cases[] = {
      {{"campaign"}, "VERB [arguments]", {}, "a verb is needed (see cgpotts campaign -h)"},
      {{"campaign", "init"}, "PLAN DIR", {"p", "d"}, "PLAN is required"},
      {{"campaign", "run"},
       "DIR [--engine parallel|slurm] [-j N] [--threads N] [--hosts FILE] [--sshlogin LOGIN] [--dry-run]",
       {"d"},
       "DIR is required"},
      {{"campaign", "status"}, "DIR [--json]", {"d"}, "DIR is required"},
      {{"campaign", "collect"}, "DIR [--min-L L] [--series NAME] [--out DIR2]", {"d"}, "DIR is required"},
      {{"campaign", "run-one"},
       "RUNDIR [--threads N] [--checkpoint-every S] [--series] [--tau-s S]",
       {"r"},
       "RUNDIR is required"},
      {{"exact"}, "L q [--json]", {"8", "2"}, "needs two values, L and q, not 0"},
      {{"validate"}, "[--quick]", {}, ""},  // without arguments it runs
      {{"completion"}, "bash|zsh", {"bash"}, "needs one shell, bash or zsh"},
  };
  for (const Case& c : cases) {
    std::string name = "cgpotts";
    for (const std::string& w : c.command) name += " " + w;
    SCOPED_TRACE(name);
    TempDir dir;
    auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> args = c.command;
      args.insert(args.end(), more.begin(), more.end());
      return run_cgpotts(dir.path(), "", args);
    };
    for (const char* help : {"-h", "--help"}) {
      const RunResult r = with({help});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::string head = "usage: " + name + " " + c.usage + "\n  ";
      EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
      EXPECT_NE(r.out.find("\nOptions:\n  -h,--help "), std::string::npos) << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n") << r.out;
    }
    std::vector<std::string> bad_option = c.given;
    bad_option.push_back("--bogus");
    const RunResult bad = with(bad_option);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, name + ": unknown option '--bogus'\n");
    if (c.missing.empty()) {
      const RunResult stray = with({"stray"});
      EXPECT_EQ(stray.status, 2);
      EXPECT_EQ(stray.out, "");
      EXPECT_EQ(stray.err, name + ": unknown argument 'stray'\n");
    } else {
      const RunResult missing = with({});
      EXPECT_EQ(missing.status, 2);
      EXPECT_EQ(missing.out, "");
      EXPECT_EQ(missing.err, name + ": " + c.missing + "\n");
    }
    EXPECT_TRUE(dir.files().empty());
  }
}

// A help that cannot be written is a failure of the output: exit 3 and one
// line saying so, for a subcommand as for the program.
TEST(CommandLine, SubcommandHelpThatCannotBeWrittenIsAnError) {
  TempDir dir;
  for (const char* command : {"exact", "campaign status", "completion"}) {
    const std::string cmd =
        shell_quote(binary()) + " " + command + " -h >/dev/full 2>" + shell_quote((dir / "err").string());
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), 3) << command;
    EXPECT_EQ(read_file(dir / "err"),
              "cgpotts " + std::string(command) + ": cannot write to standard output: No space left on device\n")
        << command;
  }
}

TEST(CommandLine, VersionNamesTheCapacitiesAndTheKernelsInUse) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), "", {"--version"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^cgpotts [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
  for (const std::string& part :
       {"\ncapacities: L up to " + std::to_string(MxL) + " (V up to ",
        "up to " + std::to_string(MxSamp) + " samples per run (Nsamp*NBlck)",
        std::string("q from 1 to 4, NBlck from 2 to 200 or 1024\n"), std::string("\ncompiled for: ")})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("in use: (AVX2|baseline)\n"))) << r.out;
  // --help ends with the same capacities.
  RunResult help = run_cgpotts(dir.path(), "", {"--help"});
  ASSERT_EQ(help.status, 0) << help.err;
  const std::int64_t v = static_cast<std::int64_t>(MxL) * MxL;
  const std::string line = "capacities of this build: L up to " + std::to_string(MxL) + " (V up to " +
                           std::to_string(v) + "), up to " + std::to_string(MxSamp) +
                           " samples per run (Nsamp*NBlck)\n";
  ASSERT_GE(help.out.size(), line.size());
  EXPECT_EQ(help.out.substr(help.out.size() - line.size()), line) << help.out;
}

// Standard output on a full device: one line naming the failure, exit 3.
TEST(CommandLine, HelpThatCannotBeWrittenIsAnError) {
  TempDir dir;
  for (const char* option : {"--help", "--version"}) {
    const std::string cmd =
        shell_quote(binary()) + " " + option + " >/dev/full 2>" + shell_quote((dir / "err").string());
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << option;
    EXPECT_EQ(WEXITSTATUS(raw), 3) << option;
    EXPECT_EQ(read_file(dir / "err"), "cgpotts: cannot write to standard output: No space left on device\n") << option;
  }
}

}  // namespace
}  // namespace cgpotts::e2e
