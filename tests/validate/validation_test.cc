// The self-check passes on the build as it is and fails on builds whose
// sweep is broken on purpose (a bond probability off by 1 %, injected into
// the sweep's state between the set-up and the sweeps), in every case of
// the quick set; a case that cannot run fails instead of being skipped.
#include "validate/validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "meas/observable_rows.h"

namespace cgpotts {
namespace {

TEST(Validation, TheBuildPassesTheQuickSet) {
  const std::vector<ValidationCase> set = validation_set(true);
  const ValidationReport r = validate(set);
  EXPECT_TRUE(r.passed()) << report_text(r);
  // Every case compares its 14 rows, q >= 2 the Binder ratio and the
  // susceptibility, and q = 2 tau_int of the four series too.
  std::size_t want = 0;
  for (const ValidationCase& c : set) want += kRows + (c.q() >= 2 ? 2 : 0) + (c.q() == 2 ? kSeries : 0);
  EXPECT_EQ(r.rows.size(), want);
  EXPECT_NEAR(r.level * r.tests, kFalseAlarm, 1e-15);
  for (const Comparison& c : r.rows) {
    if (c.bound > 0) {
      EXPECT_GT(c.error, 0.0) << c.case_name << " " << c.observable;
      EXPECT_GT(c.bound, 3.5) << c.case_name << " " << c.observable;  // about 4 for some 80 comparisons
    }
  }
  const std::string text = report_text(r);
  EXPECT_NE(text.find("verdict: PASSED"), std::string::npos);
  EXPECT_NE(text.find("L=8 q=2    tau_int m2"), std::string::npos) << text;
}

TEST(Validation, ABrokenSweepFailsInEveryCase) {
  for (double factor : {1.01, 0.99}) {
    SCOPED_TRACE("bond probability times " + std::to_string(factor));
    const ValidationReport r = validate(
        validation_set(true), [factor](RunState& rs) { rs.sw.fpb = 1.0 / std::log(1.0 - rs.par.pb * factor); });
    EXPECT_FALSE(r.passed());
    std::map<std::string, int> failed;
    for (const Comparison& c : r.rows) failed[c.case_name] += c.pass ? 0 : 1;
    for (const ValidationCase& c : validation_set(true)) EXPECT_GT(failed[c.name()], 0) << c.name();
    EXPECT_NE(report_text(r).find("verdict: FAILED"), std::string::npos);
  }
}

TEST(Validation, ACaseThatCannotRunFails) {
  const ValidationReport r = validate({{1, 2, 10, 100, 1, 1, 10}, {8, 5, 10, 100, 1, 1, 10}});
  EXPECT_FALSE(r.passed());
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_NE(r.rows[0].observable.find("L = 1 is outside the accepted sizes"), std::string::npos)
      << r.rows[0].observable;
  EXPECT_FALSE(r.rows[1].pass);
}

}  // namespace
}  // namespace cgpotts
