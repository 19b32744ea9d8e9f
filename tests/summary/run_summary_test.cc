// The run summary: its fixed key layout, the jackknife over the unmerged
// blocks against a hand computation, null and a warning wherever an
// estimate is not valid, the checks, and the atomic write.
#include "summary/run_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <set>

#include "analysis/gamma_method.h"
#include "analysis/processes.h"
#include "common/temp_dir.h"
#include "run_fixture.h"

namespace cgpotts {
namespace {

using nlohmann::json;
using testing::ar1;
using testing::RunFixture;

std::set<std::string> keys_of(const json& o) {
  std::set<std::string> k;
  for (auto it = o.begin(); it != o.end(); ++it) k.insert(it.key());
  return k;
}

bool has(const json& warnings, const std::string& text) {
  for (const auto& w : warnings)
    if (w.get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

void fill_ar1(RunFixture& f, std::uint64_t seed) {
  std::mt19937_64 gen(seed);
  for (int c = 1; c <= kSeries; ++c) {
    const auto x = ar1(f.series.totsamp, 0.5, gen);
    auto col = f.column(c);
    for (std::size_t i = 0; i < col.size(); ++i) col[i] = 1.0 + 0.1 * x[i];
  }
}

// The names scripts parse: every key of the layout, in its place, and the
// 14 rows with the table's values in full precision.
TEST(RunSummary, KeysAndRowsAsScriptsReadThem) {
  RunFixture f(320, 25);
  fill_ar1(f, 1);
  // Block means that vary as independent blocks do.
  std::mt19937_64 gen(11);
  std::normal_distribution<double> spread(0.0, 0.01);
  for (std::int32_t b = 1; b <= 25; ++b)
    for (int i = 1; i <= 10; ++i) f.blocks.obs(i, b) += spread(gen);
  const json j = run_summary_json(f.record());
  for (const char* k :
       {"format", "version", "tau_convention", "parameters", "rows", "files", "series", "derived", "checks"})
    EXPECT_TRUE(j.contains(k)) << k;
  EXPECT_EQ(j["format"], "cgpotts-summary");
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["tau_convention"], "tau_int = 1/2 + sum_{t>=1} rho(t)");
  EXPECT_EQ(keys_of(j["parameters"]),
            (std::set<std::string>{"L", "q", "Ntoss", "Nsamp", "nw", "Seed", "NBlck", "V", "pb", "fpb"}));
  EXPECT_EQ(j["parameters"]["L"], 4);
  EXPECT_EQ(j["parameters"]["V"], 16);
  EXPECT_EQ(j["parameters"]["NBlck"], 25);
  EXPECT_EQ(j["parameters"]["pb"].get<double>(), f.par.pb);
  ASSERT_EQ(j["rows"].size(), 14u);
  // clang-format off
  const char* names[] = {"energy", "energy_sq", "m2", "m4", "bond_density", "bond_density_sq", "cluster_s2",
                         "cluster_s4", "energy_bonds", "energy_bonds_sq", "alt_fraction", "alt_fraction_sq",
                         "specific_heat_pairs", "specific_heat_bonds"};
  // clang-format on
  for (int r = 1; r <= 14; ++r) {
    const json& row = j["rows"][r - 1];
    EXPECT_EQ(keys_of(row),
              (std::set<std::string>{"row", "name", "mean", "error", "block_correlation", "error_degrees_of_freedom",
                                     "error_student_t_68", "blocks_per_tau", "error_to_quote", "error_to_quote_is"}));
    EXPECT_EQ(row["error_degrees_of_freedom"], 24);
    // Blocks of 320 samples, hundreds of tau: the block error is the one
    // to quote.
    EXPECT_EQ(row["error_to_quote"].get<double>(), f.analysed.dev[r]);
    EXPECT_EQ(row["error_to_quote_is"], "error");
    EXPECT_EQ(row["row"], r);
    EXPECT_EQ(row["name"], names[r - 1]);
    // Bit for bit the table's doubles, also after the text round trip.
    EXPECT_EQ(json::parse(row.dump())["mean"].get<double>(), f.analysed.ave[r]);
    EXPECT_EQ(row["error"].get<double>(), f.analysed.dev[r]);
    EXPECT_EQ(row["block_correlation"].get<double>(), f.analysed.cor[r]);
  }
  EXPECT_EQ(j["files"]["results"], "q2.00_Cluster.txt");
  ASSERT_EQ(j["files"]["autocorrelation"].size(), 4u);
  EXPECT_EQ(j["files"]["autocorrelation"][0], "nor_cor.datSW_1_q2.00_0004000007");
  EXPECT_EQ(j["files"]["autocorrelation"][3], "nor_cor.datSW_4_q2.00_0004000007");
  EXPECT_EQ(keys_of(j["series"]), (std::set<std::string>{"energy", "m2", "bond_density", "cluster_s2"}));
  for (const char* s : {"energy", "m2", "bond_density", "cluster_s2"})
    for (const char* k :
         {"mean", "variance", "tau_int", "tau_int_error", "window", "error_of_mean", "tau_int_binned",
          "tau_int_running_5000", "tau_exp", "tau_exp_error", "effective_samples", "sweeps_for_1pct_error", "warnings"})
      EXPECT_TRUE(j["series"][s].contains(k)) << s << " " << k;
  EXPECT_EQ(keys_of(j["derived"]),
            (std::set<std::string>{"binder_ratio", "susceptibility", "specific_heat_pairs", "specific_heat_bonds"}));
  for (const auto& d : j["derived"])
    EXPECT_EQ(keys_of(d), (std::set<std::string>{"value", "error", "error_degrees_of_freedom", "error_student_t_68",
                                                 "blocks_per_tau", "error_to_quote", "error_to_quote_is"}));
  EXPECT_FALSE(j.contains("tunnelling"));  // q = 2
  EXPECT_TRUE(j["checks"]["warnings"].is_array());
  EXPECT_EQ(keys_of(j["checks"]), (std::set<std::string>{"warnings", "warning_codes", "remarks"}));
  EXPECT_TRUE(j["checks"]["remarks"].empty()) << j["checks"].dump(1);
  EXPECT_TRUE(j["checks"]["warning_codes"].empty());
  // A well-behaved run: nothing to warn of, every estimate a number.
  EXPECT_TRUE(j["checks"]["warnings"].empty()) << j["checks"].dump(1);
  const json& e = j["series"]["energy"];
  for (const char* k : {"tau_int", "tau_int_error", "error_of_mean", "tau_int_binned", "tau_int_running_5000",
                        "effective_samples", "sweeps_for_1pct_error"})
    EXPECT_TRUE(e[k].is_number()) << k;
  EXPECT_DOUBLE_EQ(e["error_of_mean"].get<double>(),
                   std::sqrt(2.0 * e["tau_int"].get<double>() * e["variance"].get<double>() / 8000));
  EXPECT_DOUBLE_EQ(e["effective_samples"].get<double>(), 8000 / (2.0 * e["tau_int"].get<double>()));
}

// Three blocks of (m2, m4) = (1, 2), (2, 3), (3, 7), whatever the analysis
// left in its merged blocks. Binder ratio by hand: 3 f(all) - 2 mean f(-j)
// = 0.9759259, error 0.2121886 (see the jackknife's own test);
// susceptibility V <m2>: 16 * 2 = 32, error 16 sqrt(2 / (3 * 2)); the
// specific heat V (<E^2> - <E>^2) with E = 0.5 and E^2 = 0.5 in every
// block: 16 * 0.25 = 4, error 0 from the blocks although the energy series
// varies: no error, null and a warning.
TEST(RunSummary, JackknifeOverTheUnmergedBlocksByHand) {
  RunFixture f(2000, 3);
  fill_ar1(f, 2);
  const double m2[] = {1, 2, 3}, m4[] = {2, 3, 7};
  for (int j = 1; j <= 3; ++j) {
    f.blocks.obs(kM2, j) = m2[j - 1];
    f.blocks.obs(kM4, j) = m4[j - 1];
  }
  const json d = run_summary_json(f.record())["derived"];
  EXPECT_NEAR(d["binder_ratio"]["value"].get<double>(), 0.9759259, 1e-7);
  EXPECT_NEAR(d["binder_ratio"]["error"].get<double>(), 0.2121886, 1e-7);
  EXPECT_NEAR(d["susceptibility"]["value"].get<double>(), 32.0, 1e-12);
  EXPECT_NEAR(d["susceptibility"]["error"].get<double>(), 16.0 * std::sqrt(1.0 / 3.0), 1e-12);
  EXPECT_NEAR(d["specific_heat_pairs"]["value"].get<double>(), 4.0, 1e-12);
  EXPECT_TRUE(d["specific_heat_pairs"]["error"].is_null());
  EXPECT_TRUE(d["specific_heat_pairs"]["error_to_quote"].is_null());
  EXPECT_NEAR(d["specific_heat_bonds"]["value"].get<double>(), 4.0, 1e-12);
  EXPECT_TRUE(has(run_summary_json(f.record())["checks"]["warnings"],
                  "specific_heat_pairs, specific_heat_bonds: the error is zero to the rounding of its value"));
}

// Where an estimate is not valid the summary says null and why: a constant
// series (m2 at q = 1), a Binder ratio of 0/0, a run of fewer than 5001
// samples (the files' lags from N on are meaningless), no sweeps between
// samples, and merged blocks (their jackknife is too optimistic).
TEST(RunSummary, NullAndAWarningWhereNoEstimateIsValid) {
  RunFixture f(100, 3, 0);
  fill_ar1(f, 3);
  for (double& v : f.column(2)) v = 0.0;
  std::mt19937_64 gen(33);
  const auto slow = ar1(f.series.totsamp, testing::ar1_phi(19.5), gen);
  std::copy(slow.begin(), slow.end(), f.column(4).begin());
  for (int j = 1; j <= 3; ++j) f.blocks.obs(kM2, j) = f.blocks.obs(kM4, j) = 0.0;
  FinishedRun run = f.record();
  run.final_blocks = 2;
  f.analysed.prt = false;
  f.analysed.dev[5] = std::nan("");
  const json j = run_summary_json(run);
  const json& m2 = j["series"]["m2"];
  EXPECT_EQ(m2["mean"].get<double>(), 0.0);
  EXPECT_EQ(m2["variance"].get<double>(), 0.0);
  for (const char* k : {"tau_int", "tau_int_error", "window", "error_of_mean", "tau_int_binned", "tau_int_running_5000",
                        "tau_exp", "tau_exp_error", "effective_samples", "sweeps_for_1pct_error"})
    EXPECT_TRUE(m2[k].is_null()) << k;
  EXPECT_TRUE(has(m2["warnings"], "constant series"));
  const json& checks = j["checks"]["warnings"];
  EXPECT_TRUE(has(checks, "m2: constant series"));
  EXPECT_TRUE(j["derived"]["binder_ratio"]["value"].is_null());
  EXPECT_TRUE(j["derived"]["binder_ratio"]["error"].is_null());
  EXPECT_TRUE(has(checks, "binder_ratio: "));
  EXPECT_TRUE(j["series"]["energy"]["tau_int_running_5000"].is_null());
  EXPECT_TRUE(has(checks, "energy: fewer than 5001 samples"));
  EXPECT_TRUE(j["series"]["energy"]["tau_int"].is_number());
  EXPECT_TRUE(j["series"]["energy"]["sweeps_for_1pct_error"].is_null());
  EXPECT_TRUE(has(j["series"]["energy"]["warnings"], "no sweeps between two samples"));
  EXPECT_TRUE(has(checks, "no sweeps between two samples (nw = 0): every sample measures the same configuration"));
  // The table's merging is the results file's rule, a remark; three
  // blocks are too few to test their correlation, and their errors have
  // two degrees of freedom (Student's t 1.32 for 68 %).
  const json& remarks = j["checks"]["remarks"];
  EXPECT_TRUE(has(remarks, "merged from 3 to 2"));
  EXPECT_FALSE(has(checks, "merged from 3 to 2"));
  EXPECT_TRUE(has(remarks, "too few blocks (3, fewer than 10) to check the correlation"));
  EXPECT_TRUE(has(checks, "block errors have 1 degrees of freedom (2 blocks) and the jackknife errors 2 (3 blocks)"));
  EXPECT_TRUE(has(checks, "a 68 % interval is 1.837 errors wide")) << checks.dump(1);
  EXPECT_NEAR(j["rows"][0]["error_student_t_68"].get<double>(), 1.8373, 1e-4);
  EXPECT_NEAR(j["derived"]["susceptibility"]["error_student_t_68"].get<double>(), 1.3213, 1e-4);
  EXPECT_TRUE(j["rows"][4]["error"].is_null());
  EXPECT_TRUE(has(checks, "row 5 (bond_density)"));
  // N = 300 samples of a series with tau_int = 19.5: a run too short.
  EXPECT_TRUE(has(checks, "cluster_s2: N/tau_int = "));
  EXPECT_FALSE(has(checks, "energy: N/tau_int"));
  // One code per warning, in the same order: the code of each warning
  // whose text says what the code names.
  const json& codes = j["checks"]["warning_codes"];
  ASSERT_EQ(codes.size(), checks.size());
  struct Pair {
    const char *text, *code;
  };
  for (const Pair& p :
       {Pair{"m2: constant series", "constant-series"}, Pair{"binder_ratio: ", "not-finite"},
        Pair{"energy: fewer than 5001 samples", "few-samples"},
        Pair{"no sweeps between two samples (nw = 0): every", "no-sweeps-between-samples"},
        Pair{"degrees of freedom (2 blocks)", "few-degrees-of-freedom"}, Pair{"row 5 (bond_density)", "row-not-finite"},
        Pair{"cluster_s2: N/tau_int = ", "run-too-short"}}) {
    bool found = false;
    for (std::size_t i = 0; i < checks.size(); ++i)
      if (checks[i].get<std::string>().find(p.text) != std::string::npos) {
        EXPECT_EQ(codes[i], p.code) << p.text;
        found = true;
      }
    EXPECT_TRUE(found) << p.text;
  }
  for (const auto& c : codes) {
    const std::string code = c.get<std::string>();
    EXPECT_FALSE(code.empty());
    for (char ch : code) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '-') << code;
  }
}

// 10 % of the variance in a mode with tau_int = 50: the window misses it,
// and the summary says so among its checks and widens the error, which the
// windowed error alone would not reach.
TEST(RunSummary, ChecksFlagASlowModeAndADrift) {
  RunFixture f(10000, 10);
  fill_ar1(f, 4);
  std::mt19937_64 gen(5);
  const auto slow = testing::two_modes(f.series.totsamp, 0.1, testing::ar1_phi(50.0), testing::ar1_phi(1.5), gen);
  std::copy(slow.begin(), slow.end(), f.column(1).begin());
  auto drifting = f.column(3);
  for (std::size_t i = 0; i < 5000; ++i) drifting[i] += 0.1;
  const json j = run_summary_json(f.record());
  const json& e = j["series"]["energy"];
  EXPECT_TRUE(e["slow_mode"].get<bool>());
  EXPECT_TRUE(has(j["checks"]["warnings"], "energy: the binned estimate"));
  EXPECT_TRUE(has(j["checks"]["warnings"], "a slow mode the window misses"));
  const double exact = 0.1 * 50.0 + 0.9 * 1.5;
  EXPECT_GT(e["tau_int"].get<double>() + e["tau_int_error"].get<double>(), exact);
  EXPECT_TRUE(has(j["checks"]["warnings"], "bond_density: the first tenth"));
  EXPECT_FALSE(has(j["checks"]["warnings"], "m2:"));
}

// The file appears whole or not at all: a failure names it, leaves what
// was there and no temporary file.
TEST(RunSummary, WritesAtomicallyAndNamesTheFileOnFailure) {
  testing_support::TempDir dir;
  RunFixture f(2000, 4);
  fill_ar1(f, 6);
  const std::string path = (dir / "run.json").string();
  testing_support::write_file(path, "old");
  std::string err;
  ASSERT_TRUE(write_run_summary(f.record(), path, &err)) << err;
  const json back = json::parse(testing_support::read_file(path));
  EXPECT_EQ(back, json::parse(run_summary_json(f.record()).dump()));
  EXPECT_EQ(dir.files(), std::vector<std::string>{"run.json"});
  struct Case {
    std::string path;
    const char* reason;
  };
  std::filesystem::create_directory(dir / "a_directory");
  for (const Case& c : {Case{(dir / "missing" / "run.json").string(), "No such file or directory"},
                        Case{(dir / "a_directory").string(), "Is a directory"}}) {
    err.clear();
    EXPECT_FALSE(write_run_summary(f.record(), c.path, &err));
    EXPECT_NE(err.find("'" + c.path + "'"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a_directory"));
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a_directory", "run.json"}));
}

}  // namespace
}  // namespace cgpotts
