// The exact text of the results file and of the screen summary for small
// hand-made runs. Every expected line is written out column by column from
// the documented layout (widths noted beside each piece), not produced by
// the formatter under test.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/params_from_line.h"
#include "meas/results_file.h"

namespace cgpotts {
namespace {

// q = 2, L = 16, 200 samples, nw = 10, Seed 12345 by default; pb and fpb
// set to values whose digits are obvious.
Params small_params(std::string_view line = "16 2 0 50 10 12345 4") {
  Params p = testing_support::params_from_line(line);
  p.pb = 0.25;
  p.fpb = -3.5;
  return p;
}

// Row 1 is the worked example (1.5, 0.02, 0.05); row 2 holds negative zeros,
// row 3 a NaN and a negative correlation, the rest zero. Four blocks.
Stats small_stats() {
  Stats s;
  allocate(s, 4);
  clear(s);
  s.ave[1] = 1.5;
  s.dev[1] = 0.02;
  s.cor[1] = 0.05;
  s.ave[2] = -0.0;
  s.dev[2] = 0.0;
  s.cor[2] = -0.0;
  s.ave[3] = std::numeric_limits<double>::quiet_NaN();
  s.dev[3] = 1e-120;
  s.cor[3] = -0.123456;
  for (int j = 1; j <= 4; ++j) {
    s.obs(1, j) = 0.5 * j;  // 0.5, 1, 1.5, 2
    s.obs(2, j) = -0.25;
    s.obs(3, j) = 1234567.0;  // seven integer digits fill the 16 columns
    s.obs(4, j) = 0.0;
    s.obs(5, j) = 1e-9;  // rounds to zero at 8 decimals
  }
  s.prt = true;
  return s;
}

// i5, e22.12, e22.12, f12.5
const char* const kRows[15] = {
    nullptr,
    "    1    0.150000000000E+01    0.200000000000E-01     0.05000\n",
    "    2   -0.000000000000E+00    0.000000000000E+00    -0.00000\n",
    "    3                   NaN    0.100000000000-119    -0.12346\n",
    "    4    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "    5    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "    6    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "    7    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "    8    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "    9    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "   10    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "   11    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "   12    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "   13    0.000000000000E+00    0.000000000000E+00     0.00000\n",
    "   14    0.000000000000E+00    0.000000000000E+00     0.00000\n",
};

std::string all_rows() {
  std::string out;
  for (int i = 1; i <= 14; ++i) out += kRows[i];
  return out;
}

TEST(ResultsText, WorkedExampleRow) {
  // Four blanks and 1; four blanks, 0.15, ten zeros, E+01; four blanks, 0.2,
  // eleven zeros, E-01; five blanks, 0.05 and three zeros.
  const std::string want = std::string(4, ' ') + "1" + std::string(4, ' ') + "0.15" + std::string(10, '0') + "E+01" +
                           std::string(4, ' ') + "0.2" + std::string(11, '0') + "E-01" + std::string(5, ' ') +
                           "0.05000\n";
  EXPECT_EQ(want, kRows[1]);
  EXPECT_EQ(want.size(), 62u);  // 61 columns and the line feed
  const std::string file = results_file_text(small_params(), small_stats());
  EXPECT_NE(file.find("\n" + want), std::string::npos);
}

// The file: an empty line, the header line (a17,i6,e22.12,i11,i8,i8), 14 rows.
TEST(ResultsText, FileText) {
  const std::string header =
      "         q2.00_00"       // a17: 9 blanks and the first 8 characters of ident
      "    16"                  // i6: L
      "    0.250000000000E+00"  // e22.12: pb
      "        200"             // i11: totsamp
      "      10"                // i8: nw
      "   12345\n";             // i8: Seed
  ASSERT_EQ(header.size(), 73u);
  EXPECT_EQ(results_file_text(small_params(), small_stats()), "\n" + header + all_rows());
}

// Seeds too wide for the 8 columns of the header line show as asterisks
// there, and in full in the 11 columns of the screen block.
TEST(ResultsText, WideSeed) {
  Params p = small_params();
  for (int seed : {123456789, -12345678}) {
    p.seed = seed;
    const std::string file = results_file_text(p, small_stats());
    EXPECT_EQ(file.substr(1, 73),
              std::string("         q2.00_00    16    0.250000000000E+00        200      10********\n"))
        << seed;
    const std::string screen = results_screen_text(p, small_stats(), 4, Timings{});
    const std::string seed_line = seed > 0 ? "      Seed:  123456789\n" : "      Seed:  -12345678\n";
    EXPECT_NE(screen.find(seed_line), std::string::npos) << seed;
  }
}

const std::string kScreenHead =
    "\n"
    "  q2.00_00\n"                         // a10
    "        pb:    0.250000000000E+00\n"  // a11, e22.12
    "       fpb:   -0.350000000000E+01\n"  // a11, e22.12 (3 leading blanks when negative)
    "   Totsamp:        200\n"             // a11, i11
    "        nw:         10\n"
    "      Seed:      12345\n"
    "\n"
    "   Obs          Ave                   Dev               Cor\n";  // a6, a13, a22, a18

const std::string kZeroTimes =
    "  equilibrate time:     0.0000000  m. or    0.0000000  h.\n"
    "  simulation  time:     0.0000000  m. or    0.0000000  h.\n"
    "  measure     time:     0.0000000  m. or    0.0000000  h.\n"
    "  total CPU   time:     0.0000000  m. or    0.0000000  h.\n";

// The screen with four blocks: the labelled block, the headings, the rows,
// the block listing (i4,5f16.8) and the timing lines.
TEST(ResultsText, ScreenTextWithBlockListing) {
  const std::string listing =
      "\n"
      //  i4  f16.8 x 5
      "   1      0.50000000     -0.250000001234567.00000000      0.00000000      0.00000000\n"
      "   2      1.00000000     -0.250000001234567.00000000      0.00000000      0.00000000\n"
      "   3      1.50000000     -0.250000001234567.00000000      0.00000000      0.00000000\n"
      "   4      2.00000000     -0.250000001234567.00000000      0.00000000      0.00000000\n";
  const std::string got = results_screen_text(small_params(), small_stats(), 4, Timings{});
  EXPECT_EQ(got, kScreenHead + all_rows() + listing + kZeroTimes);
}

// With 65 blocks or more there is no listing and no empty line in its place;
// with exactly 64 there is.
TEST(ResultsText, ListingOnlyForFewBlocks) {
  Stats s = small_stats();
  const std::string without = results_screen_text(small_params(), s, 65, Timings{});
  EXPECT_EQ(without, kScreenHead + all_rows() + kZeroTimes);

  Stats many;
  allocate(many, 64);
  clear(many);
  const std::string with = results_screen_text(small_params(), many, 64, Timings{});
  const std::string zero_block = "      0.00000000      0.00000000      0.00000000      0.00000000      0.00000000\n";
  EXPECT_NE(with.find("\n\n   1" + zero_block), std::string::npos);
  EXPECT_NE(with.find("\n  64" + zero_block + "  equilibrate"), std::string::npos);
}

// 180 seconds of thermalisation: 3 minutes, 0.05 hours. The total adds the
// minutes of the three phases.
TEST(ResultsText, TimingLines) {
  const std::string toss_line = "  equilibrate time:" + std::string(5, ' ') + "3.0000000" + "  " + "m. or " +
                                std::string(3, ' ') + "0.0500000" + "  h.\n";
  ASSERT_EQ(toss_line.size(), 58u);  // 57 columns and the line feed
  const Timings t{180.0, 5400.0, 30.0};
  const std::string got = results_screen_text(small_params(), small_stats(), 65, t);
  const std::string want_times = toss_line +
                                 "  simulation  time:    90.0000000  m. or    1.5000000  h.\n"
                                 "  measure     time:     0.5000000  m. or    0.0083333  h.\n"
                                 "  total CPU   time:    93.5000000  m. or    1.5583333  h.\n";
  EXPECT_EQ(got, kScreenHead + all_rows() + want_times);
}

// Minutes up to six integer digits fit their 14 columns, hours up to four
// their 12; beyond, asterisks, and a negative time keeps its sign.
TEST(ResultsText, TimingFieldLimits) {
  const Timings t{60.0 * 999999.0, -6.0, 60.0 * 1000000.0};
  const std::string got = results_screen_text(small_params(), small_stats(), 65, t);
  EXPECT_NE(got.find("  equilibrate time:999999.0000000  m. or ************  h.\n"), std::string::npos);
  EXPECT_NE(got.find("  simulation  time:    -0.1000000  m. or   -0.0016667  h.\n"), std::string::npos);
  EXPECT_NE(got.find("  measure     time:**************  m. or ************  h.\n"), std::string::npos);
}

// The expected lines above were typed by hand; this checks them against the
// column tables (a piece ends in its last documented column), so that a slip
// in an expectation cannot hide a slip in the writer.
TEST(ResultsText, HandWrittenExpectationsFollowTheColumnTables) {
  // Ends (1-based last column) of the pieces of a table row: 5, 27, 49, 61.
  for (int i = 1; i <= 14; ++i) {
    const std::string row = kRows[i];
    ASSERT_EQ(row.size(), 62u) << i;
    EXPECT_NE(row[4], ' ') << i;
    EXPECT_NE(row[26], ' ') << i;
    EXPECT_NE(row[48], ' ') << i;
    EXPECT_NE(row[60], ' ') << i;
    EXPECT_EQ(row[27], ' ') << i;
    EXPECT_EQ(row[49], ' ') << i;
  }
  // Headings: Obs, Ave, Dev, Cor in columns 4-6, 17-19, 39-41, 57-59.
  const std::string head = kScreenHead.substr(kScreenHead.rfind("\n", kScreenHead.size() - 2) + 1);
  EXPECT_EQ(head.size(), 60u);
  EXPECT_EQ(head.find("Obs"), 3u);
  EXPECT_EQ(head.find("Ave"), 16u);
  EXPECT_EQ(head.find("Dev"), 38u);
  EXPECT_EQ(head.find("Cor"), 56u);
  // Labelled block: 10 columns, then 33, 33, 22, 22, 22.
  std::size_t at = 1;
  for (std::size_t width : {10u, 33u, 33u, 22u, 22u, 22u}) {
    const std::size_t end = kScreenHead.find('\n', at);
    EXPECT_EQ(end - at, width);
    at = end + 1;
  }
  // Timing lines: 57 columns, the minutes ending in 33, the hours in 53.
  for (std::size_t b = 0; b < kZeroTimes.size(); b += 58) {
    const std::string line = kZeroTimes.substr(b, 58);
    EXPECT_EQ(line[57], '\n');
    EXPECT_EQ(line.substr(26, 7), "0000000");
    EXPECT_EQ(line.substr(33, 8), "  m. or ");
    EXPECT_EQ(line.substr(46, 7), "0000000");
    EXPECT_EQ(line.substr(53), "  h.\n");
  }
}

TEST(ResultsText, FileNameChosenByPrt) {
  Params p = small_params();
  Stats s = small_stats();
  s.prt = true;
  EXPECT_EQ(results_file_name(p, s), "q2.00_Cluster.txt");
  s.prt = false;
  EXPECT_EQ(results_file_name(p, s), "dat.big_cor");
  p = small_params("16 3 0 50 10 12345 4");
  s.prt = true;
  EXPECT_EQ(results_file_name(p, s), "q3.00_Cluster.txt");
  s.prt = false;
  EXPECT_EQ(results_file_name(p, s), "dat.big_cor") << "whatever q is";
}

// The label holds only the first two of L's four digits; L follows in full.
TEST(ResultsText, LabelIsTheFirstEightCharacters) {
  const Params p = small_params("128 2 0 50 10 12345 4");
  const std::string file = results_file_text(p, small_stats());
  EXPECT_EQ(file.substr(0, 24), "\n         q2.00_01   128");
  const std::string screen = results_screen_text(p, small_stats(), 4, Timings{});
  EXPECT_EQ(screen.substr(0, 12), "\n  q2.00_01\n");
}

}  // namespace
}  // namespace cgpotts
