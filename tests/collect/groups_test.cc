// Collect on a real campaign of two q and two strides nw, two seeds, runs
// short enough to carry warnings: one fit per (q, nw) group and quantity,
// each naming its group, the first-order form and its caveat at q = 3; the
// runs' warnings in results.csv, summary.csv, the report and on standard
// output; plots whose data get at least half the image; the outputs written
// elsewhere with --out while the campaign stays untouched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "collect/plot_area.h"
#include "collect/run_folders.h"
#include "common/unprivileged.h"

namespace cgpotts::collect_test {
namespace {

class GroupedCampaign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    write_file(*dir_ / "plan.toml",
               "L = [4, 8]\nq = [2, 3]\nNtoss = 1\nNsamp = 100\nnw = [1, 2]\nNBlck = 10\nSeed = [1, 2]\n");
    RunResult r = e2e::run_cgpotts(dir_->path(), "", {"campaign", "init", "plan.toml", "camp"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = e2e::run_cgpotts(dir_->path(), "", {"campaign", "run", "camp", "-j", "2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    *collected_ = collect(camp(), {"."});
  }
  static fs::path camp() { return dir_->path() / "camp"; }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
  static RunResult* collected_;
};
TempDir* GroupedCampaign::dir_ = nullptr;
RunResult* GroupedCampaign::collected_ = new RunResult();

// The seed-weighted mean of a series' tau_int over the runs of (L, q, nw), from their summaries.
std::pair<double, double> tau_of(const fs::path& camp, int l, int q, int nw, const std::string& series) {
  double sw = 0, swx = 0;
  for (int seed : {1, 2}) {
    const auto j = nlohmann::json::parse(
        read_file(camp / "runs" / (campaign_name(l, q, seed) + "_nw" + std::to_string(nw)) / "summary.json"));
    const double t = j["series"][series]["tau_int"].get<double>(),
                 e = j["series"][series]["tau_int_error"].get<double>();
    sw += 1 / (e * e);
    swx += t / (e * e);
  }
  return {swx / sw, 1 / std::sqrt(sw)};
}

TEST_F(GroupedCampaign, OneFitPerGroupAndQuantityNamingItsGroup) {
  ASSERT_EQ(collected_->status, 0) << collected_->out << collected_->err;
  const Table fits = read_table(camp() / "fits.csv");
  std::map<std::tuple<std::string, std::string, std::string>, int> count;  // (q, nw, quantity) -> fits
  int effective = 0;
  for (const auto& f : fits.rows) {
    ASSERT_EQ(f.at("#fields"), std::to_string(fits.header.size()));
    const std::string q = f.at("q"), nw = f.at("nw");
    EXPECT_EQ(f.at("group"), "q = " + q + ", nw = " + nw);
    if (f.at("parameter") == "z_eff") {
      ++effective;
      continue;
    }
    ++count[{q, nw, f.at("quantity")}];
    const std::string series = f.at("quantity").substr(0, f.at("quantity").find("_tau_int"));
    if (q == "3") {
      // The first-order form, through two sizes exactly: ln tau against V.
      EXPECT_EQ(f.at("model"), "ln tau_int = c + s V") << f.at("quantity");
      EXPECT_NE(f.at("caveat").find("first-order point"), std::string::npos);
      EXPECT_NE(f.at("caveat").find("do not apply"), std::string::npos);
      const auto [t4, e4] = tau_of(camp(), 4, 3, std::stoi(nw), series);
      const auto [t8, e8] = tau_of(camp(), 8, 3, std::stoi(nw), series);
      EXPECT_NEAR(*number(f.at("value")), std::log(t8 / t4) / (64 - 16), 1e-12) << f.at("quantity");
    } else if (f.at("quantity") != "binder_ratio") {
      EXPECT_EQ(f.at("model"), "tau_int = A V^z");
      EXPECT_EQ(f.at("caveat"), "");
      const auto [t4, e4] = tau_of(camp(), 4, 2, std::stoi(nw), series);
      const auto [t8, e8] = tau_of(camp(), 8, 2, std::stoi(nw), series);
      EXPECT_NEAR(*number(f.at("value")), std::log(t8 / t4) / std::log(4.0), 1e-12) << f.at("quantity");
    }
  }
  // q = 2: the Binder ratio and the four times in each stride; q = 3: the
  // four times, and no power law.
  EXPECT_EQ(count.size(), 2u * 5 + 2u * 4);
  for (const auto& [key, n] : count) EXPECT_EQ(n, 1) << std::get<0>(key) << " " << std::get<1>(key);
  for (const char* nw : {"1", "2"}) {
    EXPECT_EQ(count.count({"2", nw, "binder_ratio"}), 1u);
    EXPECT_EQ(count.count({"3", nw, "binder_ratio"}), 0u);
  }
  // One effective exponent per group and series between the two sizes.
  EXPECT_EQ(effective, 4 * 4);
  EXPECT_NE(collected_->out.find("q = 3, nw = 2 energy_tau_int         s "), std::string::npos) << collected_->out;
  const std::string html = read_file(camp() / "report.html");
  EXPECT_NE(html.find("q &gt; 2 is a first-order point."), std::string::npos);
  EXPECT_NE(html.find("<td class=g>q = 3, nw = 1</td><td class=l>energy_tau_int</td><td class=l>ln tau_int = c + s V"),
            std::string::npos);
}

TEST_F(GroupedCampaign, WarningsOfTheRunsAreCarriedThrough) {
  ASSERT_EQ(collected_->status, 0) << collected_->out << collected_->err;
  const Table results = read_table(camp() / "results.csv");
  const std::string html = read_file(camp() / "report.html");
  ASSERT_EQ(results.rows.size(), 16u);
  std::map<std::string, int> warned_per_set;  // "L q nw" -> runs with warnings
  int warned = 0;
  for (const auto& row : results.rows) {
    const auto j = nlohmann::json::parse(read_file(camp() / row.at("run") / "summary.json"));
    const auto& w = j["checks"]["warnings"];
    const std::string codes = row.at("warnings");
    EXPECT_EQ(codes.empty(), w.empty()) << row.at("run") << ": " << codes;
    if (w.empty()) continue;
    ++warned;
    ++warned_per_set[row.at("L") + " " + row.at("q") + " " + row.at("nw")];
    // Short codes, each once, no more than the warnings.
    std::set<std::string> seen;
    std::size_t n = 0;
    for (std::size_t at = 0; at <= codes.size();) {
      const std::size_t end = std::min(codes.find(';', at), codes.size());
      const std::string c = codes.substr(at, end - at);
      EXPECT_TRUE(!c.empty() && c.size() <= 40 && c.find(' ') == std::string::npos) << codes;
      EXPECT_TRUE(seen.insert(c).second) << codes;
      ++n;
      at = end + 1;
    }
    EXPECT_LE(n, w.size());
    // The report lists the run with its warnings' texts.
    EXPECT_NE(html.find("<tr><td class=l>" + row.at("run") + "</td>"), std::string::npos) << row.at("run");
    EXPECT_NE(html.find(w[0].get<std::string>().substr(0, 20)), std::string::npos);
  }
  // These runs of 1000 samples are short: most of them say so.
  EXPECT_GE(warned, 8);
  EXPECT_NE(html.find("<h2>Runs with warnings</h2>"), std::string::npos);

  const Table summary = read_table(camp() / "summary.csv");
  int lines = 0;
  for (const auto& row : summary.rows) {
    const int n = warned_per_set[row.at("L") + " " + row.at("q") + " " + row.at("nw")];
    EXPECT_EQ(row.at("runs_with_warnings"), std::to_string(n));
    EXPECT_EQ(row.at("warning_codes").empty(), n == 0);
    if (!n) continue;
    ++lines;
    const std::string line = "  warnings: L = " + row.at("L") + ", q = " + row.at("q") + ", nw = " + row.at("nw") +
                             ": " + std::to_string(n) + " of 2 runs (" + row.at("warning_codes") + ")\n";
    EXPECT_NE(collected_->out.find(line), std::string::npos) << line << collected_->out;
  }
  std::size_t printed = 0;
  for (std::size_t at = collected_->out.find("  warnings: "); at != std::string::npos;
       at = collected_->out.find("  warnings: ", at + 1))
    ++printed;
  EXPECT_EQ(printed, static_cast<std::size_t>(lines));
}

TEST_F(GroupedCampaign, EveryPlotGivesItsDataHalfTheImage) {
  ASSERT_EQ(collected_->status, 0) << collected_->out << collected_->err;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(camp() / "plots"))
    if (e.path().extension() == ".gp") names.insert(e.path().stem().string());
  for (const char* n : {"binder", "tau_energy", "z_eff", "tau_growth", "rho_energy", "m2_scaled", "zscore"})
    EXPECT_TRUE(names.count(n)) << n;
  for (const std::string& n : names) {
    const double share = plot_area_share(camp() / "plots", n);
    EXPECT_GE(share, 0.5) << n;
    // Every group in every legend of the plots by group.
    if (n == "binder" || (n.rfind("tau_", 0) == 0 && n != "tau_growth") || n == "m2_scaled") {
      const std::string gp = read_file(camp() / "plots" / (n + ".gp"));
      for (const char* g : {"q = 2, nw = 1", "q = 2, nw = 2"})
        EXPECT_NE(gp.find(g), std::string::npos) << n << " " << g;
    }
  }
  const std::string gp = read_file(camp() / "plots" / "tau_energy.gp");
  EXPECT_NE(gp.find("τ_{int} (samples of nw sweeps)"), std::string::npos);
}

// --out DIR2: a campaign that its reader cannot write is collected into a
// folder of the reader's; the campaign is left as it was.
TEST_F(GroupedCampaign, OutWritesElsewhereAndLeavesTheCampaignAsItWas) {
  ASSERT_EQ(collected_->status, 0);
  TempDir out_root;
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                         fs::perms::others_exec;
  fs::permissions(dir_->path(), open);
  fs::permissions(out_root.path(), fs::perms::all);
  std::map<std::string, std::string> before;
  for (const auto& e : fs::recursive_directory_iterator(camp()))
    if (e.is_regular_file()) before[e.path().string()] = read_file(e.path());
  const fs::path out = out_root / "collected";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!testing_support::without_root_privileges()) _exit(126);
    const std::string bin = e2e::binary(), d = camp().string(), o = out.string();
    const int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    execl(bin.c_str(), bin.c_str(), "campaign", "collect", d.c_str(), "--out", o.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  ASSERT_TRUE(WIFEXITED(raw));
  ASSERT_EQ(WEXITSTATUS(raw), 0);
  std::map<std::string, std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(camp()))
    if (e.is_regular_file()) after[e.path().string()] = read_file(e.path());
  EXPECT_EQ(after, before);
  for (const char* f : {"results.csv", "summary.csv", "fits.csv", "exact.csv", "report.html", "plots/binder.png"})
    EXPECT_TRUE(fs::is_regular_file(out / f)) << f;
  EXPECT_EQ(read_file(out / "results.csv"), read_file(camp() / "results.csv"));
  EXPECT_NE(read_file(out / "report.html").find("--out"), std::string::npos);
}

// --out to a place where no folder can be made: one line naming it, exit
// status 3, nothing written; --out with no name is a usage error.
TEST(CollectOut, AFolderThatCannotBeMadeIsReported) {
  TempDir dir;
  write_synthetic(dir / "runs" / campaign_name(8, 2, 1), synthetic(8, 2, 1));
  write_file(dir / "plain_file", "x\n");
  RunResult r = collect(dir.path(), {".", "--out", "plain_file/out"});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(r.err.rfind("cgpotts campaign collect: --out 'plain_file/out': cannot make the folder", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(dir / "results.csv"));
  r = collect(dir.path(), {".", "--out", ""});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("--out '': not a folder name"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace cgpotts::collect_test
