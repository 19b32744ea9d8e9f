// Combining seeds: the weighted mean and its error, chi^2/dof, its p-value
// and the flag, against values worked out by hand; the flag's rate on seeds
// that do agree; and a seed made inconsistent by hand in a collected tree.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "collect/run_folders.h"
#include "collect/seeds.h"

namespace cgpotts::collect_test {
namespace {

using collect::combine;
using collect::Combined;
using collect::SeedValue;

std::vector<SeedValue> values(const std::vector<std::pair<double, double>>& xs) {
  std::vector<SeedValue> out;
  int seed = 1;
  for (const auto& [v, e] : xs) out.push_back({{v, e}, seed++});
  return out;
}

TEST(CombineSeeds, KnownAnswers) {
  struct Case {
    std::string what;
    std::vector<std::pair<double, double>> xs;
    std::optional<double> mean, error, chi2_dof, p, spread;
    bool flagged;
    std::int32_t worst_seed;
  };
  const std::vector<Case> cases = {
      // z = -1, 1, 0: chi^2 = 2 on 2 dof, p = exp(-1).
      // clang-format off
      {"equal errors", {{1.0, 0.1}, {1.2, 0.1}, {1.1, 0.1}}, 1.1, 0.1 / std::sqrt(3.0), 1.0, std::exp(-1.0), 1.0,
       false, 1},
      // clang-format on
      // Weights 1 and 4: mean 9/5, error 1/sqrt 5, chi^2 = 0.64 + 0.16 on 1 dof, p = erfc(sqrt(0.4)).
      // clang-format off
      {"unequal errors", {{1.0, 1.0}, {2.0, 0.5}}, 1.8, 1 / std::sqrt(5.0), 0.8, std::erfc(std::sqrt(0.4)),
       std::sqrt(0.72), false, 1},
      // clang-format on
      {"one seed", {{3.0, 0.5}}, 3.0, 0.5, std::nullopt, std::nullopt, std::nullopt, false, 0},
      // Three at 1, one at 1.1, all 0.01: mean 1.025, z = -2.5 (three times)
      // and 7.5: chi^2 = 75 on 3 dof, p = Q(75, 3), spread of z 5.
      // clang-format off
      {"one seed off", {{1.0, 0.01}, {1.0, 0.01}, {1.1, 0.01}, {1.0, 0.01}}, 1.025, 0.005, 25.0,
       std::erfc(std::sqrt(37.5)) + std::sqrt(2 * 75 / M_PI) * std::exp(-37.5), 5.0, true, 3},
      // clang-format on
      // A quantity the same in every run (row 11 is 0 with error 0).
      {"zero errors, equal", {{0.0, 0.0}, {0.0, 0.0}}, 0.0, 0.0, std::nullopt, std::nullopt, std::nullopt, false, 0},
      // clang-format off
      {"zero error, unequal", {{0.0, 0.0}, {1.0, 0.1}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, false, 0},
      // clang-format on
      // Exact values that disagree have no mean: neither one is right.
      // clang-format off
      {"zero errors, unequal", {{0.0, 0.0}, {1.0, 0.0}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, false, 0},
      {"zero errors, one unequal", {{2.0, 0.0}, {2.0, 0.0}, {2.5, 0.0}}, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, false, 0},
      // clang-format on
  };
  // Values whose weights or sums are beyond a double: the combination is
  // no number, and flagged as such.
  for (const auto& xs : std::vector<std::vector<std::pair<double, double>>>{
           {{1.7e308, 0.1}, {1.7e308, 0.1}}, {{1.0, 1e-320}, {1.0, 1e-320}}, {{1.0, 1e-320}}}) {
    const Combined r = combine(values(xs));
    EXPECT_TRUE(r.flagged) << xs[0].first << " " << xs[0].second;
  }
  auto near = [](const std::optional<double>& got, const std::optional<double>& want, const std::string& what) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
      EXPECT_NEAR(*got, *want, 1e-12 * std::max(1.0, std::fabs(*want))) << what;
    }
  };
  for (const Case& c : cases) {
    const Combined r = combine(values(c.xs));
    EXPECT_EQ(r.seeds, static_cast<int>(c.xs.size())) << c.what;
    near(r.mean, c.mean, c.what + ": mean");
    near(r.error, c.error, c.what + ": error");
    near(r.chi2_dof, c.chi2_dof, c.what + ": chi2/dof");
    near(r.p_value, c.p, c.what + ": p");
    near(r.z_spread, c.spread, c.what + ": spread of z");
    EXPECT_EQ(r.flagged, c.flagged) << c.what;
    if (c.chi2_dof) {
      EXPECT_EQ(r.worst_seed, c.worst_seed) << c.what;
    }
  }
}

// Seeds drawn from one normal law with their true errors: the weighted mean
// lies within its error of the truth as often as a normal variable does, and
// the flag goes up in 1% of the sets, within the binomial error of the count.
TEST(CombineSeeds, ConsistentSeedsAreFlaggedOnePercentOfTheTime) {
  std::mt19937_64 gen(20261224);
  std::normal_distribution<double> normal;
  constexpr int kSets = 20000, kSeeds = 4;
  int flagged = 0;
  double pull_sum = 0, pull_sq = 0;
  for (int s = 0; s < kSets; ++s) {
    std::vector<std::pair<double, double>> xs;
    for (int k = 0; k < kSeeds; ++k) {
      const double err = 0.01 * (k + 1);
      xs.push_back({5.0 + err * normal(gen), err});
    }
    const Combined c = combine(values(xs));
    flagged += c.flagged;
    const double pull = (*c.mean - 5.0) / *c.error;
    pull_sum += pull;
    pull_sq += pull * pull;
  }
  const double rate = static_cast<double>(flagged) / kSets;
  EXPECT_NEAR(rate, 0.01, 4 * std::sqrt(0.01 * 0.99 / kSets));
  const double mean = pull_sum / kSets, var = pull_sq / kSets - mean * mean;
  EXPECT_NEAR(mean, 0.0, 4 / std::sqrt(kSets));
  EXPECT_NEAR(var, 1.0, 4 * std::sqrt(2.0 / kSets));
}

// Four seeds of two sizes; seed 3 of L = 16 has its energy moved by hand by
// 30 of its errors. Only that quantity of that size is flagged.
TEST(CombineSeeds, ASeedMadeInconsistentByHandIsFlagged) {
  TempDir dir;
  for (int l : {8, 16})
    for (int seed = 1; seed <= 4; ++seed) {
      Synthetic s = synthetic(l, 2, seed);
      if (l == 16 && seed == 3) s.ave[kEnergy] += 30 * s.dev[kEnergy];
      write_synthetic(dir / "runs" / campaign_name(l, 2, seed), s);
    }
  const RunResult r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("seeds disagree: L=16 q=2 energy: chi2/dof "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(Seed 3)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("seeds disagree: L=8"), std::string::npos) << r.out;
  const Table t = read_table(dir / "summary.csv");
  ASSERT_EQ(t.rows.size(), 2u);
  for (const auto& row : t.rows) {
    const bool bad = row.at("L") == "16";
    EXPECT_EQ(row.at("seeds"), "4");
    EXPECT_EQ(row.at("energy_flag"), bad ? "1" : "0") << row.at("L");
    EXPECT_EQ(row.at("flagged"), bad ? "energy" : "") << row.at("L");
    EXPECT_EQ(row.at("m2_flag"), "0");
    // Three seeds 1 apart in the 4th digit and one 30 errors away: chi^2/dof
    // from the values written, worked out here.
    const std::vector<double> xs = {1.001, 1.002, 1.003 + (bad ? 0.3 : 0.0), 1.004};
    double mean = 0;
    for (double x : xs) mean += x / 4;
    double chi2 = 0;
    for (double x : xs) chi2 += (x - mean) * (x - mean) / 1e-4;
    EXPECT_NEAR(*number(row.at("energy")), mean, 1e-9);
    EXPECT_NEAR(*number(row.at("energy_err")), 0.005, 1e-12);
    EXPECT_NEAR(*number(row.at("energy_chi2_dof")), chi2 / 3, 1e-6);
  }
  // Flagged in the report too.
  EXPECT_NE(read_file(dir / "report.html").find("class=flag"), std::string::npos);
}

}  // namespace
}  // namespace cgpotts::collect_test

namespace cgpotts::collect_test {
namespace {

// Seed and -Seed start the generator alike: the second is one stream
// counted twice, a duplicate wherever it is found.
TEST(CombineSeeds, ASeedAndItsNegativeAreOneStreamCountedOnce) {
  struct Case {
    std::string what;
    std::string first, second;  // folders of Seed 3 and Seed -3
    bool campaign_files;
  };
  const Case cases[] = {
      {"one campaign", "runs/L8_q2_Seed3", "runs/L8_q2_Seed-3", true},
      {"folders made by hand", "hand/a", "hand/b", false},
      {"two campaigns", "c1/runs/L8_q2_Seed3", "c2/runs/L8_q2_Seed-3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (int seed : {1, 3, -3}) {
      Synthetic s = synthetic(8, 2, seed);
      // The same stream gives the same numbers.
      if (seed == -3) s = synthetic(8, 2, 3), s.line = synthetic(8, 2, -3).line;
      s.campaign_files = c.campaign_files;
      s.summary = c.campaign_files;
      const std::string folder = seed == 1   ? (c.campaign_files ? "runs/L8_q2_Seed1" : "hand/c")
                                 : seed == 3 ? c.first
                                             : c.second;
      write_synthetic(dir / folder, s);
    }
    const RunResult r = collect(dir.path(), {"."});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The folder first in name order counts.
    const bool plus_first = c.first < c.second;
    EXPECT_NE(r.out.find("duplicate  " + (plus_first ? c.second : c.first) + ": same parameters and random stream as " +
                         (plus_first ? c.first : c.second) + (plus_first ? " (Seed 3 and -3" : " (Seed -3 and 3") +
                         " start the generator alike); counted once"),
              std::string::npos)
        << r.out;
    const Table t = read_table(dir / "summary.csv");
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].at("seeds"), "2");
    int duplicates = 0;
    for (const auto& row : read_table(dir / "results.csv").rows) duplicates += row.at("status") == "duplicate";
    EXPECT_EQ(duplicates, 1);
  }
}

// Runs of one L, q and Seed that differ only in nw, or only in Ntoss, are
// runs of their own: each is a parameter set of one seed, none a duplicate
// of another.
TEST(ParameterSets, RunsDifferingOnlyInNwOrNtossAreApart) {
  TempDir dir;
  const struct {
    const char* folder;
    const char* line;
  } runs[] = {
      {"runs/L8_q2_Seed1", "8 2 1 1000 1 1 10"},
      {"runs/L8_q2_Seed1_nw2", "8 2 1 1000 2 1 10"},
      {"runs/L8_q2_Seed1_Ntoss3", "8 2 3 1000 1 1 10"},
  };
  for (const auto& run : runs) {
    Synthetic s = synthetic(8, 2, 1);
    s.line = run.line;
    write_synthetic(dir / run.folder, s);
  }
  const RunResult r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("duplicate"), std::string::npos) << r.out;
  for (const auto& row : read_table(dir / "results.csv").rows) EXPECT_EQ(row.at("status"), "complete") << row.at("run");
  const Table t = read_table(dir / "summary.csv");
  ASSERT_EQ(t.rows.size(), 3u);
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& row : t.rows) {
    EXPECT_EQ(row.at("seeds"), "1");
    seen.insert({row.at("Ntoss"), row.at("nw")});
  }
  EXPECT_EQ(seen, (std::set<std::pair<std::string, std::string>>{{"1", "1"}, {"1", "2"}, {"3", "1"}}));
}

}  // namespace
}  // namespace cgpotts::collect_test
