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
  TempDir t;
  std::string body = script;
  const std::string call = "\"$cgpotts\" campaign run-one";
  const std::size_t at = body.find(call);
  EXPECT_NE(at, std::string::npos);
  body.replace(at, call.size(), "show campaign run-one");
  write_file(t / "task.sh",
             "show() { printf '[%s]\\n' \"$@\"; }\nSLURM_ARRAY_JOB_ID=7 SLURM_ARRAY_TASK_ID=" + std::to_string(task) +
                 " SLURM_CPUS_PER_TASK=3\nscontrol() { :; }\n" + body.substr(body.find('\n') + 1));
  const std::string cmd =
      "bash " + e2e::shell_quote((t / "task.sh").string()) + " > " + e2e::shell_quote((t / "out").string()) + " 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return read_file(t / "out");
}

TEST(Engines, TheBatchScriptPassesAnyPathAsItIs) {
  for (const std::string dir :
       {"/tmp/plain", "/tmp/a b", "/tmp/it's", "/tmp/$(touch pwned)", "/tmp/`id`;x", "/tmp/new\nline", "/tmp/100%"}) {
    SCOPED_TRACE(dir);
    EngineSettings s;
    s.campaign_dir = dir;
    s.program = "/opt/cg potts/bin/cgpotts";
    s.runs = {"L8_q2_Seed1", "L8_q2_Seed2"};
    s.checkpoint_every = 300;
    s.series = true;
    s.tau_s = 2.5;
    const std::string script = sbatch_script(s, 0, 2);
    const std::string out = task_sees(script, 1);
    EXPECT_NE(
        out.find(
            "[campaign]\n[run-one]\n[--threads]\n[3]\n[--checkpoint-every]\n[300]\n[--series]\n[--tau-s]\n[2.5]\n[" +
            dir + "/runs/L8_q2_Seed2]\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("task 7_1, run L8_q2_Seed2, restart count 0"), std::string::npos) << out;
    // sbatch gets the log's path as one argument, with SLURM's % doubled.
    const auto argv = sbatch_argv(s, dir + "/slurm/array.sbatch");
    std::string log_dir;
    for (char c : dir) log_dir += c == '%' ? std::string("%%") : std::string(1, c);
    EXPECT_EQ(argv,
              (std::vector<std::string>{"sbatch", "--parsable", "--chdir=" + dir,
                                        "--output=" + log_dir + "/slurm/task-%A_%a.log", dir + "/slurm/array.sbatch"}));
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
  s.series = true;
  s.tau_s = 0.75;
  // clang-format off
  EXPECT_EQ(parallel_argv(s, "/tmp/c/joblog"),
            (std::vector<std::string>{"parallel", "-q", "--null", "--joblog", "+/tmp/c/joblog", "--term-seq",
                                      "TERM,60000,KILL,25", "--line-buffer", "-j", "3", "--slf", "/tmp/hosts",
                                      "--sshlogin", "2/me@far", "--sshlogin", ":", "/usr/bin/cgpotts", "campaign",
                                      "run-one", "--threads", "2", "--series", "--tau-s", "0.75", "{}"}));
  // clang-format on
}

TEST(Engines, ALargeCampaignIsSplitIntoArraysOfAThousand) {
  TempDir t;
  write_file(t / "plan.toml", "L = 8\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = {from = 1, to = 1001}\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  RunResult r = campaign(t.path(), {"run", "c", "--engine", "slurm", "-j", "50", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("#SBATCH --array=0-999%50\n"), std::string::npos);
  EXPECT_NE(r.out.find("/slurm/array-2.sbatch, submitted with:"), std::string::npos);
  EXPECT_NE(r.out.find("#SBATCH --array=0-0%50\n"), std::string::npos);
  EXPECT_NE(r.out.find("runs=('L8_q2_Seed1001')\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(t / "c/slurm"));
  // Options of the other engine are refused.
  r = campaign(t.path(), {"run", "c", "--engine", "slurm", "--hosts", "plan.toml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "cgpotts campaign run: --hosts, --sshlogin and --threads are for the parallel engine (slurm: see "
            "the plan's [slurm] table)\n");
  r = campaign(t.path(), {"run", "c", "--sshlogin", "me@far;rm -rf /"});
  EXPECT_EQ(r.status, 2);
}

// --sshlogin takes GNU parallel's own forms, each handed to it as one
// argument; a login with a character that a shell would read as more than
// itself is refused by name before anything starts.
TEST(Engines, SshloginsAreGnuParallelsOwnFormsAsOneArgument) {
  TempDir t;
  write_file(t / "plan.toml", "L = 8\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = 1\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  for (const std::string login :
       {":", "far", "4/me@far", "me@far:2222", "2/ssh -p 2222 far", "ssh -i /home/me/.ssh/id_ed25519 -o Port=22 me@far",
        "@grp/1/me@far,2/you@near", "[::1]:2222", "::1p2222", "user:pw@far"}) {
    SCOPED_TRACE(login);
    const RunResult r = campaign(t.path(), {"run", "c", "--sshlogin", login, "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Shown quoted for a shell where it needs to be.
    EXPECT_TRUE(r.out.find(" --sshlogin " + login + " ") != std::string::npos ||
                r.out.find(" --sshlogin '" + login + "' ") != std::string::npos)
        << r.out;
  }
  const std::string form =
      ": a login is [N/][ssh command and options ][user@]host[:port] or ':', in letters, digits, "
      "spaces and ._-@:/,+=#[]~\n";
  const std::pair<std::string, std::string> refused[] = {
      {"me@far;rm -rf /", "has ';' at 7" + form},
      {"ssh -p $PORT far", "has '$' at 8" + form},
      {"ssh \"far\"", "has '\"' at 5" + form},
      {"far`id`", "has '`' at 4" + form},
      {"a\tb", "has byte 0x09 at 2" + form},
      {"far\nnear", "has byte 0x0a at 4" + form},
      {"-", "begins with '-' (GNU parallel would read logins from standard input)\n"},
      {"  ", "is empty\n"},
  };
  for (const auto& [login, why] : refused) {
    SCOPED_TRACE(login);
    const RunResult r = campaign(t.path(), {"run", "c", "--sshlogin", login});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cgpotts campaign run: --sshlogin '" + login + "' " + why);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(t / "c/joblog"));
}

// GNU parallel itself runs the campaign through `N/ssh-command -p PORT host`:
// here the ssh command is a stand-in that logs how it was called and runs
// the command on this host, as ssh would on a host sharing DIR, in the
// environment sshd gives it (the test itself may run without SHELL set).
TEST(Engines, AnSshloginWithItsOwnSshCommandAndPortRunsTheCampaign) {
  TempDir t;
  write_file(t / "plan.toml", "L = 8\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = [1, 2, 3]\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  const std::string ssh = (t / "fakessh").string();
  write_file(ssh,
             "#!/bin/bash\n"
             // One write per call: the runs' calls come at once.
             "printf '%s|%s|%s|%s|\\n' \"$1\" \"$2\" \"$3\" \"$4\" >> " +
                 e2e::shell_quote((t / "calls").string()) +
                 "\n"
                 "while [ $# -gt 0 ]; do case $1 in -p|-o|-i|-l) shift 2;; -*) shift;; *) break;; esac; done\n"
                 "shift; [ \"${1-}\" = -- ] && shift\n"
                 // sshd gives the remote command the login shell in SHELL,
                 // which GNU parallel's remote side runs the job with.
                 "export SHELL=/bin/bash\n"
                 "exec bash -c \"$*\"\n");
  std::filesystem::permissions(ssh, std::filesystem::perms::owner_all);
  const std::string login = "2/" + ssh + " -p 2222 otherhost";
  const RunResult r = campaign(t.path(), {"run", "c", "--sshlogin", login});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("3 runs: 0 pending, 0 running, 0 stopped, 3 complete, 0 failed"), std::string::npos) << r.out;
  const auto calls = e2e::lines_of(read_file(t / "calls"));
  EXPECT_EQ(calls.size(), 3u);
  for (const std::string& call : calls) EXPECT_EQ(call, "-p|2222|otherhost|--|") << call;
}

}  // namespace
}  // namespace cgpotts::campaign
