// campaign status: each state a run directory can be in, read from the
// directory alone, as a table and as JSON.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "campaign/campaign_binary.h"
#include "campaign/campaign_command.h"

namespace cgpotts::campaign {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kStopLine =
    "cgpotts: stopped after signal SIGTERM; state saved to 'run.ckpt'; run again with the same --checkpoint to "
    "continue";

// A campaign of eight runs "16 2 2 50 2 S 4" (416 sweeps each), S = 1..8.
struct Campaign {
  TempDir t;
  Campaign() {
    write_file(t / "plan.toml", "L = 16\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = {from = 1, to = 8}\n");
    RunResult r = campaign(t.path(), {"init", "plan.toml", "c"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  fs::path run(int seed) const { return t / ("c/runs/L16_q2_Seed" + std::to_string(seed)); }
  // A real checkpoint of the run after `sweeps` sweeps.
  void stop_after(int seed, int sweeps) const {
    RunResult r = e2e::run_cgpotts(run(seed), read_file(run(seed) / "params"),
                                   {"--checkpoint", "run.ckpt", "--stop-after-sweeps", std::to_string(sweeps)});
    EXPECT_EQ(r.status, 75) << r.err;
    write_file(run(seed) / "stdout", r.out);
    write_file(run(seed) / "stderr", r.err);
  }
};

TEST(Status, ShowsEveryStateOfARunDirectory) {
  Campaign c;
  // 1 pending. 2 complete.
  write_file(c.run(2) / "stdout", "the run's output\n");
  write_file(c.run(2) / "exit_status", "0\n");
  // 3 stopped a quarter of the way.
  c.stop_after(3, 104);
  write_file(c.run(3) / "exit_status", "75\n");
  // 4 could not write its results.
  write_file(c.run(4) / "stderr", "cgpotts: cannot open 'q2.00_Cluster.txt': Permission denied\n");
  write_file(c.run(4) / "exit_status", "3\n");
  // 5 stopped, but its checkpoint was cut short since.
  c.stop_after(5, 104);
  write_file(c.run(5) / "exit_status", "75\n");
  const std::string saved_size = std::to_string(fs::file_size(c.run(5) / "run.ckpt"));
  fs::resize_file(c.run(5) / "run.ckpt", 30000);
  // 6 killed before its end: output, no exit status.
  write_file(c.run(6) / "stdout", " L, q, Ntoss, Nsamp, nw, Seed, NBlck\n");
  // 7 running: some process holds its lock (here this one).
  const int lock = ::open((c.run(7) / "lock").c_str(), O_RDWR | O_CREAT, 0644);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(lock, F_OFD_SETLK, &fl), 0);
  // 8 has lost its parameter line.
  fs::remove(c.run(8) / "params");

  RunResult r = campaign(c.t.path(), {"status", "c", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);
  EXPECT_EQ(j["counts"], json::parse(R"({"pending": 1, "running": 1, "stopped": 1, "complete": 1, "failed": 4})"));
  ASSERT_EQ(j["runs"].size(), 8u);
  const struct {
    const char* status;
    json progress, exit_status, reason;
  } expected[8] = {
      {"pending", nullptr, nullptr, nullptr},
      {"complete", 100.0, 0, nullptr},
      {"stopped", 25.0, 75, kStopLine},
      {"failed", nullptr, 3, "cgpotts: cannot open 'q2.00_Cluster.txt': Permission denied"},
      {"failed", nullptr, 75, "checkpoint 'c/runs/L16_q2_Seed5/run.ckpt' is truncated (30000 of its " + saved_size +
                              " bytes)"},
      {"failed", nullptr, nullptr, "ended without an exit status (its process was killed)"},
      {"running", nullptr, nullptr, nullptr},
      {"failed", nullptr, nullptr, "the parameter line 'c/runs/L16_q2_Seed8/params' cannot be read"},
  };
  for (int i = 0; i < 8; ++i) {
    const json& run = j["runs"][i];
    const std::string name = "L16_q2_Seed" + std::to_string(i + 1);
    SCOPED_TRACE(name);
    EXPECT_EQ(run["name"], name);
    EXPECT_EQ(run["dir"], "c/runs/" + name);
    EXPECT_EQ(run["status"], expected[i].status);
    EXPECT_EQ(run["progress"], expected[i].progress);
    EXPECT_EQ(run["exit_status"], expected[i].exit_status);
    EXPECT_EQ(run["reason"], expected[i].reason);
    if (i < 7)
      EXPECT_EQ(run["parameters"], json::parse(R"({"L": 16, "q": 2.0, "Ntoss": 2, "Nsamp": 50, "nw": 2, "Seed": )" +
                                               std::to_string(i + 1) + R"(, "NBlck": 4})"));
    else
      EXPECT_EQ(run["parameters"], nullptr);
  }

  r = campaign(c.t.path(), {"status", "c"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = e2e::lines_of(r.out);
  ASSERT_EQ(lines.size(), 10u) << r.out;
  EXPECT_EQ(lines[0], "campaign 'c': 8 runs: 1 pending, 1 running, 1 stopped, 1 complete, 4 failed");
  EXPECT_EQ(lines[1], "run           status    progress  exit  reason");
  EXPECT_EQ(lines[2], "L16_q2_Seed1  pending");
  EXPECT_EQ(lines[3], "L16_q2_Seed2  complete    100.0%     0");
  EXPECT_EQ(lines[4], "L16_q2_Seed3  stopped      25.0%    75  after signal SIGTERM");
  EXPECT_EQ(lines[5], "L16_q2_Seed4  failed                 3  cgpotts: cannot open 'q2.00_Cluster.txt': Permission "
                      "denied");
  EXPECT_EQ(lines[8], "L16_q2_Seed7  running");
  ::close(lock);

  // The lock gone, run 7 is pending again.
  r = campaign(c.t.path(), {"status", "c", "--json"});
  EXPECT_EQ(json::parse(r.out)["runs"][6]["status"], "pending");
}

TEST(Status, DamagedFilesAreFailedRunsWithTheirReason) {
  const struct {
    std::string file, contents, reason;
  } cases[] = {
      {"params", "16 2 2 50 2 1\n", "'c/runs/L16_q2_Seed1/params' is refused: cannot read the parameter line"},
      {"params", "16 2 2 50 2 1 4\n16 2 2 50 2 1 4\n", "'c/runs/L16_q2_Seed1/params' is not one parameter line"},
      {"params", "1 2 2 50 2 1 4\n", "'c/runs/L16_q2_Seed1/params' is refused: L >= 2 ?"},
      {"exit_status", "seventy-five\n", "'c/runs/L16_q2_Seed1/exit_status' does not hold an exit status"},
      {"run.ckpt", "not a checkpoint", "checkpoint 'c/runs/L16_q2_Seed1/run.ckpt' is not a cgpotts checkpoint"},
      {"stderr", "cgpotts: \xff\xfe broken\n", "ended without an exit status"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file + ": " + k.contents);
    Campaign c;
    write_file(c.run(1) / k.file, k.contents);
    RunResult r = campaign(c.t.path(), {"status", "c", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json run;
    const json all = json::parse(r.out);
    for (const json& one : all["runs"])
      if (one["name"] == "L16_q2_Seed1") run = one;
    EXPECT_EQ(run["status"], "failed");
    EXPECT_EQ(run["reason"].get<std::string>().substr(0, k.reason.size()), k.reason);
  }
  // A checkpoint of another run's parameters, and one of another format version.
  Campaign c;
  c.stop_after(2, 50);
  c.stop_after(3, 50);
  std::string other_version = read_file(c.run(3) / "run.ckpt");
  other_version[12] = 3;
  write_file(c.run(3) / "run.ckpt", other_version);
  fs::copy_file(c.run(2) / "run.ckpt", c.run(1) / "run.ckpt");
  RunResult r = campaign(c.t.path(), {"status", "c", "--json"});
  const json j = json::parse(r.out);
  EXPECT_EQ(j["runs"][0]["reason"], "checkpoint 'c/runs/L16_q2_Seed1/run.ckpt' is of other parameters than the run's");
  EXPECT_EQ(j["runs"][1]["status"], "stopped");
  EXPECT_EQ(j["runs"][1]["progress"], 100.0 * 50 / 416);
  EXPECT_EQ(j["runs"][2]["reason"], "checkpoint 'c/runs/L16_q2_Seed3/run.ckpt' is written in checkpoint format "
                                    "version 3; this build reads version 2");

  r = campaign(c.t.path(), {"status", "nowhere"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cgpotts campaign status: 'nowhere' is not a campaign directory (no plan.toml and runs/; see "
                   "campaign init)\n");
}

// A DIR that is no campaign (collect: no folder) gets one exit status from
// every verb, that of any bad argument, and one line naming it.
TEST(Status, EveryVerbGivesOneExitStatusForADirThatIsNotACampaign) {
  TempDir t;
  write_file(t / "file", "x\n");
  std::filesystem::create_directory(t / "empty");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"status", "nowhere"}, "status: 'nowhere' is not a campaign directory"},
      {{"status", "file", "--json"}, "status: 'file' is not a campaign directory"},
      {{"status", "empty"}, "status: 'empty' is not a campaign directory"},
      {{"run", "nowhere"}, "run: 'nowhere' is not a campaign directory"},
      {{"run", "file", "--dry-run"}, "run: 'file' is not a campaign directory"},
      {{"run", "empty", "--engine", "slurm"}, "run: 'empty' is not a campaign directory"},
      {{"collect", "nowhere"}, "collect: 'nowhere' is not a folder"},
      {{"collect", "file"}, "collect: 'file' is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const RunResult r = campaign(t.path(), c.args);
    EXPECT_EQ(r.status, kExitNotACampaign);
    EXPECT_EQ(kExitNotACampaign, 2);
    EXPECT_EQ(r.err.rfind("cgpotts campaign " + c.err, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(t / "empty"));
}

}  // namespace
}  // namespace cgpotts::campaign
