// write2file against the file system, in a temporary directory: the file
// chosen by prt receives exactly the file text, appended after what it held,
// and standard output the screen text; a results file that cannot be written
// (a directory in its place, a full device) is reported, naming the file,
// and nothing reaches the screen.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/params_from_line.h"
#include "common/temp_dir.h"
#include "meas/results_file.h"

namespace cgpotts {
namespace {

namespace fs = std::filesystem;

using testing_support::read_file;

class ResultsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    dir_ = tmp_.path();
    fs::current_path(dir_);

    p_ = testing_support::params_from_line("8 3 0 5 2 7 4");
    allocate(s_, 4);
    clear(s_);
    for (int i = 1; i <= 14; ++i) {
      s_.ave[i] = 0.1 * i;
      s_.dev[i] = 0.001 * i;
      s_.cor[i] = -0.01 * i;
    }
    for (int j = 1; j <= 4; ++j) s_.obs(1, j) = j;
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  // write2file with standard output captured.
  bool run(std::string* screen, std::string* err) {
    testing::internal::CaptureStdout();
    const bool ok = write2file(p_, s_, 4, t_, err);
    *screen = testing::internal::GetCapturedStdout();
    return ok;
  }

  testing_support::TempDir tmp_;
  fs::path old_cwd_, dir_;
  Params p_;
  Stats s_;
  Timings t_{60.0, 120.0, 6.0};
};

TEST_F(ResultsFileTest, SmallCorrelationsGoToTheClusterFile) {
  s_.prt = true;
  std::string screen, err;
  ASSERT_TRUE(run(&screen, &err)) << err;
  EXPECT_EQ(read_file(dir_ / "q3.00_Cluster.txt"), results_file_text(p_, s_));
  EXPECT_FALSE(fs::exists(dir_ / "dat.big_cor"));
  EXPECT_EQ(screen, results_screen_text(p_, s_, 4, t_));
  // 16 lines: the empty line, the header line and the 14 rows, nothing more.
  const std::string file = read_file(dir_ / "q3.00_Cluster.txt");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 16);
  EXPECT_EQ(file.substr(0, 2), "\n ");
}

TEST_F(ResultsFileTest, LargeCorrelationsGoToTheBigCorFile) {
  s_.prt = false;
  std::string screen, err;
  ASSERT_TRUE(run(&screen, &err)) << err;
  EXPECT_EQ(read_file(dir_ / "dat.big_cor"), results_file_text(p_, s_));
  EXPECT_FALSE(fs::exists(dir_ / "q3.00_Cluster.txt"));
}

// A second run appends its summary after the first; earlier content stays.
TEST_F(ResultsFileTest, RunsAppend) {
  s_.prt = true;
  { std::ofstream(dir_ / "q3.00_Cluster.txt") << "earlier line\n"; }
  std::string screen, err;
  ASSERT_TRUE(run(&screen, &err)) << err;
  const std::string first = results_file_text(p_, s_);
  s_.ave[1] = 42.0;
  ASSERT_TRUE(run(&screen, &err)) << err;
  EXPECT_EQ(read_file(dir_ / "q3.00_Cluster.txt"), "earlier line\n" + first + results_file_text(p_, s_));
}

// A directory where the results file should be, and a results file that is
// a symbolic link to a full device: false, a reason naming the file, and
// nothing on the screen.
TEST_F(ResultsFileTest, UnwritableResultsFile) {
  struct Case {
    bool prt;
    const char* name;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {true, "q3.00_Cluster.txt", [](const fs::path& p) { fs::create_directory(p); }},
      {false, "dat.big_cor", [](const fs::path& p) { fs::create_symlink("/dev/full", p); }},
  };
  for (const Case& c : cases) {
    if (!c.prt && !fs::exists("/dev/full")) continue;
    c.make(dir_ / c.name);
    s_.prt = c.prt;
    std::string screen, err;
    EXPECT_FALSE(run(&screen, &err)) << c.name;
    EXPECT_EQ(screen, "") << c.name;
    EXPECT_EQ(err.rfind("cannot", 0), 0u) << err;
    EXPECT_NE(err.find("results file"), std::string::npos) << err;
    EXPECT_NE(err.find(c.name), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
  }
}

// Standard output on a full device: the results file is still complete, but
// the call fails, so the run cannot end as a success.
TEST_F(ResultsFileTest, UnwritableScreen) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  s_.prt = true;
  std::fflush(stdout);
  const int saved = ::dup(1);
  ASSERT_GE(saved, 0);
  ::dup2(full, 1);
  std::string err;
  const bool ok = write2file(p_, s_, 4, t_, &err);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(full);
  EXPECT_FALSE(ok);
  EXPECT_NE(err.find("standard output"), std::string::npos) << err;
  EXPECT_EQ(read_file(dir_ / "q3.00_Cluster.txt"), results_file_text(p_, s_));
}

}  // namespace
}  // namespace cgpotts
