// The command-line options: every accepted form, and every refusal with its
// one-line reason.
#include "run/options.h"

#include <gtest/gtest.h>

namespace cgpotts {
namespace {

TEST(Options, NoneMeansThePlainRun) {
  Options o;
  std::string err;
  ASSERT_TRUE(parse_options({}, &o, &err));
  EXPECT_FALSE(o.any);
  EXPECT_FALSE(o.progress);
  EXPECT_TRUE(o.checkpoint.empty());
  EXPECT_EQ(o.checkpoint_every, 600);
  EXPECT_EQ(o.max_time, 0);
  EXPECT_EQ(o.stop_after_sweeps, 0);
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
      {{"--checkpoint", "run.ckpt"}, false, false, false, "run.ckpt", 600, 0, 0},
      {{"--checkpoint=dir/a b"}, false, false, false, "dir/a b", 600, 0, 0},
      {{"--max-time", "3600", "--checkpoint", "c"}, false, false, false, "c", 600, 3600, 0},
      {{"--checkpoint", "c", "--checkpoint-every=0.5", "--max-time=1e3"}, false, false, false, "c", 0.5, 1000, 0},
      {{"--stop-after-sweeps", "37", "--checkpoint", "--progress"}, false, false, false, "--progress", 600, 0, 37},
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
      {{"--progres"}, "unknown argument '--progres' (the program reads its parameters from standard input; see --help)"},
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
  };
  for (const Case& c : cases) {
    Options o;
    std::string err;
    EXPECT_FALSE(parse_options(c.args, &o, &err)) << c.args[0];
    EXPECT_EQ(err, c.reason);
  }
}

TEST(Options, HelpNamesEveryPublicOptionButNotTheTestOne) {
  const std::string text = usage_text();
  for (const char* name : {"--progress", "--no-progress", "--checkpoint FILE", "--checkpoint-every", "--max-time",
                           "--threads N", "--help", "75"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  EXPECT_EQ(text.find("--stop-after-sweeps"), std::string::npos);
}

}  // namespace
}  // namespace cgpotts
