// campaign status: each state a run directory can be in, read from the
// directory alone, as a table and as JSON.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "campaign/campaign_binary.h"
#include "common/json_key_order.h"
#include "campaign/campaign_command.h"

namespace cgpotts::campaign {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The JSON gives this line whole as the reason of a stopped run; the table cuts it down to "after
// signal SIGTERM".
const std::string kStopLine =
    "cgpotts: stopped after signal SIGTERM; state saved to 'run.ckpt'; run again with the same --checkpoint to "
    "continue";

// A campaign of eight runs "16 2 2 50 2 S 4" (416 sweeps each), S = 1..8.
struct Campaign {
  // Each Campaign has a directory of its own, so damage done in one case is not seen by the next.
  TempDir t;
  // The command runs inside the temporary directory with relative names, which is why the reasons
  // expected below begin with 'c/runs/'. A constructor cannot use ASSERT_EQ, since that returns a
  // value-less return from the enclosing function, so a failed init is only recorded here.
  Campaign() {
    write_file(t / "plan.toml", "L = 16\nq = 2\nNtoss = 2\nNsamp = 50\nnw = 2\nNBlck = 4\nSeed = {from = 1, to = 8}\n");
    RunResult r = campaign(t.path(), {"init", "plan.toml", "c"});
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // L and q have one value in the plan but are still part of the folder's name. The seed is also
  // the position: seed S is entry S - 1 of the JSON list.
  fs::path run(int seed) const { return t / ("c/runs/L16_q2_Seed" + std::to_string(seed)); }
  // A real checkpoint of the run after `sweeps` sweeps.
  void stop_after(int seed, int sweeps) const {
    // The program runs inside the run's own directory with the line from params, so the checkpoint
    // lands where status looks for it and records this run's parameters.
    RunResult r = e2e::run_cgpotts(run(seed), read_file(run(seed) / "params"),
                                   {"--checkpoint", "run.ckpt", "--stop-after-sweeps", std::to_string(sweeps)});
    EXPECT_EQ(r.status, 75) << r.err;
    // Output and errors are saved as files of the run directory, because status sees nothing else.
    // The exit status is left to the caller, so a stop can be tested with and without it.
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
  EXPECT_EQ(testing_support::first_unordered_object(r.out), "") << r.out;  // the program's one key order
  EXPECT_EQ(j["format"], "cgpotts-status");
  EXPECT_EQ(j["version"], 1);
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
      {"failed", nullptr, 75,
       "checkpoint 'c/runs/L16_q2_Seed5/run.ckpt' is truncated (30000 of its " + saved_size + " bytes)"},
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
    else EXPECT_EQ(run["parameters"], nullptr);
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
  EXPECT_EQ(lines[5],
            "L16_q2_Seed4  failed                 3  cgpotts: cannot open 'q2.00_Cluster.txt': Permission "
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
  write_file(c.run(2) / "exit_status", "75\n");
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
  EXPECT_EQ(j["runs"][2]["reason"],
            "checkpoint 'c/runs/L16_q2_Seed3/run.ckpt' is written in checkpoint format "
            "version 3; this build reads version 2");

  r = campaign(c.t.path(), {"status", "nowhere"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "cgpotts campaign status: 'nowhere' is not a campaign directory (no plan.toml and runs/; see "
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

// A run's progress file as the run writes it, at `percent` of the sweeps.
std::string progress_file(int seed, double percent, int l = 16) {
  // clang-format off
  json j = {{"format", "cgpotts-progress"}, {"version", 1},
            {"parameters", {{"L", l}, {"q", 2.0}, {"Ntoss", 2}, {"Nsamp", 50}, {"nw", 2}, {"Seed", seed}, {"NBlck", 4}}},
            {"phase", "production"}, {"block", 2}, {"sweeps_done", 0}, {"sweeps_total", 416}, {"percent", percent},
            {"sweeps_per_second", nullptr}, {"seconds_left", nullptr}};
  // clang-format on
  return j.dump() + "\n";
}

// A clean stop (the wrapper wrote exit status 75) against a run that ended
// after a save without one (killed, crashed): the second is failed and
// says so, with the share its checkpoint keeps. A running run's progress is
// its progress file's, when that is the run's own, not its last save's.
TEST(Status, ACrashIsToldFromACleanStopAndARunningRunShowsItsProgressFile) {
  Campaign c;
  for (int seed = 1; seed <= 7; ++seed) c.stop_after(seed, 104);  // checkpoints at 25 %
  write_file(c.run(1) / "exit_status", "75\n");                   // 1 stopped cleanly
  // 2 crashed: its checkpoint, no exit status, no lock held, and the last
  // line on stderr is not that of a stop (here: continued, then killed).
  write_file(c.run(2) / "stderr",
             kStopLine + "\ncgpotts: continuing the run saved in 'run.ckpt' at sweep 104 of 416\n");
  std::vector<int> locks;
  for (int seed = 3; seed <= 6; ++seed) {  // 3..6 running
    locks.push_back(::open((c.run(seed) / "lock").c_str(), O_RDWR | O_CREAT, 0644));
    struct flock fl {};
    fl.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(locks.back(), F_OFD_SETLK, &fl), 0);
  }
  write_file(c.run(3) / "progress.json", progress_file(3, 62.5));
  write_file(c.run(4) / "progress.json", progress_file(4, 62.5, 32));                  // of other parameters
  write_file(c.run(5) / "progress.json", "{\"format\": \"cgpotts-progress\", \"ver");  // not JSON
  // 7 stopped cleanly (its last line says so), but the wrapper that would
  // have written its exit status was killed.
  const RunResult r = campaign(c.t.path(), {"status", "c", "--json"});
  for (int fd : locks) ::close(fd);
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);
  const struct {
    const char* status;
    json progress, exit_status;
    std::string reason;
  } expected[7] = {
      {"stopped", 25.0, 75, kStopLine},
      {"failed", 25.0, nullptr,
       "crashed or killed after its last save at 25.0% (no exit status); campaign run continues it from there; last "
       "line of stderr: cgpotts: continuing the run saved in 'run.ckpt' at sweep 104 of 416"},
      {"running", 62.5, nullptr, ""},
      {"running", 25.0, nullptr, ""},
      {"running", 25.0, nullptr, ""},
      {"running", 25.0, nullptr, ""},
      {"stopped", 25.0, nullptr, kStopLine},
  };
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i + 1);
    const json& run = j["runs"][i];
    EXPECT_EQ(run["status"], expected[i].status);
    EXPECT_EQ(run["progress"], expected[i].progress);
    EXPECT_EQ(run["exit_status"], expected[i].exit_status);
    EXPECT_EQ(run["reason"], expected[i].reason.empty() ? json(nullptr) : json(expected[i].reason));
  }
}

// Real runs: a running run rewrites its progress file (status shows its
// progress before it has saved anything), and a run killed after a save is
// shown as crashed and then continued to the end by campaign run.
TEST(Status, RealRunsShowTheirProgressAndACrashAfterASave) {
  TempDir t;
  // Runs of a second or more (101000 sweeps at L = 32).
  write_file(t / "plan.toml", "L = 32\nq = 2\nNtoss = 10\nNsamp = 1000\nnw = 1\nNBlck = 100\nSeed = [1, 2]\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  const fs::path one = t / "c/runs/L32_q2_Seed1", two = t / "c/runs/L32_q2_Seed2";
  {
    Background run(t.path(), {"run-one", one.string()}, "first");
    // The progress shown is the one in the file the run rewrites (read
    // before and after status, unchanged between).
    json seen, file;
    ASSERT_TRUE(eventually([&] {
      if (!fs::exists(one / "progress.json")) return false;
      const std::string before = read_file(one / "progress.json");
      seen = status_json(t.path(), "c")["runs"][0];
      if (read_file(one / "progress.json") != before) return false;
      file = json::parse(before);
      return seen["status"] == "running" && seen["progress"] == file["percent"];
    })) << seen.dump()
        << file.dump();
    EXPECT_EQ(file["format"], "cgpotts-progress");
    EXPECT_EQ(file["version"], 1);
    EXPECT_EQ(file["parameters"]["L"], 32);
    EXPECT_EQ(file["sweeps_total"], 101000);
    EXPECT_GT(file["sweeps_done"].get<std::int64_t>(), 0);
    EXPECT_LT(file["percent"].get<double>(), 100.0);
    EXPECT_EQ(run.wait(), 0) << run.err();
  }
  EXPECT_EQ(status_json(t.path(), "c")["runs"][0]["status"], "complete");

  // Run 2 as run-one starts it, saving every 0.2 s, killed after a save.
  write_file(t / "in", read_file(two / "params"));
  const pid_t pid = e2e::start_cgpotts(two, t / "in", two / "stdout", two / "stderr",
                                       {"--threads", "1", "--checkpoint", "run.ckpt", "--checkpoint-every", "0.2",
                                        "--summary", "summary.json", "--progress-file", "progress.json"});
  ASSERT_TRUE(eventually([&] { return fs::exists(two / "run.ckpt"); }));
  ::kill(pid, SIGKILL);
  EXPECT_EQ(e2e::wait_for(pid), 128 + SIGKILL);
  const json crashed = status_json(t.path(), "c")["runs"][1];
  EXPECT_EQ(crashed["status"], "failed");
  EXPECT_TRUE(crashed["progress"].is_number());
  EXPECT_EQ(crashed["exit_status"], nullptr);
  EXPECT_EQ(crashed["reason"].get<std::string>().rfind("crashed or killed after its last save at ", 0), 0u)
      << crashed["reason"];
  const RunResult r = campaign(t.path(), {"run", "c", "-j", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(status_json(t.path(), "c")["counts"]["complete"], 2);
  EXPECT_NE(read_file(two / "stderr").find("cgpotts: continuing the run saved in 'run.ckpt' at sweep "),
            std::string::npos);
}

}  // namespace
}  // namespace cgpotts::campaign
