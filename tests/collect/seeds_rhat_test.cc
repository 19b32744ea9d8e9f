// The seeds of a parameter set compared by R-hat in collect: from the runs'
// series files (a real campaign with series = true), where the value must be
// what an independent implementation (NumPy, on the files read by h5py)
// gives; from the summaries' moments when a run has no series file; and a
// set whose seeds disagree flagged in summary.csv and on standard output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "collect/run_folders.h"

namespace cgpotts::collect_test {
namespace {

// Rank-normalised split R-hat of every series of every (L) set of the
// campaign, as posterior's rhat() defines it, written out in NumPy.
const char* kRhatPy = R"(import h5py, json, glob, numpy as np, sys
from statistics import NormalDist
def basic(ch):
    n = ch.shape[1]
    w = ch.var(axis=1, ddof=1).mean(); b = ch.mean(axis=1).var(ddof=1)
    return float(np.sqrt(((n - 1) / n * w + b) / w))
def z(ch):
    flat = ch.ravel(); order = np.argsort(flat, kind='mergesort'); s = flat[order]; r = np.empty(len(flat)); i = 0
    while i < len(s):
        j = i
        while j < len(s) and s[j] == s[i]: j += 1
        r[order[i:j]] = (i + 1 + j) / 2; i = j
    nd = NormalDist()
    return np.array([nd.inv_cdf((x - 0.375) / (len(flat) + 0.25)) for x in r]).reshape(ch.shape)
out = {}
for l in sys.argv[1:]:
    files = sorted(glob.glob('runs/L%s_q3_Seed*/series.h5' % l))
    for name in ('energy', 'm2', 'bond_density', 'cluster_s2'):
        chains = [h5py.File(f, 'r')['series/' + name][()] for f in files]
        n = min(len(c) for c in chains); h = n // 2
        halves = np.array([c[:h] for c in chains] + [c[n - h:n] for c in chains])
        out[l + ' ' + name] = max(basic(z(halves)), basic(z(np.abs(halves - np.median(halves)))))
print(json.dumps(out))
)";

TEST(SeedsByRhat, FromSeriesFilesAsNumPyComputesItAndFromSummariesWithout) {
  TempDir dir;
  write_file(dir / "plan.toml",
             "L = [4, 8]\nq = 3\nNtoss = 1\nNsamp = 100\nnw = 1\nNBlck = 10\nSeed = [1, 2, 3]\nseries = true\n");
  RunResult r = e2e::run_cgpotts(dir.path(), "", {"campaign", "init", "plan.toml", "camp"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = e2e::run_cgpotts(dir.path(), "", {"campaign", "run", "camp", "-j", "2"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const fs::path camp = dir / "camp";
  r = collect(camp, {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  write_file(camp / "rhat.py", kRhatPy);
  const char* py = std::getenv("CGPOTTS_PYTHON");
  const std::string cmd = "cd " + e2e::shell_quote(camp.string()) + " && " +
                          e2e::shell_quote(py ? py : "/usr/bin/python3") + " rhat.py 4 8 > rhat.json";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "NumPy and h5py could not read the series (python3-h5py installed?)";
  const auto want = nlohmann::json::parse(read_file(camp / "rhat.json"));
  Table t = read_table(camp / "summary.csv");
  ASSERT_EQ(t.rows.size(), 2u);
  for (const auto& row : t.rows)
    for (const char* s : {"energy", "m2", "bond_density", "cluster_s2"}) {
      const std::string n = s;
      EXPECT_EQ(row.at(n + "_rhat_from"), "series");
      EXPECT_NEAR(*number(row.at(n + "_rhat")), want[row.at("L") + " " + n].get<double>(), 1e-12) << row.at("L") << n;
      // The pooled effective sample size: the seeds' N / (2 tau_int) summed.
      double ess = 0;
      for (int seed : {1, 2, 3}) {
        const auto j = nlohmann::json::parse(
            read_file(camp / "runs" / ("L" + row.at("L") + "_q3_Seed" + std::to_string(seed)) / "summary.json"));
        ess += j["series"][n]["effective_samples"].get<double>();
      }
      EXPECT_NEAR(*number(row.at(n + "_ess_pooled")), ess, 1e-9 * ess);
    }

  // Without one run's series file the set is compared from the summaries:
  // the classic ratio of the seeds' means and variances of one sample.
  fs::remove(camp / "runs" / "L8_q3_Seed2" / "series.h5");
  r = collect(camp, {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("  note: runs/L8_q3_Seed2: its summary names series.h5, which is not there; the seeds of its "
                       "set compared from the summaries\n"),
            std::string::npos)
      << r.out;
  t = read_table(camp / "summary.csv");
  for (const auto& row : t.rows) {
    if (row.at("L") != "8") {
      EXPECT_EQ(row.at("energy_rhat_from"), "series");
      continue;
    }
    EXPECT_EQ(row.at("energy_rhat_from"), "summaries");
    std::vector<double> means;
    double w = 0, n = 0;
    for (int seed : {1, 2, 3}) {
      const auto j =
          nlohmann::json::parse(read_file(camp / "runs" / ("L8_q3_Seed" + std::to_string(seed)) / "summary.json"));
      means.push_back(j["series"]["energy"]["mean"].get<double>());
      w += j["series"]["energy"]["variance"].get<double>() / 3;
      n += j["series"]["energy"]["samples"].get<double>() / 3;
    }
    const double m = (means[0] + means[1] + means[2]) / 3;
    double b = 0;
    for (double x : means) b += (x - m) * (x - m) / 2;
    EXPECT_NEAR(*number(row.at("energy_rhat")), std::sqrt(((n - 1) / n * w + b) / w), 1e-12);
  }
  // A damaged series file is named, and its set compared from the summaries.
  write_file(camp / "runs" / "L4_q3_Seed1" / "series.h5", "not HDF5\n");
  r = collect(camp, {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("runs/L4_q3_Seed1: './runs/L4_q3_Seed1/series.h5': cannot be opened as an HDF5 file"),
            std::string::npos)
      << r.out;
  t = read_table(camp / "summary.csv");
  for (const auto& row : t.rows) EXPECT_EQ(row.at("m2_rhat_from"), "summaries") << row.at("L");
}

// Seeds whose means lie far apart for their spread: flagged in summary.csv,
// the report and on standard output.
TEST(SeedsByRhat, SeedsThatDisagreeAreFlagged) {
  TempDir dir;
  for (int l : {8, 16})
    for (int seed : {1, 2}) {
      const fs::path run = dir / "runs" / campaign_name(l, 2, seed);
      write_synthetic(run, synthetic(l, 2, seed));
      auto j = nlohmann::json::parse(read_file(run / "summary.json"));
      for (const char* s : {"energy", "m2", "bond_density", "cluster_s2"}) {
        j["series"][s]["samples"] = 10000;
        j["series"][s]["variance"] = 0.01;
        // At L = 16 the second seed's energy lies 20 standard deviations of one sample away.
        j["series"][s]["mean"] = 0.5 + (l == 16 && seed == 2 && std::string(s) == "energy" ? 2.0 : 0.0);
      }
      write_file(run / "summary.json", j.dump(2) + "\n");
    }
  const RunResult r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Table t = read_table(dir / "summary.csv");
  ASSERT_EQ(t.rows.size(), 2u);
  for (const auto& row : t.rows) {
    EXPECT_EQ(row.at("energy_rhat_from"), "summaries");
    if (row.at("L") == "16") {
      // W = 0.01, B/n = 2, n = 10^4: sqrt(0.9999 + 200) = 14.177.
      EXPECT_NEAR(*number(row.at("energy_rhat")), std::sqrt(0.9999 + 200), 1e-9);
      EXPECT_EQ(row.at("rhat_flagged"), "energy");
    } else {
      EXPECT_NEAR(*number(row.at("energy_rhat")), std::sqrt(0.9999), 1e-12);  // identical means: below 1
      EXPECT_EQ(row.at("rhat_flagged"), "");
    }
  }
  EXPECT_NE(r.out.find("  R-hat above 1.01: L = 16, q = 2: energy 14.18 over 2 seeds (from the summaries)\n"),
            std::string::npos)
      << r.out;
  const std::string html = read_file(dir / "report.html");
  EXPECT_NE(html.find("<h2>Seeds compared by R-hat</h2>"), std::string::npos);
  EXPECT_NE(html.find("<td class=flag>14.18</td>"), std::string::npos);
}

}  // namespace
}  // namespace cgpotts::collect_test
