// The run tag that ends the autocorrelation files' names, L*1000000 + Seed:
// ten digits where they fit, the number in full (never asterisks) where they
// do not, and one warning line on standard error for the seeds whose names
// other (L, Seed) pairs share.
#include <gtest/gtest.h>

#include "e2e/run_binary.h"

namespace cgpotts::e2e {
namespace {

std::string warning(const std::string& seed, const std::string& digits, const std::string& other) {
  return "cgpotts: warning: with Seed " + seed +
         " (outside 0 to 999999) the autocorrelation files' names, nor_cor.datSW_<column>_q2.00_" + digits +
         ", are also those of other (L, Seed) pairs, " + other + " among them\n";
}

TEST(RunTag, NamesInFullAndAWarningForSharedNames) {
  struct Case {
    const char* input;  // no sweeps: each run takes a moment
    const char* seed;
    const char* digits;
    const char* other;  // the pair the warning names, or "" for none
  } cases[] = {
      {"4 2 0 1 0 5 2\n", "5", "0004000005", ""},
      {"4 2 0 1 0 999999 2\n", "999999", "0004999999", ""},
      {"4 2 0 1 0 1000000 2\n", "1000000", "0005000000", "L 5 with Seed 0"},
      {"4 2 0 1 0 -1 2\n", "-1", "0003999999", "L 3 with Seed 999999"},
      {"1024 2 0 1 0 2147483647 2\n", "2147483647", "3171483647", "L 3171 with Seed 483647"},
      // The sum is negative: its digits in full with the sign, where the
      // ten-digit field held asterisks.
      {"2 2 0 1 0 -2147483648 2\n", "-2147483648", "-2145483648", "L 1 with Seed -2146483648"},
      {"3 2 0 1 0 -3000001 2\n", "-3000001", "-0000000001", "L 4 with Seed -4000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    RunResult r = run_cgpotts(dir.path(), c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, *c.other ? warning(c.seed, c.digits, c.other) : "");
    std::vector<std::string> want = {"dat.big_cor"};
    for (int col = 1; col <= 4; ++col) want.push_back("nor_cor.datSW_" + std::to_string(col) + "_q2.00_" + c.digits);
    std::vector<std::string> got = dir.files();
    // The results file is q2.00_Cluster.txt or dat.big_cor, whichever the
    // correlations chose.
    ASSERT_EQ(got.size(), 5u);
    if (got.back() == "q2.00_Cluster.txt") {
      got.pop_back();
      got.insert(got.begin(), "dat.big_cor");
    }
    EXPECT_EQ(got, want);
  }
}

TEST(RunTag, PairsThatShareANameAppendToTheSameFiles) {
  TempDir dir;
  RunResult a = run_cgpotts(dir.path(), "4 2 0 1 0 1000000 2\n");
  RunResult b = run_cgpotts(dir.path(), "5 2 0 1 0 0 2\n");
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, "");
  for (int col = 1; col <= 4; ++col) {
    const std::string name = "nor_cor.datSW_" + std::to_string(col) + "_q2.00_0005000000";
    EXPECT_EQ(lines_of(read_file(dir / name)).size(), 2u * 5001) << name;
  }
}

#if CGPOTTS_MAX_L >= 8192 && CGPOTTS_MAX_SAMP >= 10000000
// A build with the largest capacities runs them: the largest graph (two
// sweeps, 1.1 GB) and the longest series (10^7 samples of L = 4), each with
// its files named by its own tag and every lag of the longest series an
// ordinary number.
TEST(LargeRun, TheLargestGraphAndTheLongestSeries) {
  struct Case {
    const char* input;
    const char* digits;
    const char* totsamp;
  } cases[] = {
      {"8192 2 0 1 1 1 2\n", "8192000001", "   Totsamp:          2"},
      {"4 2 0 50000 1 1 200\n", "0004000001", "   Totsamp:   10000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    RunResult r = run_cgpotts(dir.path(), c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(std::string(c.totsamp) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.files().size(), 5u);
    for (int col = 1; col <= 4; ++col) {
      const std::string name = "nor_cor.datSW_" + std::to_string(col) + "_q2.00_" + c.digits;
      const std::vector<std::string> lines = lines_of(read_file(dir / name));
      ASSERT_EQ(lines.size(), 5001u) << name;
      if (std::string(c.digits) == "0004000001") {
        EXPECT_EQ(lines[5000].find("NaN"), std::string::npos) << lines[5000];
      }
    }
  }
}
#endif

}  // namespace
}  // namespace cgpotts::e2e
