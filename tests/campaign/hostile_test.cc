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

}  // namespace
}  // namespace cgpotts::campaign
