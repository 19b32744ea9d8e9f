// The autocorrelation files: names, the 5001-line text, and the analysis of
// the four columns appending one file each (in a scratch directory).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corr/autocorr.h"
#include "corr/literal_autocorr.h"
#include "corr/series_maker.h"

namespace cgpotts {
namespace {

namespace fs = std::filesystem;

// One line per lag from 0 to MxLag, so 5001 with MxLag at 5000. The running sum needs one entry
// more, because its entry 0 holds the starting value -0.5.
constexpr int kLines = MxLag + 1;
// A 10-character lag, two 20-character fields and the line end: 10 + 20 + 20 + 1 = 51.
constexpr std::size_t kLineLength = 51;

// getline drops each line end and yields no empty last line, so a text of 5001 ended lines gives
// exactly 5001 entries.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Only the first six characters of ident reach the name, and seedtag follows without its blanks:
// 14 for the fixed start, 1 for the column, 1 for the underscore, 6 and 10 make 32. A seedtag of
// asterisks passes through unchanged.
TEST(AutocorrFileName, IsTheFixedPiecesWithTrailingBlanksDropped) {
  struct Case {
    int column;
    std::string ident, seedtag, name;
  };
  const Case cases[] = {
      {1, "q2.00_0064.txt                ", "0064012345          ", "nor_cor.datSW_1_q2.00_0064012345"},
      {4, "q4.00_1024.txt                ", "1024000000          ", "nor_cor.datSW_4_q4.00_1024000000"},
      {2, "q3.00_0016.txt                ", "**********          ", "nor_cor.datSW_2_q3.00_**********"},
      {3, "q1.00_0002.txt                ", "0002000007          ", "nor_cor.datSW_3_q1.00_0002000007"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(autocorr_file_name(c.column, c.ident, c.seedtag), c.name);
    EXPECT_EQ(c.name.size(), 32u);
  }
}

TEST(AutocorrText, HasOneLineOfLagAndTwoFixedFieldsPerLag) {
  std::vector<double> auto_(kLines, 0.25), accu(kLines + 1, 0.125);
  accu[0] = -0.5;
  auto_[0] = 1.0;
  accu[1] = 0.5;
  auto_[1] = NAN;
  accu[2] = NAN;
  auto_[2] = -0.0;
  accu[3] = -1e-13;     // rounds to zero, keeps its minus sign
  auto_[3] = 1e7;       // one column too wide
  accu[4] = 9999999.5;  // just fits
  auto_[4] = -1e6;      // one column too wide
  accu[5] = -999999.5;  // just fits
  auto_[5000] = -0.123456789012345;
  accu[5001] = 1234.5678901234567;
  const std::string text = autocorr_text(auto_.data(), accu.data());
  ASSERT_EQ(text.size(), kLines * kLineLength);
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  const std::string stars(20, '*');
  EXPECT_EQ(lines[0], "         0      1.000000000000      0.500000000000");
  EXPECT_EQ(lines[1], "         1                 NaN                 NaN");
  EXPECT_EQ(lines[2], "         2     -0.000000000000     -0.000000000000");
  EXPECT_EQ(lines[3], "         3" + stars + "9999999.500000000000");
  EXPECT_EQ(lines[4], "         4" + stars + "-999999.500000000000");
  EXPECT_EQ(lines[5], "         5      0.250000000000      0.125000000000");
  EXPECT_EQ(lines[5000], "      5000     -0.123456789012   1234.567890123457");
}

// Runs each test in a fresh scratch directory, since the files are named
// relative to the current one.
class AutocorrFiles : public ::testing::Test {
 protected:
  // The process id and test name keep tests running at the same time apart. A directory left by an
  // earlier process with the same id is cleared first, since leftover files would be appended to.
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("corr_files_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Step out before deleting, so that the process is not left in a directory that no longer
    // exists.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

  // Four columns of n samples: correlated, all zero (NaN lines), zero mean
  // (negative zeros beyond n), wild magnitudes.
  static Series make_series(std::int64_t n) {
    // Column 2 is not filled here: the tests rely on it being all zero after allocate.
    Series s;
    s.allocate(n);
    const std::vector<double> a = testing::correlated_series(n, 0.9, -2.0, 21);
    const std::vector<double> d = testing::wild_series(n, 22);
    for (std::int64_t k = 0; k < n; ++k) {
      s.column(1)[k] = a[static_cast<std::size_t>(k)];
      // The halves cancel exactly for even n. For odd n the mean is 0.5 / n, so the negative-zero
      // check is made for even n only.
      s.column(3)[k] = k % 2 == 0 ? 0.5 : -0.5;
      s.column(4)[k] = d[static_cast<std::size_t>(k)];
    }
    s.posit = n + 1;
    return s;
  }

  // The text a column's file must receive, from the plain per-lag loop.
  static std::string expected_text(const Series& s, int c) {
    std::vector<double> auto_(kLines), accu(kLines + 1);
    // The reference takes no thread count, so one expected text serves every thread setting.
    literal::autocorrelation(s.column(c), s.totsamp, auto_.data(), accu.data());
    return autocorr_text(auto_.data(), accu.data());
  }

  std::string name(int c) const { return autocorr_file_name(c, ident_, seedtag_); }

  const std::string ident_ = "q2.00_0064.txt                ";
  const std::string seedtag_ = "0064012345          ";
  fs::path old_, dir_;
};

TEST_F(AutocorrFiles, WritesFourFilesOfTheLiteralValuesForLengthsAroundTheLagRange) {
  for (std::int64_t n : {0, 1, 100, 4999, 5000, 5001, 12345}) {
    const Series s = make_series(n);
    for (int threads : {1, 6}) {
      // The analysis appends, so files from the previous round must go or the text would be there
      // twice.
      for (int c = 1; c <= 4; ++c) fs::remove(name(c));
      std::string err;
      ASSERT_TRUE(cal_correlation_normal(s, ident_, seedtag_, &err, threads)) << err;
      for (int c = 1; c <= 4; ++c) {
        const std::string got = read(name(c));
        // Stops at a wrong size before the comparison below can print two texts of 255051
        // characters.
        ASSERT_EQ(got.size(), kLines * kLineLength) << "n " << n << " column " << c;
        EXPECT_EQ(got, expected_text(s, c)) << "n " << n << " column " << c << " threads " << threads;
      }
      EXPECT_FALSE(fs::exists("nor_cor.datSW_5_q2.00_0064012345"));
    }
  }
}

TEST_F(AutocorrFiles, NotANumberLinesFollowTheSeriesLength) {
  for (std::int64_t n : {100, 4999, 5000, 5001}) {
    const Series s = make_series(n);
    for (int c = 1; c <= 4; ++c) fs::remove(name(c));
    std::string err;
    ASSERT_TRUE(cal_correlation_normal(s, ident_, seedtag_, &err, 3)) << err;
    const std::vector<std::string> one = lines_of(read(name(1)));
    const std::vector<std::string> three = lines_of(read(name(3)));
    ASSERT_EQ(one.size(), static_cast<std::size_t>(kLines));
    for (int t = 0; t <= MxLag; ++t) {
      // Characters 10 to 29 hold the autocorrelation, 30 to 49 the running sum. At lag n the mean
      // product is 0/0; later lags are numbers again, but the sum keeps the NaN. For n = 4999, lag
      // 4999 has two NaN fields and lag 5000 only one; for n = 5001 no lag reaches n.
      const bool auto_nan = one[t].substr(10, 20) == std::string(17, ' ') + "NaN";
      const bool accu_nan = one[t].substr(30, 20) == std::string(17, ' ') + "NaN";
      ASSERT_EQ(auto_nan, t == n) << "n " << n << " lag " << t;
      ASSERT_EQ(accu_nan, t >= n) << "n " << n << " lag " << t;
      // Column 3 has zero mean for even n: beyond n the value is
      // (-0 - 0)/variance, a negative zero.
      if (n % 2 == 0 && t > n) {
        ASSERT_EQ(three[t].substr(10, 20), "     -0.000000000000") << "n " << n << " lag " << t;
      }
    }
    // Column 2 is all zero: no variance, every field NaN.
    for (const std::string& line : lines_of(read(name(2))))
      ASSERT_EQ(line.substr(10), std::string(17, ' ') + "NaN" + std::string(17, ' ') + "NaN");
  }
}

TEST_F(AutocorrFiles, AppendsAfterEarlierContent) {
  const Series s = make_series(6000);
  write(name(1), "earlier line\n");
  write(name(3), "no line end");
  std::string err;
  ASSERT_TRUE(cal_correlation_normal(s, ident_, seedtag_, &err)) << err;
  // The second call must add a full block to each file. In column 3's file the first block starts
  // right after the earlier text, with no line end put in between.
  ASSERT_TRUE(cal_correlation_normal(s, ident_, seedtag_, &err)) << err;
  const std::string block1 = expected_text(s, 1);
  const std::string block3 = expected_text(s, 3);
  EXPECT_EQ(read(name(1)), "earlier line\n" + block1 + block1);
  EXPECT_EQ(read(name(2)), expected_text(s, 2) + expected_text(s, 2));
  EXPECT_EQ(read(name(3)), "no line end" + block3 + block3);
}

TEST_F(AutocorrFiles, AFailingFileEndsTheAnalysisAndNamesTheFile) {
  const Series s = make_series(5002);
  // A directory in the file's place makes the open fail for root too, which removing write
  // permission would not.
  fs::create_directory(name(3));  // cannot be opened as a file
  std::string err;
  EXPECT_FALSE(cal_correlation_normal(s, ident_, seedtag_, &err, 4));
  EXPECT_NE(err.find(name(3)), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  // Files are written in column order even with 4 threads: those before the failure are complete
  // and column 4's is never created.
  EXPECT_EQ(read(name(1)), expected_text(s, 1));
  EXPECT_EQ(read(name(2)), expected_text(s, 2));
  EXPECT_TRUE(fs::is_directory(name(3)));
  EXPECT_FALSE(fs::exists(name(4)));
}

}  // namespace
}  // namespace cgpotts
