// campaign run on real GNU parallel: a plan run to the end like runs started
// by hand, a second run that starts nothing, runs stopped by TERM that save
// and continue, and two campaign runs at once that never start a run twice.
#include <gtest/gtest.h>

#include "campaign/campaign_binary.h"

namespace cgpotts::campaign {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json counts(int pending, int running, int stopped, int complete, int failed) {
  return {{"pending", pending}, {"running", running}, {"stopped", stopped}, {"complete", complete}, {"failed", failed}};
}

// Two sizes and three seeds of runs of a few milliseconds.
const std::string kSmallPlan = "L = [8, 16]\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = [1, 2, 3]\n";
// Runs of about a second (50500 sweeps at L = 32).
const std::string kLongerPlan = "L = 32\nq = [2, 3]\nNtoss = 5\nNsamp = 1000\nnw = 1\nNBlck = 100\nSeed = [1, 2]\n";

TEST(ParallelEngine, RunsEveryPendingRunLikeAHandRunAndThenNothing) {
  TempDir t;
  write_file(t / "plan.toml", kSmallPlan);
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  EXPECT_EQ(status_json(t.path(), "c")["counts"], counts(6, 0, 0, 0, 0));

  RunResult r = campaign(t.path(), {"run", "c", "-j", "4"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "cgpotts campaign run: 6 runs on GNU parallel (joblog '" + (t / "c/joblog").string() +
                       "')\ncgpotts campaign run: 6 runs: 0 pending, 0 running, 0 stopped, 6 complete, 0 failed\n");
  const json after = status_json(t.path(), "c");
  EXPECT_EQ(after["counts"], counts(0, 0, 0, 6, 0));
  for (const json& run : after["runs"]) {
    EXPECT_EQ(run["progress"], 100.0);
    EXPECT_EQ(run["exit_status"], 0);
    expect_like_hand_run(t / run["dir"].get<std::string>());
  }
  // GNU parallel's joblog, added to: one line per run, its exit value 0.
  const auto joblog = e2e::lines_of(read_file(t / "c/joblog"));
  EXPECT_EQ(joblog.size(), 6u);
  for (const std::string& line : joblog) EXPECT_NE(line.find("\t0\t0\t0\t0\t"), std::string::npos) << line;

  const auto before = tree(t / "c");
  r = campaign(t.path(), {"run", "c", "-j", "4"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "cgpotts campaign run: nothing to run (6 runs: 0 pending, 0 running, 0 stopped, 6 complete, 0 "
            "failed)\n");
  EXPECT_EQ(tree(t / "c"), before);
  // Started by hand, a complete run is not started again either.
  r = campaign(t.path(), {"run-one", "c/runs/L8_q2_Seed1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "cgpotts campaign run-one: 'c/runs/L8_q2_Seed1' is complete; not started again\n");
  EXPECT_EQ(tree(t / "c"), before);
}

// A plan that asks for series files and a window factor: every run writes
// the series file a hand run with --series and --tau-s writes, byte for
// byte, and h5py reads each one.
TEST(ParallelEngine, ThePlansSeriesAndTauSReachEveryRun) {
  TempDir t;
  write_file(t / "plan.toml",
             "L = 8\nq = [2, 3]\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = 1\n"
             "series = true\ntau_s = 2\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  const RunResult r = campaign(t.path(), {"run", "c", "-j", "2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* run : {"L8_q2_Seed1", "L8_q3_Seed1"}) {
    expect_like_hand_run(t / "c/runs" / run, {"--series", "series.h5", "--tau-s", "2"});
    const json s = json::parse(read_file(t / "c/runs" / run / "summary.json"));
    EXPECT_EQ(s["analysis"]["tau_s"], 2.0);
    EXPECT_EQ(s["files"]["series"], "series.h5");
  }
  write_file(t / "read.py",
             "import h5py, sys\n"
             "for p in sys.argv[1:]:\n"
             "    f = h5py.File(p, 'r')\n"
             "    print(int(f.attrs['q']), len(f['series']['energy']), len(f['block_means']['m2']))\n");
  const std::string out = (t / "read.out").string();
  const std::string cmd = "/usr/bin/python3 " + e2e::shell_quote((t / "read.py").string()) + " " +
                          e2e::shell_quote((t / "c/runs/L8_q2_Seed1/series.h5").string()) + " " +
                          e2e::shell_quote((t / "c/runs/L8_q3_Seed1/series.h5").string()) + " > " +
                          e2e::shell_quote(out);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "h5py could not read the series files (python3-h5py installed?)";
  EXPECT_EQ(read_file(out), "2 200 4\n3 200 4\n");
}

TEST(ParallelEngine, RunsStoppedByTermSaveAndContinueToTheSameBytes) {
  TempDir t;
  write_file(t / "plan.toml", kLongerPlan);
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  {
    Background run(t.path(), {"run", "c", "-j", "4"}, "first");
    // Every run past its banner (its signal handlers in place).
    ASSERT_TRUE(eventually([&] {
      for (const auto& e : fs::directory_iterator(t / "c/runs"))
        if (read_file(e.path() / "stdout").find("Throw away") == std::string::npos) return false;
      return true;
    })) << run.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(status_json(t.path(), "c")["counts"], counts(0, 4, 0, 0, 0));
    // Three times, as GNU parallel's own default sequence would.
    for (int i = 0; i < 3; ++i) run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 75) << run.out() << run.err();
    EXPECT_NE(run.out().find("4 runs: 0 pending, 0 running, 4 stopped, 0 complete, 0 failed\ncgpotts campaign run: "
                             "run the same command again to continue\n"),
              std::string::npos)
        << run.out();
  }
  const json stopped = status_json(t.path(), "c");
  EXPECT_EQ(stopped["counts"], counts(0, 0, 4, 0, 0));
  for (const json& run : stopped["runs"]) {
    EXPECT_EQ(run["exit_status"], 75);
    EXPECT_GT(run["progress"].get<double>(), 0.0);
    EXPECT_LT(run["progress"].get<double>(), 100.0);
    EXPECT_EQ(run["reason"],
              "cgpotts: stopped after signal SIGTERM; state saved to 'run.ckpt'; run again with the "
              "same --checkpoint to continue");
  }

  RunResult r = campaign(t.path(), {"run", "c", "-j", "4"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const json resumed = status_json(t.path(), "c");
  for (const json& run : resumed["runs"]) {
    EXPECT_EQ(run["status"], "complete");
    // Its stderr starts with the line of the stop; the rest is the hand run's.
    const fs::path dir = t / run["dir"].get<std::string>();
    const std::string stop =
        "cgpotts: stopped after signal SIGTERM; state saved to 'run.ckpt'; run again with the same --checkpoint to "
        "continue\n";
    EXPECT_EQ(read_file(dir / "stderr").substr(0, stop.size()), stop);
    write_file(dir / "stderr", "");
    expect_like_hand_run(dir);
  }
}

TEST(ParallelEngine, AFailedRunIsShownAndItsLeftoversSetAsideWhenItRunsAgain) {
  TempDir t;
  write_file(t / "plan.toml", "L = 16\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = [1, 2]\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  // A damaged checkpoint: the program refuses it.
  const fs::path run = t / "c/runs/L16_q2_Seed2";
  write_file(run / "run.ckpt", "CGPOTTS-CKPT and then nothing much");
  RunResult r = campaign(t.path(), {"run", "c"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("2 runs: 0 pending, 0 running, 0 stopped, 1 complete, 1 failed"), std::string::npos) << r.out;
  const json failed = status_json(t.path(), "c")["runs"][1];
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["exit_status"], 2);
  const std::string why = read_file(run / "stderr");
  EXPECT_EQ(failed["reason"].get<std::string>() + "\n", why);
  EXPECT_NE(why.find("run.ckpt"), std::string::npos) << why;

  // Without the checkpoint it starts afresh: what the failed attempt left is
  // kept in attempt-1, and the run writes as in an empty directory.
  fs::rename(run / "run.ckpt", t / "damaged.ckpt");
  r = campaign(t.path(), {"run", "c"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(status_json(t.path(), "c")["counts"], counts(0, 0, 0, 2, 0));
  EXPECT_EQ(read_file(run / "attempt-1/stderr"), why);
  EXPECT_EQ(read_file(run / "attempt-1/exit_status"), "2\n");
  expect_like_hand_run(run);
}

TEST(ParallelEngine, TwoCampaignRunsAtOnceNeverStartARunTwice) {
  TempDir t;
  // Runs of a few tenths of a second.
  write_file(t / "plan.toml", "L = 32\nq = [2, 3]\nNtoss = 5\nNsamp = 200\nnw = 1\nNBlck = 100\nSeed = [1, 2]\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  // The second through a host list (parallel's --slf) naming this host.
  write_file(t / "hosts", ":\n");
  Background first(t.path(), {"run", "c", "-j", "4"}, "first");
  Background second(t.path(), {"run", "c", "-j", "4", "--hosts", "hosts"}, "second");
  EXPECT_EQ(first.wait(), 0) << first.out() << first.err();
  EXPECT_EQ(second.wait(), 0) << second.out() << second.err();
  EXPECT_EQ(status_json(t.path(), "c")["counts"], counts(0, 0, 0, 4, 0));
  // Each run once: its files are those of one hand run.
  for (const auto& e : fs::directory_iterator(t / "c/runs")) expect_like_hand_run(e.path());
}

}  // namespace
}  // namespace cgpotts::campaign
