// The codes of checks.warning_codes: one run per kind of warning, each
// raising it with the code the manual page lists for it, and the manual's
// list neither longer nor shorter than the codes the runs raise.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <string>

#include "analysis/processes.h"
#include "input/param_line.h"
#include "run_fixture.h"
#include "summary/run_summary.h"
#include "summary/tunnelling.h"

namespace cgpotts {
namespace {

using nlohmann::json;
using testing::RunFixture;

// The codes the manual page lists after "checks.warning_codes", up to "A
// code names a kind of warning".
std::set<std::string> documented_codes() {
  std::ifstream in(std::string(CGPOTTS_TESTS_DIR) + "/../man/cgpotts.1.in");
  EXPECT_TRUE(in) << "the manual page";
  std::set<std::string> codes;
  bool in_list = false;
  const std::regex code_line(R"(^\.B ([a-z]+(-[a-z]+)+)$)");
  for (std::string line; std::getline(in, line);) {
    if (line == ".B checks.warning_codes") in_list = true;
    else if (in_list && line.starts_with("A code names")) break;
    else if (std::smatch m; in_list && std::regex_match(line, m, code_line)) codes.insert(m[1]);
  }
  return codes;
}

// AR(1) series with tau_int 1.5 and block means that vary as independent
// ones do: a run without warnings, changed by each case.
void healthy(RunFixture& f) {
  std::mt19937_64 gen(21);
  for (int c = 1; c <= kSeries; ++c) {
    const auto x = testing::ar1(f.series.totsamp, 0.5, gen);
    auto col = f.column(c);
    for (std::size_t i = 0; i < col.size(); ++i) col[i] = 1.0 + 0.1 * x[i];
  }
  std::normal_distribution<double> spread(0.0, 0.01);
  for (std::int32_t b = 1; b <= f.par.nblck; ++b)
    for (int i = 1; i <= 10; ++i) f.blocks.obs(i, b) += spread(gen);
}

void slow_series(RunFixture& f, int c, double tau) {
  std::mt19937_64 gen(22);
  const auto x = testing::ar1(f.series.totsamp, testing::ar1_phi(tau), gen);
  std::copy(x.begin(), x.end(), f.column(c).begin());
}

struct Case {
  const char* code;
  const char* text;  // part of the warning, as the manual page words it
  std::int32_t nsamp, nblck, nw;
  std::function<void(RunFixture&)> set;
};

TEST(WarningCodes, EachKindOfWarningWithItsDocumentedCode) {
  const std::vector<Case> cases = {
      {"run-too-short", "cluster_s2: N/tau_int = ", 1000, 20, 1, [](RunFixture& f) { slow_series(f, 4, 300.0); }},
      {"run-too-short", "cluster_s2: the window W = 1 reaches N/4", 2, 2, 1,
       [](RunFixture& f) {
         std::ranges::copy(std::vector<double>{1, 2, 4, 3}, f.column(4).begin());
       }},
      {"run-too-short", "cluster_s2: the binning estimate at the largest bins", 15, 20, 1,
       [](RunFixture& f) { slow_series(f, 4, 19.5); }},
      {"slow-mode", "energy: the binned estimate", 5000, 20, 1,
       [](RunFixture& f) {
         std::mt19937_64 gen(5);
         const auto x = testing::two_modes(f.series.totsamp, 0.1, testing::ar1_phi(50.0), testing::ar1_phi(1.5), gen);
         std::copy(x.begin(), x.end(), f.column(1).begin());
       }},
      {"thermalisation-too-short", "bond_density: the first tenth of the samples", 1000, 20, 1,
       [](RunFixture& f) {
         for (std::size_t i = 0; i < 2000; ++i) f.column(3)[i] += 0.1;
       }},
      {"constant-series", "m2: constant series", 1000, 20, 1,
       [](RunFixture& f) {
         for (double& v : f.column(2)) v = 0.25;
       }},
      // Deviations whose squares underflow.
      {"zero-variance", "m2: the series' variance is zero to rounding", 1000, 20, 1,
       [](RunFixture& f) {
         auto col = f.column(2);
         for (std::size_t i = 0; i < col.size(); ++i) col[i] = i % 2 ? 1e-200 : 0.0;
       }},
      {"not-finite", "m2: the series holds a value that is not finite", 1000, 20, 1,
       [](RunFixture& f) { f.column(2)[7] = std::nan(""); }},
      {"not-finite", "binder_ratio: the derived quantity is not finite", 1000, 20, 1,
       [](RunFixture& f) {
         for (std::int32_t b = 1; b <= f.par.nblck; ++b) f.blocks.obs(kM2, b) = f.blocks.obs(kM4, b) = 0.0;
       }},
      {"few-samples", "energy: fewer than 5001 samples", 100, 20, 1, [](RunFixture&) {}},
      {"few-blocks", "binder_ratio: fewer than 2 blocks", 20000, 1, 1, [](RunFixture&) {}},
      // Alternating signs: rho(1) = -1.
      {"window-sum-not-positive", "bond_density: the summed autocovariance up to the window is not positive", 1000, 20,
       1,
       [](RunFixture& f) {
         auto col = f.column(3);
         for (std::size_t i = 0; i < col.size(); ++i) col[i] = i % 2 ? 1.0 : -1.0;
       }},
      {"row-not-finite", "row 5 (bond_density): a value of the table is not a number", 1000, 20, 1,
       [](RunFixture& f) { f.analysed.dev[5] = std::nan(""); }},
      {"no-sweeps-between-samples", "no sweeps between two samples (nw = 0): every sample", 1000, 20, 0,
       [](RunFixture&) {}},
      {"block-correlation", "successive block means correlate beyond chance (row 1 (energy)", 1000, 20, 1,
       [](RunFixture& f) {
         for (std::int32_t b = 1; b <= f.par.nblck; ++b) f.blocks.obs(kEnergy, b) = 0.5 + 0.01 * b;
       }},
      {"blocks-too-short", "the block errors of rows 1, 2: blocks of 300 samples", 300, 20, 1,
       [](RunFixture& f) { slow_series(f, 1, 19.5); }},
      {"few-degrees-of-freedom", "the rows' block errors have 9 degrees of freedom (10 blocks)", 2000, 10, 1,
       [](RunFixture&) {}},
      {"few-degrees-of-freedom", "cluster_s2: error_of_mean has ", 15, 20, 1,
       [](RunFixture& f) { slow_series(f, 4, 19.5); }},
      {"zero-error", "specific_heat_pairs: the error is zero to the rounding of its value", 1000, 20, 1,
       [](RunFixture& f) {
         for (std::int32_t b = 1; b <= f.par.nblck; ++b) f.blocks.obs(kEnergy, b) = f.blocks.obs(kEnergySq, b) = 0.5;
       }},
      // q = 4, L = 8: an energy that never leaves the disordered phase.
      {"few-tunnelling-events", "tunnelling: 0 events", 1000, 20, 1,
       [](RunFixture& f) {
         f.par.l = 8;
         f.par.q = 4.0;
         derive(f.par);
         std::string err;
         const auto p = phase_weights(f.par.v, 4, f.par.pb, &err);
         ASSERT_TRUE(p && p->two_peaks) << err;
         for (double& e : f.column(1)) e = p->disordered_peak_energy + 0.001 * (e - 1.0);
       }},
  };
  const std::set<std::string> documented = documented_codes();
  std::set<std::string> raised;
  for (const Case& c : cases) {
    RunFixture f(c.nsamp, c.nblck, c.nw);
    healthy(f);
    c.set(f);
    const json checks = run_summary_json(f.record())["checks"];
    const json &texts = checks["warnings"], &codes = checks["warning_codes"];
    ASSERT_EQ(texts.size(), codes.size()) << c.text;
    bool found = false;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_TRUE(documented.contains(codes[i])) << codes[i] << " is not in the manual page: " << texts[i];
      raised.insert(codes[i]);
      if (texts[i].get<std::string>().find(c.text) != std::string::npos) {
        EXPECT_EQ(codes[i], c.code) << texts[i];
        found = true;
      }
    }
    EXPECT_TRUE(found) << c.code << ": no warning '" << c.text << "' in " << checks.dump(1);
  }
  EXPECT_EQ(raised, documented);
  EXPECT_EQ(documented.size(), 16u);
}

// The healthy run the cases start from raises nothing.
TEST(WarningCodes, TheCasesStartFromAQuietRun) {
  RunFixture f(1000, 20);
  healthy(f);
  const json checks = run_summary_json(f.record())["checks"];
  EXPECT_TRUE(checks["warnings"].empty()) << checks.dump(1);
}

}  // namespace
}  // namespace cgpotts
