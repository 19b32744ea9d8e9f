// What the engines are given: a batch script whose words stay what they are
// for any campaign path, GNU parallel's arguments, and arrays split at
// SLURM's size limit.
#include <gtest/gtest.h>

#include "campaign/campaign_binary.h"
#include "campaign/engines.h"

namespace cgpotts::campaign {
namespace {

// Runs a bash script with the array variables of task `task` set, and
// `cgpotts` replaced by a function printing its arguments one per line.
std::string task_sees(const std::string& script, int task) {
  // The script's first line is cut off and a prelude put in its place, so that the function and
  // the variables exist before the script's own code runs.
  TempDir t;
  std::string body = script;
  const std::string call = "\"$cgpotts\" campaign run-one";
  const std::size_t at = body.find(call);
  // ASSERT_NE cannot be used in a function that returns a value; if the call is not found, the
  // replace below throws std::out_of_range and the test fails all the same.
  EXPECT_NE(at, std::string::npos);
  body.replace(at, call.size(), "show campaign run-one");
  // With scontrol a no-op the script runs without SLURM; job 7 and 3 CPUs are values to look for
  // in the output.
  write_file(t / "task.sh", "show() { printf '[%s]\\n' \"$@\"; }\nSLURM_ARRAY_JOB_ID=7 SLURM_ARRAY_TASK_ID=" +
                                std::to_string(task) + " SLURM_CPUS_PER_TASK=3\nscontrol() { :; }\n" +
                                body.substr(body.find('\n') + 1));
  const std::string cmd = "bash " + e2e::shell_quote((t / "task.sh").string()) + " > " +
                          e2e::shell_quote((t / "out").string()) + " 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return read_file(t / "out");
}

TEST(Engines, TheBatchScriptPassesAnyPathAsItIs) {
  // After the plain one, each path holds something bash or SLURM would act on: a blank, a quote, a
  // substitution, a newline, a percent sign.
  for (const std::string dir : {"/tmp/plain", "/tmp/a b", "/tmp/it's", "/tmp/$(touch pwned)", "/tmp/`id`;x",
                                "/tmp/new\nline", "/tmp/100%"}) {
    SCOPED_TRACE(dir);
    EngineSettings s;
    s.campaign_dir = dir;
    s.program = "/opt/cg potts/bin/cgpotts";
    s.runs = {"L8_q2_Seed1", "L8_q2_Seed2"};
    s.checkpoint_every = 300;
    const std::string script = sbatch_script(s, 0, 2);
    const std::string out = task_sees(script, 1);
    // The brackets show where words end: a path split at its blank would give two bracketed lines.
    // The 3 comes from SLURM_CPUS_PER_TASK, and task 1 is the second run because indices start at
    // 0.
    EXPECT_NE(out.find("[campaign]\n[run-one]\n[--threads]\n[3]\n[--checkpoint-every]\n[300]\n[" + dir +
                       "/runs/L8_q2_Seed2]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("task 7_1, run L8_q2_Seed2, restart count 0"), std::string::npos) << out;
    // sbatch gets the log's path as one argument, with SLURM's % doubled.
    const auto argv = sbatch_argv(s, dir + "/slurm/array.sbatch");
    // Only the log's path is a SLURM pattern: /tmp/100% becomes /tmp/100%% there, while --chdir
    // keeps the path unchanged and %A_%a stays single to be filled in with job and task numbers.
    std::string log_dir;
    for (char c : dir) log_dir += c == '%' ? std::string("%%") : std::string(1, c);
    EXPECT_EQ(argv, (std::vector<std::string>{"sbatch", "--parsable", "--chdir=" + dir,
                                              "--output=" + log_dir + "/slurm/task-%A_%a.log",
                                              dir + "/slurm/array.sbatch"}));
  }
}

TEST(Engines, ParallelIsGivenEveryWordAsItIs) {
  EngineSettings s;
  s.campaign_dir = "/tmp/c";
  s.program = "/usr/bin/cgpotts";
  s.jobs = 3;
  s.threads = 2;
  s.hosts_file = "/tmp/hosts";
  s.sshlogins = {"2/me@far", ":"};
  // The + makes parallel append to the joblog, --null ends each input at a NUL byte, and the term
  // sequence leaves 60000 ms between TERM and KILL.
  EXPECT_EQ(parallel_argv(s, "/tmp/c/joblog"),
            (std::vector<std::string>{"parallel", "-q", "--null", "--joblog", "+/tmp/c/joblog", "--term-seq",
                                      "TERM,60000,KILL,25", "--line-buffer", "-j", "3", "--slf", "/tmp/hosts",
                                      "--sshlogin", "2/me@far", "--sshlogin", ":", "/usr/bin/cgpotts", "campaign",
                                      "run-one", "--threads", "2", "{}"}));
}

TEST(Engines, ALargeCampaignIsSplitIntoArraysOfAThousand) {
  TempDir t;
  // Both ends of the seed range count, which gives 1001 runs, one more than a single array takes.
  write_file(t / "plan.toml", "L = 8\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = {from = 1, to = 1001}\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  RunResult r = campaign(t.path(), {"run", "c", "--engine", "slurm", "-j", "50", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("#SBATCH --array=0-999%50\n"), std::string::npos);
  EXPECT_NE(r.out.find("/slurm/array-2.sbatch, submitted with:"), std::string::npos);
  EXPECT_NE(r.out.find("#SBATCH --array=0-0%50\n"), std::string::npos);
  // The second array has a list of its own, so its one run is index 0 again.
  EXPECT_NE(r.out.find("runs=('L8_q2_Seed1001')\n"), std::string::npos);
  // A dry run prints the scripts but leaves no slurm directory behind.
  EXPECT_FALSE(std::filesystem::exists(t / "c/slurm"));
  // Options of the other engine are refused.
  r = campaign(t.path(), {"run", "c", "--engine", "slurm", "--hosts", "plan.toml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cgpotts campaign run: --hosts, --sshlogin and --threads are for the parallel engine (slurm: see "
                   "the plan's [slurm] table)\n");
  r = campaign(t.path(), {"run", "c", "--sshlogin", "me@far;rm -rf /"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace cgpotts::campaign
