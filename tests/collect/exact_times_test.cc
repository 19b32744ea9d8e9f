// The exact tau_int of all four series at a stride nw > 1, where collect
// computes them itself (the bond density and cluster moment of a sample
// are of the bonds placed one sweep before it): long real runs at L = 8,
// q = 2 agree with them within a few of their own errors.
#include <gtest/gtest.h>

#include <cmath>

#include "collect/run_folders.h"

namespace cgpotts::collect_test {
namespace {

TEST(ExactTimes, RealRunsAtStridesTwoAndThreeAgreeWithThem) {
  TempDir dir;
  for (int nw : {2, 3})
    ASSERT_EQ(real_run(dir / "runs" / ("L8_q2_Seed5_nw" + std::to_string(nw)),
                       "8 2 10 5000 " + std::to_string(nw) + " 5 100"),
              0);
  const RunResult r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Table t = read_table(dir / "results.csv");
  ASSERT_EQ(t.rows.size(), 2u);
  for (const auto& row : t.rows)
    for (const char* s : {"energy", "m2", "bond_density", "cluster_s2"}) {
      const std::string n = std::string(s) + "_tau_int";
      ASSERT_TRUE(number(row.at(n + "_exact"))) << row.at("run") << " " << n;
      // 5 * 10^5 samples: the Gamma-method error is about 1 %; the exact
      // times fall with the stride (0.91, 0.81 at nw = 2; 0.69, 0.64 at 3).
      const double z = *number(row.at(n + "_z"));
      EXPECT_LT(std::fabs(z), 4) << row.at("run") << " " << n << ": " << row.at(n) << " vs " << row.at(n + "_exact");
      EXPECT_LT(*number(row.at(n + "_exact")), 1.0);
    }
}

}  // namespace
}  // namespace cgpotts::collect_test
