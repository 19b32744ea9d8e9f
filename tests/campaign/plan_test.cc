// Plan files: the runs a plan makes, and one line naming the key and its
// line for every kind of bad plan.
#include <gtest/gtest.h>

#include "campaign/plan.h"

namespace cgpotts::campaign {
namespace {

const std::string kBase = "L = 8\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\n";

// ASSERT_TRUE cannot be used in a function that returns a value, so a refused plan is recorded
// with its message and the function goes on; the ASSERT_EQ on the size in the caller is what stops
// it from indexing too short a list.
std::vector<PlannedRun> runs_of(const std::string& text) {
  Plan plan;
  std::string err;
  EXPECT_TRUE(parse_plan(text, "plan.toml", &plan, &err)) << err;
  return planned_runs(plan);
}

TEST(Plan, RunsAreTheProductNamedByWhatVaries) {
  const auto runs = runs_of(
      "L = [8, 16]\nq = [2, 2.5]\nNtoss = 2\nNsamp = [50, 100]\nnw = 2\nNBlck = 4\n"
      "Seed = {from = -2, to = 0}\n");
  ASSERT_EQ(runs.size(), 24u);
  EXPECT_EQ(runs[0].name, "L8_q2_Seed-2_Nsamp50");
  EXPECT_EQ(runs[0].line, "8 2 2 50 2 -2 4");
  EXPECT_EQ(runs[2].name, "L8_q2_Seed0_Nsamp50");
  EXPECT_EQ(runs[3].name, "L8_q2_Seed-2_Nsamp100");
  EXPECT_EQ(runs[6].name, "L8_q2.5_Seed-2_Nsamp50");
  EXPECT_EQ(runs[6].line, "8 2.5 2 50 2 -2 4");
  EXPECT_EQ(runs[23].name, "L16_q2.5_Seed0_Nsamp100");

  const auto one = runs_of(kBase + "Seed = 7\n");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "L8_q2_Seed7");
  EXPECT_EQ(one[0].line, "8 2 2 50 2 7 4");
}

TEST(Plan, SettingsAreRead) {
  Plan plan;
  std::string err;
  ASSERT_TRUE(parse_plan(
      kBase + "Seed = 1\ncheckpoint_every = 300\nseries = true\ntau_s = 2.5\n[slurm]\npartition = \"short\"\ntime = "
              "\"1-02:00:00\"\ncpus_per_task = 2\nmem = \"2G\"\naccount = \"phys\"\n"
              "extra = [\"--qos=low\", \"--exclusive\"]\n",
      "plan.toml", &plan, &err))
      << err;
  EXPECT_EQ(plan.checkpoint_every, 300.0);
  EXPECT_TRUE(plan.series);
  EXPECT_EQ(plan.tau_s, 2.5);
  EXPECT_EQ(plan.slurm.partition, "short");
  EXPECT_EQ(plan.slurm.time, "1-02:00:00");
  EXPECT_EQ(plan.slurm.cpus_per_task, 2);
  EXPECT_EQ(plan.slurm.mem, "2G");
  EXPECT_EQ(plan.slurm.account, "phys");
  EXPECT_EQ(plan.slurm.extra, (std::vector<std::string>{"--qos=low", "--exclusive"}));
}

TEST(Plan, BadPlansAreNamedByKeyAndLine) {
  const struct {
    std::string text, error;
  } cases[] = {
      {kBase + "Seed = 1\nseed = 2\n", "plan.toml:8: key 'seed': is not a plan setting"},
      {kBase + "Seed = []\n", "plan.toml:7: key 'Seed': the list is empty"},
      {kBase + "Seed = [1, 1]\n", "plan.toml:7: key 'Seed': a value is listed twice"},
      // A seed and its negative: one stream, which collect would count twice.
      {kBase + "Seed = [-1, 1]\n", "plan.toml:7: key 'Seed': Seed -1 and 1 are one random stream"},
      {kBase + "Seed = [5, 2, -5]\n", "plan.toml:7: key 'Seed': Seed 5 and -5 are one random stream"},
      {kBase + "Seed = {from = -3, to = 2}\n", "plan.toml:7: key 'Seed': Seed -1 and 1 are one random stream"},
      {kBase + "Seed = \"1\"\n", "plan.toml:7: key 'Seed': needs whole numbers, not a string"},
      {kBase + "Seed = 1.5\n", "plan.toml:7: key 'Seed': needs whole numbers, not a real number"},
      {kBase + "Seed = 4294967296\n", "plan.toml:7: key 'Seed': value 4294967296 is beyond the 32-bit range"},
      {kBase + "Seed = {from = 5, to = 2}\n", "plan.toml:7: key 'Seed': the range's 'from' (5) is above its 'to' (2)"},
      {kBase + "Seed = {from = 1}\n", "plan.toml:7: key 'Seed': the range needs 'to'"},
      {kBase + "Seed = {from = 1, to = 2, by = 1}\n", "plan.toml:7: key 'Seed': a range has only 'from' and 'to'"},
      {kBase + "Seed = {from = 1, to = 2000000}\n", "key 'Seed': the range holds more than 1000000 values"},
      {"L = {from = 1, to = 2}\n", "plan.toml:1: key 'L': needs a value or a list of values, not a table"},
      {"L = 8\nq = [2, true]\n", "plan.toml:2: key 'q': needs numbers, not true or false"},
      {"L = 8\nq = nan\n", "plan.toml:2: key 'q': needs finite numbers"},
      {kBase, "plan.toml: key 'Seed' is missing"},
      {kBase + "Seed = 1\ncheckpoint_every = 0\n", "plan.toml:8: key 'checkpoint_every': needs a number of seconds"},
      {kBase + "Seed = 1\nseries = 1\n", "plan.toml:8: key 'series': needs true or false, not a whole number"},
      {kBase + "Seed = 1\nseries = \"yes\"\n", "plan.toml:8: key 'series': needs true or false, not a string"},
      {kBase + "Seed = 1\ntau_s = 0\n", "plan.toml:8: key 'tau_s': needs a number above 0 (at most 1e6)"},
      {kBase + "Seed = 1\ntau_s = -1.5\n", "plan.toml:8: key 'tau_s': needs a number above 0"},
      {kBase + "Seed = 1\ntau_s = 1e7\n", "plan.toml:8: key 'tau_s': needs a number above 0 (at most 1e6)"},
      {kBase + "Seed = 1\ntau_s = [1, 2]\n", "plan.toml:8: key 'tau_s': needs numbers, not a list"},
      {kBase + "Seed = 1\nslurm = 3\n", "plan.toml:8: key 'slurm': needs a table, not a whole number"},
      {kBase + "Seed = 1\n[slurm]\nqueue = \"a\"\n", "plan.toml:9: key 'slurm.queue': is not a setting"},
      {kBase + "Seed = 1\n[slurm]\npartition = \"a b\"\n", "plan.toml:9: key 'partition': 'a b' is not a partition"},
      {kBase + "Seed = 1\n[slurm]\ntime = \"1h\"\n", "plan.toml:9: key 'time': '1h' is not a time limit"},
      {kBase + "Seed = 1\n[slurm]\ncpus_per_task = 0\n", "plan.toml:9: key 'cpus_per_task': needs a whole number"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--x=$(id)\"]\n",
       "plan.toml:9: key 'extra': '--x=$(id)' is not an sbatch"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--qos=a\\n#SBATCH --x\"]\n",
       "plan.toml:9: key 'extra': '--qos=a\\n#SBATCH --x' is not"},
      {kBase + "Seed = 1\n\"a\\nb\" = 1\n", "plan.toml:8: key 'a\\nb': is not a plan setting"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--array=1-3\"]\n", "'--array=1-3' is set by the campaign itself"},
      // sbatch takes any unambiguous prefix of a long option for the option.
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--arr=0-4\"]\n",
       "plan.toml:9: key 'extra': '--arr=0-4' is set by the campaign itself (sbatch reads it as --array)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--no-req\"]\n",
       "'--no-req' is set by the campaign itself (sbatch reads it as --no-requeue)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--open=truncate\"]\n", "(sbatch reads it as --open-mode)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--sig=B:USR1@5\"]\n", "(sbatch reads it as --signal)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--outp=/tmp/x\"]\n", "(sbatch reads it as --output)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--wra=id\"]\n", "(sbatch reads it as --wrap)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--ch=/tmp\"]\n", "(sbatch reads it as --chdir)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--req\"]\n", "(sbatch reads it as --requeue)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--err=/tmp/x\"]\n", "(sbatch reads it as --error)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--pars\"]\n", "(sbatch reads it as --parsable)"},
      {kBase + "Seed = 1\n[slurm]\nextra = [\"--workd=/tmp\"]\n", "(sbatch reads it as --workdir)"},
      {"L = 8 8\n", "plan.toml:1: not a TOML file"},
      {"L = [8, 16, 32, 64]\nq = [1, 2, 3, 4]\nNtoss = [1, 2, 3, 4]\nNsamp = [1, 2, 3, 4]\nnw = [1, 2, 3, 4]\n"
       "NBlck = [2, 3, 4, 5]\nSeed = {from = 1, to = 1000}\n",
       "plan.toml: the plan makes 4096000 runs, more than 1000000"},
  };
  for (const auto& c : cases) {
    Plan plan;
    std::string err;
    EXPECT_FALSE(parse_plan(c.text, "plan.toml", &plan, &err)) << c.text;
    EXPECT_NE(err.find(c.error), std::string::npos) << "plan:\n" << c.text << "error: " << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace cgpotts::campaign
