// Campaigns used as a hostile user would: files that are not what the run
// folder's contract says, engines killed or stopped by any signal, plans and
// options that try to reach the engines' replacement strings. Each case ends
// in a clear refusal or in runs like runs started by hand, never in a run
// counted complete that never ran.
#include <gtest/gtest.h>

#include "campaign/campaign_binary.h"

namespace cgpotts::campaign {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kTwoRuns = "L = 8\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = [1, 2]\n";

// A checkpoint or completion record of another run in a run folder: the
// run is not started, not counted complete, and says why.
TEST(HostileCampaign, AnotherRunsCheckpointIsRefusedAndRecorded) {
  TempDir t;
  write_file(t / "plan.toml", kTwoRuns);
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  // Seed 1 run by hand to its completion record, and stopped part-way.
  TempDir done, stopped;
  ASSERT_EQ(e2e::run_cgpotts(done.path(), "8 2 2 50 2 1 4\n", {"--checkpoint", "run.ckpt"}).status, 0);
  ASSERT_EQ(e2e::run_cgpotts(stopped.path(), "8 2 2 50 2 1 4\n",
                             {"--checkpoint", "run.ckpt", "--stop-after-sweeps", "20"})
                .status,
            75);
  for (const fs::path& from : {done / "run.ckpt", stopped / "run.ckpt"}) {
    SCOPED_TRACE(from.string());
    const fs::path run = t / "c/runs/L8_q2_Seed2";
    fs::remove_all(run);
    fs::create_directory(run);
    write_file(run / "params", "8 2 2 50 2 2 4\n");
    fs::copy_file(from, run / "run.ckpt");
    const std::string record = read_file(run / "run.ckpt");
    RunResult r = campaign(t.path(), {"run", "c", "-j", "2"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const json runs = status_json(t.path(), "c")["runs"];
    EXPECT_EQ(runs[0]["status"], "complete");
    EXPECT_EQ(runs[1]["status"], "failed");
    EXPECT_EQ(runs[1]["exit_status"], 2);
    const std::string why = "cgpotts campaign run-one: the checkpoint '" + (t / "c/runs/L8_q2_Seed2").string() +
                            "/run.ckpt' is of another run (8 2 2 50 2 1 4, not 8 2 2 50 2 2 4); not started: remove "
                            "it to start the run afresh";
    EXPECT_EQ(runs[1]["reason"], why);
    EXPECT_EQ(read_file(run / "stderr"), why + "\n");
    // Nothing of a run was written, and the record is as it was.
    EXPECT_FALSE(fs::exists(run / "summary.json"));
    EXPECT_FALSE(fs::exists(run / "stdout"));
    EXPECT_TRUE(read_file(run / "run.ckpt") == record);
  }
}

// The program run from another path for the scope of one test.
class ProgramAt {
 public:
  explicit ProgramAt(const fs::path& path) : path_(path), old_(e2e::binary()) {
    fs::create_directories(path.parent_path());
    fs::copy_file(old_, path);
    ::setenv("CGPOTTS_BIN", path.c_str(), 1);
  }
  ~ProgramAt() { ::setenv("CGPOTTS_BIN", old_.c_str(), 1); }

 private:
  fs::path path_;
  std::string old_;
};

// GNU parallel expands replacement strings ({}, {.}, {=perl=}) in every
// word of its command: a program path holding one is refused before
// anything starts, and no Perl of it runs.
TEST(HostileCampaign, AProgramPathWithBracesIsRefusedBeforeAnythingStarts) {
  for (const std::string dir : {"a{}b", "{=system(q(touch pwned))=}", "x{"}) {
    SCOPED_TRACE(dir);
    TempDir t;
    write_file(t / "plan.toml", kTwoRuns);
    ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
    const auto before = tree(t / "c");
    ProgramAt program(t / dir / "cgpotts");
    for (const bool dry : {true, false}) {
      std::vector<std::string> args = {"run", "c"};
      if (dry) args.push_back("--dry-run");
      RunResult r = campaign(t.path(), args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "cgpotts campaign run: the program's path '" + (t / dir / "cgpotts").string() +
                           "' holds a brace, which GNU parallel would read as a replacement string; run the program "
                           "from a path without braces\n");
      EXPECT_EQ(tree(t / "c"), before);
      EXPECT_FALSE(fs::exists(t / "pwned"));
      EXPECT_FALSE(fs::exists(t / "c/pwned"));
    }
  }
}

// A run GNU parallel could not start (here: the program gone from its path
// after the first run started) is failed with the reason, not pending for
// ever; once the program is back, the run goes like a hand run.
TEST(HostileCampaign, ARunThatNeverStartedIsFailedWithTheReason) {
  TempDir t;
  write_file(t / "plan.toml", "L = 32\nq = 2\nNtoss = 5\nNsamp = 1000\nnw = 1\nNBlck = 100\nSeed = [1, 2]\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  const fs::path copy = t / "bin/cgpotts";
  {
    ProgramAt program(copy);
    Background run(t.path(), {"run", "c", "-j", "1"}, "first");
    ASSERT_TRUE(eventually([&] { return read_file(t / "c/runs/L32_q2_Seed1/stdout").find("Throw away") !=
                                        std::string::npos; }))
        << run.err();
    fs::remove(copy);
    EXPECT_EQ(run.wait(), 1) << run.out() << run.err();
    EXPECT_NE(run.out().find("2 runs: 0 pending, 0 running, 0 stopped, 1 complete, 1 failed"), std::string::npos)
        << run.out();
  }
  const json failed = status_json(t.path(), "c")["runs"][1];
  EXPECT_EQ(failed["name"], "L32_q2_Seed2");
  EXPECT_EQ(failed["status"], "failed");
  EXPECT_EQ(failed["exit_status"], 127);
  EXPECT_EQ(failed["reason"], "not started: GNU parallel's job for it ended with exit status 127 before the run "
                              "began (see '" + (t / "c/joblog").string() + "')");
  RunResult r = campaign(t.path(), {"run", "c"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(t / "c/failed/L32_q2_Seed2"));
  expect_like_hand_run(t / "c/runs/L32_q2_Seed2");
}

}  // namespace
}  // namespace cgpotts::campaign
