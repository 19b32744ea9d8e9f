// Complete runs of the binary in a temporary directory: the layout of every
// line on standard output, the results file chosen by the block correlations,
// the four autocorrelation files, appending by a second run, and the
// reproducibility of every byte but the time values.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "e2e/run_binary.h"

namespace cgpotts::e2e {
namespace {

// The digits of the time values (set-up and thermalisation lines, the four
// timing lines) replaced by '#', so that two runs can be compared byte for byte.
std::string mask_times(const std::string& out) {
  static const std::regex time_line(
      R"(^(        set up time:|thermalization time:|  equilibrate time:|  simulation  time:|  measure     time:|  total CPU   time:).*$)");
  std::string masked;
  for (const std::string& line : lines_of(out)) {
    std::string l = line;
    if (std::regex_match(l, time_line))
      for (std::size_t i = 20; i < l.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(l[i])) || l[i] == '-') l[i] = '#';
    masked += l + "\n";
  }
  return masked;
}

const char* kE = R"([ -]0\.\d{12}(E[+-]\d\d|[+-]\d{3}))";  // e22.12 without its leading blanks

// Checks every line of a complete run's standard output against its layout;
// returns the 14 table rows.
// The block listing follows the table when at most 64 blocks remain; returns
// the number of listed blocks through *listed when given.
std::vector<std::string> check_layout(const std::string& out, int nblck_final, bool listing, int* listed = nullptr) {
  std::vector<std::string> lines = lines_of(out);
  std::vector<std::string> rows;
  std::size_t i = 0;
  auto next = [&]() -> std::string { return i < lines.size() ? lines[i++] : std::string("<missing>"); };
  EXPECT_EQ(next(), " L, q, Ntoss, Nsamp, nw, Seed, NBlck");
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"( AT on[ \d]{4}  X[ \d]{4}   complete graph)")));
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"( Will simulate      [ \d]{10}   sweeps)")));
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"( #Blocks            [ \d]{10})")));
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"( Throw away         [ \d-]{10}   sweeps)")));
  EXPECT_EQ(next(), "");
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"(        set up time:[ \d]{7}\d\.\d{7}  s)")));
  EXPECT_EQ(next(), "");
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"(thermalization time:[ \d]{7}\d\.\d{7}  s)")));
  EXPECT_EQ(next(), "");
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"(  q\d\.\d\d_\d\d)")));
  std::string e = std::string(" {3}") + kE;
  EXPECT_TRUE(std::regex_match(next(), std::regex("        pb:" + e)));
  EXPECT_TRUE(std::regex_match(next(), std::regex("       fpb:" + e)));
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"(   Totsamp:[ \d]{11})")));
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"(        nw:[ \d-]{11})")));
  EXPECT_TRUE(std::regex_match(next(), std::regex(R"(      Seed:[ \d-]{11})")));
  EXPECT_EQ(next(), "");
  EXPECT_EQ(next(),
            "   Obs" + std::string(10, ' ') + "Ave" + std::string(19, ' ') + "Dev" + std::string(15, ' ') + "Cor");
  // i5, e22.12, e22.12, f12.5 (NaN right-aligned where a row is not a number).
  std::regex row("[ \\d]{4}\\d(" + e + "|                   NaN){2}( {3,5}-?\\d\\.\\d{5}|         NaN|\\*{12})");
  for (int r = 1; r <= 14; ++r) {
    std::string line = next();
    EXPECT_TRUE(std::regex_match(line, row)) << line;
    EXPECT_EQ(std::stoi(line.substr(0, 5)), r);
    rows.push_back(line);
  }
  int blocks = 0;
  if (i < lines.size() && lines[i].empty()) {
    ++i;
    std::regex block(R"([ \d]{3}\d([ -]{1,15}\d*\.\d{8}|\*{16}){5})");
    while (i < lines.size() && !std::regex_match(lines[i], std::regex("  [a-z].*"))) {
      std::string line = next();
      EXPECT_TRUE(std::regex_match(line, block)) << line;
      EXPECT_EQ(std::stoi(line.substr(0, 4)), ++blocks);
    }
  }
  if (listed) *listed = blocks;
  if (listing) EXPECT_EQ(blocks, nblck_final);
  else EXPECT_TRUE(blocks == 0 || blocks <= 64);
  for (const char* label :
       {"  equilibrate time:", "  simulation  time:", "  measure     time:", "  total CPU   time:"}) {
    std::string line = next();
    EXPECT_TRUE(
        std::regex_match(line, std::regex(std::string(label) + R"([ \d]{5}\d\.\d{7}  m\. or [ \d]{3}\d\.\d{7}  h\.)")))
        << line;
  }
  EXPECT_EQ(i, lines.size()) << "lines after the timing lines";
  EXPECT_EQ(out.back(), '\n');
  return rows;
}

// The results file's additions: each an empty line, a header line and 14 rows (16 lines).
void check_results_file(const std::string& text, int runs, const std::string& header_start) {
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 16u * runs);
  for (int r = 0; r < runs; ++r) {
    EXPECT_EQ(lines[16 * r], "");
    const std::string& header = lines[16 * r + 1];
    EXPECT_EQ(header.size(), 72u) << header;
    EXPECT_EQ(header.substr(0, 17), header_start);
    for (int k = 1; k <= 14; ++k) EXPECT_EQ(std::stoi(lines[16 * r + 1 + k].substr(0, 5)), k);
  }
}

void check_autocorrelation_file(const std::string& text, int runs) {
  std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 5001u * runs);
  // A constant nonzero column (the energy for q = 1) has variance 0: lags past
  // the series then give -mean^2/0, written as -Infinity.
  std::regex line_re(R"([ \d]{9}\d( {7}(-| )\d\.\d{12}| {17}NaN| {11}-Infinity|\*{20}| *-?\d+\.\d{12}){2})");
  for (std::size_t n = 0; n < lines.size(); ++n) {
    ASSERT_EQ(lines[n].size(), 50u) << n;
    ASSERT_EQ(std::stol(lines[n].substr(0, 10)), static_cast<long>(n % 5001)) << n;
  }
  for (std::size_t n = 0; n < lines.size(); n += 997) EXPECT_TRUE(std::regex_match(lines[n], line_re)) << lines[n];
}

std::vector<std::string> autocorrelation_names(const std::string& q, const std::string& digits) {
  std::vector<std::string> names;
  for (int c = 1; c <= 4; ++c) names.push_back("nor_cor.datSW_" + std::to_string(c) + "_q" + q + "_" + digits);
  return names;
}

TEST(CompleteRun, LayoutFilesAndAppendingSecondRun) {
  TempDir dir;
  const std::string input = "16 2 10 100 1 12345 20\n";
  RunResult first = run_cgpotts(dir.path(), input);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  std::vector<std::string> rows = check_layout(first.out, 20, true);
  EXPECT_EQ(lines_of(first.out)[1], " AT on  16  X  16   complete graph");
  EXPECT_EQ(lines_of(first.out)[2], " Will simulate            2000   sweeps");
  EXPECT_EQ(lines_of(first.out)[4], " Throw away                200   sweeps");
  // Rows 11 and 12 are zero in every sample.
  EXPECT_EQ(rows[10], "   11    0.000000000000E+00    0.000000000000E+00     0.00000");
  EXPECT_EQ(rows[11], "   12    0.000000000000E+00    0.000000000000E+00     0.00000");

  // Exactly one results file (chosen by the block correlations) and four autocorrelation files.
  std::vector<std::string> files = dir.files();
  ASSERT_EQ(files.size(), 5u);
  std::string results =
      std::count(files.begin(), files.end(), "q2.00_Cluster.txt") ? "q2.00_Cluster.txt" : "dat.big_cor";
  EXPECT_TRUE(std::count(files.begin(), files.end(), results));
  check_results_file(read_file(dir / results), 1, "         q2.00_00");
  std::string first_results = read_file(dir / results);
  std::vector<std::string> names = autocorrelation_names("2.00", "0016012345");
  std::vector<std::string> first_auto;
  for (const auto& n : names) {
    ASSERT_TRUE(std::filesystem::exists(dir / n)) << n;
    first_auto.push_back(read_file(dir / n));
    check_autocorrelation_file(first_auto.back(), 1);
    // Lag 0 of a varying series is exactly 1 with integrated time 0.5.
    EXPECT_EQ(first_auto.back().substr(0, 50), "         0      1.000000000000      0.500000000000");
  }
  // N = 2000 samples: lag 2000 has no pair (NaN twice), later lags are finite again.
  std::vector<std::string> auto1 = lines_of(first_auto[0]);
  EXPECT_EQ(auto1[2000], "      2000                 NaN                 NaN");
  EXPECT_EQ(auto1[2001].substr(30), "                 NaN");

  // The same run again appends the same bytes after the first run's (apart from nothing: the
  // files hold no times).
  RunResult second = run_cgpotts(dir.path(), input);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(mask_times(second.out), mask_times(first.out));
  EXPECT_EQ(dir.files(), files);
  EXPECT_EQ(read_file(dir / results), first_results + first_results);
  for (std::size_t c = 0; c < names.size(); ++c) EXPECT_EQ(read_file(dir / names[c]), first_auto[c] + first_auto[c]);
}

TEST(CompleteRun, SmallRunsOfEveryKind) {
  struct Case {
    const char* input;
    const char* q;
    const char* digits;
    int nblck;
  } cases[] = {
      {"8 1 5 50 2 7 4\n", "1.00", "0008000007", 4},    // q = 1: the magnetisation column has zero variance
      {"4 3 0 10 0 3 2\n", "3.00", "0004000003", 2},    // no sweeps at all: every sample sees the reset state
      {"6,4,1,30,1,-99,3\n", "4.00", "0005999901", 3},  // q = 4, a negative seed carried into L's digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    RunResult r = run_cgpotts(dir.path(), c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    check_layout(r.out, c.nblck, true);
    for (const auto& n : autocorrelation_names(c.q, c.digits)) {
      ASSERT_TRUE(std::filesystem::exists(dir / n)) << n;
      check_autocorrelation_file(read_file(dir / n), 1);
    }
    EXPECT_EQ(dir.files().size(), 5u);
  }
}

TEST(CompleteRun, QOneHasNoMagnetisationAndNoSweepsMeasureTheResetState) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), "8 1 5 50 2 7 4\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> rows = check_layout(r.out, 4, true);
  EXPECT_EQ(rows[2], "    3    0.000000000000E+00    0.000000000000E+00     0.00000");
  EXPECT_EQ(rows[3], "    4    0.000000000000E+00    0.000000000000E+00     0.00000");
  // Column 2 (squared magnetisation) has zero variance: NaN on every line.
  std::string col2 = read_file(dir / "nor_cor.datSW_2_q1.00_0008000007");
  EXPECT_EQ(lines_of(col2)[0], "         0                 NaN                 NaN");
  EXPECT_EQ(lines_of(col2)[5000], "      5000                 NaN                 NaN");

  // No sweeps: every sample is the reset state, all spins equal, so the energy per edge is
  // exactly -1 with no spread, and the cluster moments are those of V singletons.
  TempDir dir2;
  RunResult z = run_cgpotts(dir2.path(), "4 3 0 10 0 3 2\n");
  ASSERT_EQ(z.status, 0) << z.err;
  rows = check_layout(z.out, 2, true);
  EXPECT_EQ(rows[0], "    1   -0.100000000000E+01    0.000000000000E+00     0.00000");
  EXPECT_EQ(rows[4], "    5    0.000000000000E+00    0.000000000000E+00     0.00000");
  EXPECT_EQ(rows[6], "    7    0.000000000000E+00    0.000000000000E+00     0.00000");
  // Every block equal: correlations are the unnormalised zero covariance, so the results
  // go to the usual file.
  EXPECT_TRUE(std::filesystem::exists(dir2 / "q3.00_Cluster.txt"));
}

TEST(CompleteRun, TheBannerExampleAndReproducibility) {
  TempDir a, b;
  const std::string input = "64 2 10 1000 1 12345 100\n";
  RunResult ra = run_cgpotts(a.path(), input);
  ASSERT_EQ(ra.status, 0) << ra.err;
  std::vector<std::string> lines = lines_of(ra.out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], " AT on  64  X  64   complete graph");
  EXPECT_EQ(lines[2], " Will simulate          100000   sweeps");
  EXPECT_EQ(lines[3], " #Blocks                   100");
  EXPECT_EQ(lines[4], " Throw away               1000   sweeps");
  RunResult rb = run_cgpotts(b.path(), input);
  ASSERT_EQ(rb.status, 0) << rb.err;
  EXPECT_EQ(mask_times(ra.out), mask_times(rb.out));
  ASSERT_EQ(a.files(), b.files());
  for (const auto& name : a.files()) EXPECT_EQ(read_file(a / name), read_file(b / name)) << name;
}

// The whole chain, statistically: for q = 2 at L = 32 the energy per edge from the pair count
// (row 1) and from the bond count (row 9) agree within their error bars, and lie near -1/2.
TEST(CompleteRun, EnergyEstimatorsAgree) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), "32 2 10 1000 2 2024 100\n");
  ASSERT_EQ(r.status, 0) << r.err;
  int listed = 0;
  std::vector<std::string> rows = check_layout(r.out, 0, false, &listed);
  // With correlations that ended small all 100 blocks remain and none is listed;
  // otherwise the merges leave 50 and they are listed.
  EXPECT_TRUE(listed == 0 || listed == 50) << listed;
  EXPECT_EQ(listed == 0, std::filesystem::exists(dir / "q2.00_Cluster.txt"));
  double ave1 = std::stod(rows[0].substr(5, 22)), dev1 = std::stod(rows[0].substr(27, 22));
  double ave9 = std::stod(rows[8].substr(5, 22)), dev9 = std::stod(rows[8].substr(27, 22));
  EXPECT_GT(-ave1, 0.4);
  EXPECT_LT(-ave1, 0.6);
  EXPECT_LT(std::fabs(ave1 - ave9), 3.0 * std::sqrt(dev1 * dev1 + dev9 * dev9))
      << ave1 << " +- " << dev1 << " vs " << ave9 << " +- " << dev9;
}

}  // namespace
}  // namespace cgpotts::e2e
