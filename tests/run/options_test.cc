// The command-line options: every accepted form, and every refusal with its
// one-line reason.
#include "run/options.h"

#include <gtest/gtest.h>

namespace cgpotts {
namespace {

// An empty argument list is accepted and leaves each field at its default, so these figures pin
// the defaults themselves. The two tables of accepted forms below rest on them: a row expects the
// same values for options it does not name.
TEST(Options, NoneMeansThePlainRun) {
  Options o;
  std::string err;
  ASSERT_TRUE(parse_options({}, &o, &err));
  EXPECT_FALSE(o.any);
  EXPECT_FALSE(o.progress);
  EXPECT_TRUE(o.checkpoint.empty());
  // The interval holds 600 even with no checkpoint file, yet --checkpoint-every 60 without
  // --checkpoint is refused. The refusal must therefore depend on the option having been given,
  // not on the value in this field.
  EXPECT_EQ(o.checkpoint_every, 600);
  EXPECT_EQ(o.max_time, 0);
  // Zero can only mean that no sweep limit was given, since a typed 0 is refused.
  EXPECT_EQ(o.stop_after_sweeps, 0);
  EXPECT_FALSE(o.version);
  EXPECT_TRUE(o.summary.empty());
  EXPECT_TRUE(o.series.empty());
  EXPECT_EQ(o.tau_s, 1.5);
  EXPECT_EQ(o.progress_every, 60);
}

// Values may follow as the next argument or after an equals sign, and one command line may mix
// both, as the second row does.
TEST(Options, OutputsAndAnalysisForms) {
  struct Case {
    std::vector<std::string> args;
    bool version;
    std::string summary, series;
    double tau_s, progress_every;
  };
  // A lone "-" is an ordinary value for --summary, because only a value starting with "--" is
  // refused. The last row has --progress-every at exactly 1e9, which is accepted.
  const Case cases[] = {
      {{"--version"}, true, "", "", 1.5, 60},
      {{"--summary", "run.json", "--series=run.h5"}, false, "run.json", "run.h5", 1.5, 60},
      {{"--summary=-", "--tau-s", "2.25"}, false, "-", "", 2.25, 60},
      {{"--tau-s=1e-3", "--progress-every", "0.5"}, false, "", "", 1e-3, 0.5},
      {{"--progress-every=1e9", "--version"}, true, "", "", 1.5, 1e9},
  };
  for (const Case& c : cases) {
    // A fresh Options for each row keeps one row's values from passing as the defaults of the
    // next.
    Options o;
    std::string err;
    // ASSERT leaves the whole test at the first refused row, since the fields compared below mean
    // nothing after a failed parse. The message prints the first argument, so a row needs at least
    // one.
    ASSERT_TRUE(parse_options(c.args, &o, &err)) << c.args[0] << ": " << err;
    EXPECT_EQ(o.version, c.version) << c.args[0];
    EXPECT_EQ(o.summary, c.summary) << c.args[0];
    EXPECT_EQ(o.series, c.series) << c.args[0];
    // Exact comparison works for 1e-3 too, provided the parser rounds the text to the same double
    // as the compiler does the literal.
    EXPECT_EQ(o.tau_s, c.tau_s) << c.args[0];
    EXPECT_EQ(o.progress_every, c.progress_every) << c.args[0];
  }
}

TEST(Options, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    bool progress, no_progress, help;
    std::string checkpoint;
    double every, max_time;
    std::int64_t stop;
    int threads = 0;
  };
  const Case cases[] = {
      {{"--progress"}, true, false, false, "", 600, 0, 0},
      {{"--no-progress", "--progress"}, true, true, false, "", 600, 0, 0},
      {{"--help"}, false, false, true, "", 600, 0, 0},
      {{"-h"}, false, false, true, "", 600, 0, 0},
      {{"--checkpoint", "run.ckpt"}, false, false, false, "run.ckpt", 600, 0, 0},
      {{"--checkpoint=dir/a b"}, false, false, false, "dir/a b", 600, 0, 0},
      {{"--max-time", "3600", "--checkpoint", "c"}, false, false, false, "c", 600, 3600, 0},
      {{"--checkpoint", "c", "--checkpoint-every=0.5", "--max-time=1e3"}, false, false, false, "c", 0.5, 1000, 0},
      {{"--stop-after-sweeps", "37", "--checkpoint", "-x"}, false, false, false, "-x", 600, 0, 37},
      {{"--stop-after-sweeps=1"}, false, false, false, "", 600, 0, 1},
      {{"--threads", "1"}, false, false, false, "", 600, 0, 0, 1},
      {{"--threads=1024", "--progress"}, true, false, false, "", 600, 0, 0, 1024},
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    ASSERT_TRUE(parse_options(c.args, &o, &err)) << c.args[0] << ": " << err;
    EXPECT_TRUE(o.any);
    EXPECT_EQ(o.progress, c.progress) << c.args[0];
    EXPECT_EQ(o.no_progress, c.no_progress) << c.args[0];
    EXPECT_EQ(o.help, c.help) << c.args[0];
    EXPECT_EQ(o.checkpoint, c.checkpoint) << c.args[0];
    EXPECT_EQ(o.checkpoint_every, c.every) << c.args[0];
    EXPECT_EQ(o.max_time, c.max_time) << c.args[0];
    EXPECT_EQ(o.stop_after_sweeps, c.stop) << c.args[0];
    EXPECT_EQ(o.threads, c.threads) << c.args[0];
  }
}

TEST(Options, Refusals) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"64"}, "unknown argument '64' (the program reads its parameters from standard input; see --help)"},
      {{"-p"}, "unknown argument '-p' (the program reads its parameters from standard input; see --help)"},
      {{"--progres"},
       "unknown argument '--progres' (the program reads its parameters from standard input; see --help)"},
      {{"--progress=yes"}, "option '--progress' takes no value"},
      {{"--checkpoint"}, "option '--checkpoint' needs a value"},
      {{"--checkpoint="}, "option '--checkpoint' needs a file name"},
      {{"--checkpoint", "a", "--checkpoint", "b"}, "option '--checkpoint' is given twice"},
      {{"--checkpoint", "a", "--checkpoint-every", "0"},
       "option '--checkpoint-every' needs a number of seconds above 0, not '0'"},
      {{"--checkpoint", "a", "--checkpoint-every", "-5"},
       "option '--checkpoint-every' needs a number of seconds above 0, not '-5'"},
      {{"--checkpoint", "a", "--max-time", "1h"}, "option '--max-time' needs a number of seconds above 0, not '1h'"},
      {{"--checkpoint", "a", "--max-time", "nan"}, "option '--max-time' needs a number of seconds above 0, not 'nan'"},
      {{"--checkpoint", "a", "--max-time", "1e400"},
       "option '--max-time' needs a number of seconds above 0, not '1e400'"},
      {{"--max-time", "60"}, "option '--max-time' needs '--checkpoint FILE' to save the run to"},
      {{"--checkpoint-every", "60"}, "option '--checkpoint-every' needs '--checkpoint FILE'"},
      {{"--stop-after-sweeps", "0"}, "option '--stop-after-sweeps' needs a whole number of sweeps from 1 up, not '0'"},
      {{"--stop-after-sweeps", "2.5"},
       "option '--stop-after-sweeps' needs a whole number of sweeps from 1 up, not '2.5'"},
      {{"--threads", "0"}, "option '--threads' needs a whole number from 1 to 1024, not '0'"},
      {{"--threads", "1025"}, "option '--threads' needs a whole number from 1 to 1024, not '1025'"},
      {{"--threads=-2"}, "option '--threads' needs a whole number from 1 to 1024, not '-2'"},
      {{"--threads", "2", "--threads", "2"}, "option '--threads' is given twice"},
      // A value never starts with "--": the option after a forgotten value is not taken for it.
      {{"--checkpoint", "--no-progress"}, "option '--checkpoint' needs a value, not the option '--no-progress'"},
      {{"--checkpoint=--progress", "x"}, "option '--checkpoint' needs a value, not the option '--progress'"},
      {{"--threads", "--", "2"}, "option '--threads' needs a value, not the option '--'"},
      {{"--checkpoint", "c", "--max-time", "1e10"},
       "option '--max-time' needs a number of seconds up to 1e9 (about 31 years), not '1e10'"},
      {{"--checkpoint", "c", "--checkpoint-every", "1000000001"},
       "option '--checkpoint-every' needs a number of seconds up to 1e9 (about 31 years), not '1000000001'"},
      {{"--"}, "unknown argument '--' (the program reads its parameters from standard input; see --help)"},
      {{"-H"}, "unknown argument '-H' (the program reads its parameters from standard input; see --help)"},
      {{"--progress", "exact"},
       "unknown argument 'exact' (the program reads its parameters from standard input; see --help)"},
      {{"--progress="}, "option '--progress' takes no value"},
      {{"--version=true"}, "option '--version' takes no value"},
      {{"--checkpoint=", "c"}, "option '--checkpoint' needs a file name"},
      {{"--summary"}, "option '--summary' needs a value"},
      {{"--series="}, "option '--series' needs a file name"},
      {{"--summary", "a", "--summary", "b"}, "option '--summary' is given twice"},
      {{"--tau-s", "0"}, "option '--tau-s' needs a number above 0 and at most 1e6, not '0'"},
      {{"--tau-s", "inf"}, "option '--tau-s' needs a number above 0 and at most 1e6, not 'inf'"},
      {{"--tau-s=2e6"}, "option '--tau-s' needs a number above 0 and at most 1e6, not '2e6'"},
      {{"--progress-every", "-1"}, "option '--progress-every' needs a number of seconds above 0, not '-1'"},
      {{"--progress-every="}, "option '--progress-every' needs a value"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    EXPECT_FALSE(parse_options(c.args, &o, &err)) << c.args[0];
    EXPECT_EQ(err, c.reason);
  }
}

// The help text is searched for fragments, not compared whole, so its layout and wording can
// change as long as these pieces remain.
TEST(Options, HelpNamesEveryOptionAndTheGivenSubcommands) {
  const std::string text = usage_text();
  for (const char* name : {"--progress", "--no-progress", "--checkpoint FILE", "--checkpoint-every", "--max-time",
                           "--stop-after-sweeps N", "--threads N", "--summary FILE", "--series FILE", "--tau-s S",
                           "--progress-every SECONDS", "--version", "--help", "75"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  // With no argument, usage_text must leave the subcommand line out altogether.
  EXPECT_EQ(text.find("SUBCOMMAND"), std::string::npos) << "no subcommand line without subcommands";

  // Each pair is a subcommand's name and its description; passing any brings in the usage line for
  // subcommands.
  const std::string with = usage_text({{"frob", "frobnicates the widgets"}, {"twiddle", "twiddles"}});
  EXPECT_NE(with.find("cgpotts SUBCOMMAND"), std::string::npos);
  for (const char* line : {"frob", "frobnicates the widgets", "twiddle"})
    EXPECT_NE(with.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace cgpotts
