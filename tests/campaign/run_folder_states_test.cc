// Every state a run folder can be in, read by `campaign status --json` and
// by `campaign collect`: both read the folder through the one reading of
// run folders, so they agree on every run (collect's classes are status's
// with "corrupt" where it cannot take the run's values).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "campaign/campaign_binary.h"
#include "collect/run_folders.h"

namespace cgpotts::campaign {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The class collect gives a run of each status state.
std::string collect_class(const std::string& state) {
  if (state == "pending") return "missing";
  if (state == "running" || state == "stopped") return "incomplete";
  return state;  // complete, failed
}

struct Case {
  int seed;
  std::string state;                              // campaign status
  std::string klass;                              // campaign collect
  std::string reason;                             // a piece of status's reason ("" for none)
  std::function<void(const fs::path& run)> make;  // from a complete run
};

TEST(RunFolderStates, StatusAndCollectAgree) {
  TempDir t;
  write_file(t / "plan.toml", "L = 8\nq = 2\nNtoss = 1\nNsamp = 50\nnw = 1\nNBlck = 4\nSeed = {from = 1, to = 12}\n");
  ASSERT_EQ(campaign(t.path(), {"init", "plan.toml", "c"}).status, 0);
  RunResult r = campaign(t.path(), {"run", "c", "-j", "4"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  auto wipe = [](const fs::path& run) {
    for (const auto& e : fs::directory_iterator(run))
      if (e.path().filename() != "params") fs::remove_all(e.path());
  };
  int lock = -1;
  const std::string json_cut = R"({"format": "other-summary", "version": 99})";
  const std::vector<Case> cases = {
      {1, "complete", "complete", "", [](const fs::path&) {}},
      // Exit statuses written by other tools.
      {2, "complete", "complete", "", [](const fs::path& d) { write_file(d / "exit_status", " 0\n"); }},
      {3, "complete", "complete", "", [](const fs::path& d) { write_file(d / "exit_status", "0\r\n"); }},
      // A summary of another format: the run ended well, its values are not readable.
      {4, "complete", "corrupt", "",
       [](const fs::path& d) {
         json j = json::parse(read_file(d / "summary.json"));
         j["format"] = "other-summary";
         j["version"] = 99;
         write_file(d / "summary.json", j.dump(2));
       }},
      {5, "pending", "missing", "", wipe},
      {6, "stopped", "incomplete", "cgpotts: stopped",
       [&](const fs::path& d) {
         wipe(d);
         const RunResult s =
             e2e::run_cgpotts(d, read_file(d / "params"), {"--checkpoint", "run.ckpt", "--stop-after-sweeps", "5"});
         ASSERT_EQ(s.status, 75) << s.err;
         write_file(d / "stderr", s.err);
         write_file(d / "exit_status", "75\n");
       }},
      {7, "running", "incomplete", "",
       [&](const fs::path& d) {
         lock = ::open((d / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         struct flock fl {};
         fl.l_type = F_WRLCK;
         ASSERT_EQ(::fcntl(lock, F_OFD_SETLK, &fl), 0);
         fs::remove(d / "exit_status");
       }},
      // A second failed attempt: the first set aside in attempt-1, the second
      // refused by the program (a damaged checkpoint), through run-one.
      {8, "failed", "failed", "run.ckpt",
       [&](const fs::path& d) {
         wipe(d);
         fs::create_directory(d / "attempt-1");
         write_file(d / "attempt-1/stderr", "cgpotts: the first attempt's failure\n");
         write_file(d / "attempt-1/exit_status", "3\n");
         write_file(d / "run.ckpt", "CGPOTTS-CKPT and then nothing much");
         const RunResult o = campaign(t.path(), {"run-one", "c/runs/L8_q2_Seed8"});
         EXPECT_EQ(o.status, 2) << o.err;
       }},
      {9, "failed", "failed", "its process was killed",
       [](const fs::path& d) {
         fs::remove(d / "exit_status");
         fs::remove(d / "run.ckpt");
       }},
      {10, "failed", "corrupt", "does not hold an exit status",
       [](const fs::path& d) { write_file(d / "exit_status", "zero\n"); }},
      // The folder's name says q = 2, its parameter line q = 3.
      {11, "failed", "corrupt", "is not the run the folder's name says (q 2 in the name, 3)",
       [](const fs::path& d) { write_file(d / "params", "8 3 1 50 1 11 4\n"); }},
      // run-one given a copy of the folder outside runs/ refuses it and
      // writes nothing, there or here.
      {12, "pending", "missing", "",
       [&](const fs::path& d) {
         wipe(d);
         fs::create_directories(t / "elsewhere");
         fs::copy(d, t / "elsewhere/L8_q2_Seed12");
         fs::create_directories(t / "nocampaign/runs");
         fs::copy(d, t / "nocampaign/runs/L8_q2_Seed12");
         for (const char* path : {"elsewhere/L8_q2_Seed12", "nocampaign/runs/L8_q2_Seed12"}) {
           const RunResult o = campaign(t.path(), {"run-one", path});
           EXPECT_EQ(o.status, 2) << path;
           EXPECT_EQ(o.err, std::string("cgpotts campaign run-one: '") + path +
                                "' is not a run directory of a campaign (CAMPAIGN/runs/NAME)\n");
           EXPECT_EQ(tree(t / path), (std::map<std::string, std::string>{{"params", "8 2 1 50 1 12 4\n"}})) << path;
         }
       }},
  };
  for (const Case& c : cases) c.make(t / ("c/runs/L8_q2_Seed" + std::to_string(c.seed)));

  r = campaign(t.path(), {"status", "c", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json status = json::parse(r.out);
  r = campaign(t.path(), {"collect", "c"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;  // the corrupt runs
  const auto table = collect_test::read_table(t / "c/results.csv");
  std::map<std::string, std::string> collected;
  for (const auto& row : table.rows) collected[row.at("run")] = row.at("status");
  EXPECT_EQ(collected.size(), cases.size()) << r.out;  // attempt-1 is no run of its own

  std::map<std::string, json> by_name;
  for (const json& run : status["runs"]) by_name[run["name"].get<std::string>()] = run;
  for (const Case& c : cases) {
    const std::string name = "L8_q2_Seed" + std::to_string(c.seed);
    SCOPED_TRACE(name);
    const json& run = by_name[name];
    EXPECT_EQ(run["status"], c.state);
    EXPECT_EQ(collected["runs/" + name], c.klass) << r.out;
    // Agreement: collect's class is status's state, or corrupt where collect
    // cannot take the values of a complete run or the folder is damaged.
    if (c.klass != "corrupt") EXPECT_EQ(collect_class(c.state), c.klass);
    else EXPECT_TRUE(c.state == "complete" || c.state == "failed");
    if (!c.reason.empty()) {
      ASSERT_TRUE(run["reason"].is_string());
      EXPECT_NE(run["reason"].get<std::string>().find(c.reason), std::string::npos) << run["reason"];
    }
  }
  EXPECT_EQ(by_name["L8_q2_Seed8"]["exit_status"], 2);
  EXPECT_NE(r.out.find("summary.json: format \"other-summary\" version 99 is not one this program reads"),
            std::string::npos)
      << r.out;
  ::close(lock);

  // Started afresh, the run sets its second failed attempt aside as
  // attempt-2 beside the first, and runs to its end.
  const fs::path eight = t / "c/runs/L8_q2_Seed8";
  const std::string second = read_file(eight / "stderr");
  fs::remove(eight / "run.ckpt");
  r = campaign(t.path(), {"run-one", "c/runs/L8_q2_Seed8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(eight / "attempt-1/stderr"), "cgpotts: the first attempt's failure\n");
  EXPECT_EQ(read_file(eight / "attempt-1/exit_status"), "3\n");
  EXPECT_EQ(read_file(eight / "attempt-2/stderr"), second);
  EXPECT_EQ(read_file(eight / "attempt-2/exit_status"), "2\n");
  EXPECT_EQ(status_json(t.path(), "c")["runs"][7]["status"], "complete");
}

}  // namespace
}  // namespace cgpotts::campaign
