// What collect takes from a summary beyond its rows: the warnings as short
// codes (the summary's own, or derived from the texts), and the tunnelling
// time with its error, on small fixtures of each form.
#include <gtest/gtest.h>

#include <cmath>

#include "collect/summary_extras.h"

namespace cgpotts::collect_test {
namespace {

using collect::read_summary_extras;
using collect::RunRecord;
using collect::warning_code;

TEST(SummaryExtras, CodesFromTheTextsOfEveryKnownWarning) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"energy: N/tau_int = 55.64 is below 100: run too short", "run-too-short"},
      {"m2: the binning estimate still rises at the largest bin size (64 samples, 62 bins): tau_int is at least "
       "about 22.34, run too short",
       "run-too-short"},
      {"the block means are correlated beyond 0.2 (20 blocks, too few to be merged): the jackknife errors of the "
       "derived quantities, taken over the 20 unmerged blocks, are too small",
       "block-correlation"},
      {"energy: fewer than 5001 samples: the autocorrelation files' lines from lag N = 4000 on are not meaningful, "
       "and there is no tau_int_running_5000",
       "few-samples"},
      {"no sweeps between two samples (nw = 0): ...", "no-sweeps-between-samples"},
      {"energy: the binned estimate 12.5 lies 4.1 errors above the windowed one: a slow mode", "slow-mode"},
      {"energy: tau_int_running_5000 = 3.2 lies beyond its statistical error (...)", "running-tau"},
      {"cluster_s2: constant series: no autocorrelation time and no error of the mean", "no-estimate"},
      {"something new", "other"},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(warning_code(text), code) << text;
}

TEST(SummaryExtras, WarningsAndTheirCodesInOrderEachOnce) {
  RunRecord r;
  read_summary_extras(nlohmann::json::parse(R"({"checks": {"warnings": [
      "energy: N/tau_int = 55 is below 100: run too short",
      "the block means are correlated beyond 0.2 (20 blocks): ...",
      "m2: N/tau_int = 55 is below 100: run too short"]}})"),
                      &r);
  EXPECT_EQ(r.warnings.size(), 3u);
  EXPECT_EQ(r.warning_codes, (std::vector<std::string>{"run-too-short", "block-correlation"}));
  // The summary's own codes win, each kept to one plain field.
  read_summary_extras(nlohmann::json::parse(R"({"checks": {"warnings": ["a", "b", "c"],
      "warning_codes": ["block_short", "few_dof", "block_short", "a;b c"]}})"),
                      &r);
  EXPECT_EQ(r.warning_codes, (std::vector<std::string>{"block_short", "few_dof", "a_b_c"}));
  read_summary_extras(nlohmann::json::parse(R"({"checks": {"warnings": []}})"), &r);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_TRUE(r.warning_codes.empty());
  read_summary_extras(nlohmann::json::parse(R"({"checks": null})"), &r);  // no checks: nothing, no error
  EXPECT_TRUE(r.warning_codes.empty());
}

TEST(SummaryExtras, TunnellingTimeAndItsError) {
  RunRecord r;
  // 25 events, 400 sweeps between them: the error 400 / 5.
  read_summary_extras(nlohmann::json::parse(R"({"tunnelling": {"dividing_energy": -0.45,
      "ordered_fraction": {"value": 0.5, "error": 0.1, "exact": 0.52}, "events": 25, "sweeps_between_events": 400}})"),
                      &r);
  ASSERT_TRUE(r.tunnel_sweeps && r.tunnel_sweeps_err);
  EXPECT_EQ(*r.tunnel_sweeps, 400);
  EXPECT_DOUBLE_EQ(*r.tunnel_sweeps_err, 80);
  // A value with its own error.
  read_summary_extras(
      nlohmann::json::parse(R"({"tunnelling": {"events": 25, "sweeps_between_events": {"value": 400, "error": 50}}})"),
      &r);
  EXPECT_EQ(*r.tunnel_sweeps_err, 50);
  // No event, a null time, or none at all (q = 2): no time.
  for (const char* j :
       {R"({"tunnelling": {"events": 0, "sweeps_between_events": null}})",
        R"({"tunnelling": {"events": 0, "sweeps_between_events": 1e6}})", R"({"tunnelling": null})", R"({})"}) {
    read_summary_extras(nlohmann::json::parse(j), &r);
    EXPECT_FALSE(r.tunnel_sweeps) << j;
  }
}

}  // namespace
}  // namespace cgpotts::collect_test
