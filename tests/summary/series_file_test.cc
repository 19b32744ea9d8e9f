// The HDF5 series file read back by the HDF5 tools and by h5py, the way
// users read it: every sample and block mean bit for bit, the attributes,
// and a failure that names the file.
#include "summary/series_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>

#include "analysis/processes.h"
#include "common/temp_dir.h"
#include "run_fixture.h"

namespace cgpotts {
namespace {

using nlohmann::json;
using testing::RunFixture;

// Runs a command and returns its standard output; the test fails when it
// cannot be run or exits with a failure.
std::string output_of(const std::string& command) {
  std::string out;
  // Only standard output comes through the pipe; the command's standard error goes where the
  // test's own goes.
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command and gives its wait status, which is nonzero for a failing exit
  // code and for a death by signal. Reading to the end first keeps a command with much output from
  // blocking on a full pipe.
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << command << " failed:\n" << out;
  return out;
}

// Inside single quotes the shell takes every character literally except the quote itself, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Debian's Python, which has h5py (python3-h5py); CGPOTTS_PYTHON overrides.
std::string python() {
  const char* p = std::getenv("CGPOTTS_PYTHON");
  return p ? p : "/usr/bin/python3";
}

// A series file written from 5 blocks of 300 samples, 1500 per series, with the record kept to
// compare against. The member order matters: path is built from dir, so dir must be declared
// first.
struct Written {
  testing_support::TempDir dir;
  RunFixture f{300, 5, 2};
  std::string path = (dir / "series.h5").string();
  Written() {
    std::mt19937_64 gen(8);
    for (int c = 1; c <= kSeries; ++c) {
      // Each series gets its own correlation, 0.2 times its column number, so columns written in
      // the wrong order do not compare equal.
      const auto x = testing::ar1(f.series.totsamp, 0.2 * c, gen);
      std::copy(x.begin(), x.end(), f.column(c).begin());
    }
    // Values differ between the rows of a block and between the blocks of a row. Dividing by 3
    // leaves most of them without a finite binary fraction, so a detour through single precision
    // would show. The two alt_fraction rows keep the fixture's 0.
    for (int j = 1; j <= 5; ++j)
      for (int i = 1; i <= kObservables; ++i)
        if (i != kAltFraction && i != kAltFractionSq) f.blocks.obs(i, j) = std::ldexp(1.0 + i, -j) / 3.0;
    std::string err;
    // A constructor cannot use ASSERT, which returns a value from the function, so a failed write
    // is recorded here and the test goes on.
    EXPECT_TRUE(write_series_file(f.record(), path, &err)) << err;
  }
};

TEST(SeriesFile, H5pyReadsEverySampleAndBlockMeanBitForBit) {
  Written w;
  const std::string script =
      "import h5py, json, sys\n"
      "f = h5py.File(sys.argv[1], 'r')\n"
      "out = {'attrs': {k: (v.decode() if isinstance(v, bytes) else v.item() if hasattr(v, 'item') else v)\n"
      "                 for k, v in f.attrs.items()},\n"
      "       'series': {k: [float(v) for v in f['series'][k][()]] for k in f['series']},\n"
      "       'rows': {k: int(f['series'][k].attrs['row']) for k in f['series']},\n"
      "       'blocks': {k: [float(v) for v in f['block_means'][k][()]] for k in f['block_means']}}\n"
      "print(json.dumps(out))\n";
  const std::string script_path = (w.dir / "read.py").string();
  testing_support::write_file(script_path, script);
  const json j =
      json::parse(output_of(shell_quoted(python()) + " " + shell_quoted(script_path) + " " + shell_quoted(w.path)));
  const json& a = j["attrs"];
  EXPECT_EQ(a["format"], "cgpotts-series");
  EXPECT_EQ(a["version"], 1);
  EXPECT_EQ(a["tau_convention"], "tau_int = 1/2 + sum_{t>=1} rho(t)");
  EXPECT_EQ(a["L"], 4);
  EXPECT_EQ(a["q"].get<double>(), 2.0);
  EXPECT_EQ(a["Ntoss"], 10);
  EXPECT_EQ(a["Nsamp"], 300);
  EXPECT_EQ(a["nw"], 2);
  EXPECT_EQ(a["Seed"], 7);
  EXPECT_EQ(a["NBlck"], 5);
  EXPECT_EQ(a["V"], 16);
  EXPECT_EQ(a["samples"], 1500);
  EXPECT_EQ(a["pb"].get<double>(), w.f.par.pb);
  EXPECT_EQ(a["fpb"].get<double>(), w.f.par.fpb);
  const json& s = j["series"];
  ASSERT_EQ(s.size(), 5u);
  for (int c = 1; c <= kSeries; ++c) {
    const auto& got = s[kSeriesNames[c]];
    ASSERT_EQ(got.size(), 1500u) << kSeriesNames[c];
    for (std::size_t i = 0; i < got.size(); ++i)
      ASSERT_EQ(got[i].get<double>(), w.f.series.column(c)[i]) << kSeriesNames[c] << " sample " << i;
    EXPECT_EQ(j["rows"][kSeriesNames[c]], kSeriesRow[c]);
  }
  ASSERT_EQ(s["alt_fraction"].size(), 1500u);
  for (const auto& v : s["alt_fraction"]) ASSERT_EQ(v.get<double>(), 0.0);
  ASSERT_EQ(j["blocks"].size(), 12u);
  for (int i = 1; i <= kObservables; ++i) {
    const auto& got = j["blocks"][kRowNames[i]];
    ASSERT_EQ(got.size(), 5u) << kRowNames[i];
    for (int b = 1; b <= 5; ++b) EXPECT_EQ(got[b - 1].get<double>(), w.f.blocks.obs(i, b)) << kRowNames[i] << b;
  }
  EXPECT_EQ(w.dir.files(), (std::vector<std::string>{"read.py", "series.h5"}));
}

// h5dump, the library's own tool, reads the file: its layout and a value
// written exactly (block 1 of energy: 2/2/3 = 0.333...).
TEST(SeriesFile, H5dumpReadsTheLayout) {
  Written w;
  // With -H h5dump prints the structure without the data, so these matches concern names and
  // shapes alone.
  const std::string header = output_of("h5dump -H " + shell_quoted(w.path));
  for (const char* name : {"GROUP \"series\"", "DATASET \"energy\"", "DATASET \"alt_fraction\"",
                           "GROUP \"block_means\"", "DATASET \"alt_fraction_sq\"", "ATTRIBUTE \"tau_convention\"",
                           "DATASPACE  SIMPLE { ( 1500 ) / ( 1500 ) }", "DATASPACE  SIMPLE { ( 5 ) / ( 5 ) }"})
    EXPECT_NE(header.find(name), std::string::npos) << name << "\n" << header;
  EXPECT_EQ(header.find("specific_heat"), std::string::npos);  // twelve observables, not the derived rows
  // 17 significant digits identify a double uniquely, so the text match below stands for an exact
  // one.
  const std::string value = output_of("h5dump -m %.17g -d /block_means/energy " + shell_quoted(w.path));
  EXPECT_NE(value.find("0.33333333333333331"), std::string::npos) << value;
  const std::string attr = output_of("h5dump -a /tau_convention " + shell_quoted(w.path));
  EXPECT_NE(attr.find("\"tau_int = 1/2 + sum_{t>=1} rho(t)\""), std::string::npos) << attr;
}

TEST(SeriesFile, FailureNamesTheFileAndLeavesNothing) {
  // The fixture has already written a good file; the failing write goes to a directory that does
  // not exist.
  Written w;
  std::string err;
  const std::string bad = (w.dir / "missing" / "s.h5").string();
  EXPECT_FALSE(write_series_file(w.f.record(), bad, &err));
  // rfind from position 0 can match only at the start, so this tests the message's prefix.
  EXPECT_EQ(err.rfind("cannot write '" + bad + "': ", 0), 0u) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
  EXPECT_EQ(w.dir.files(), std::vector<std::string>{"series.h5"});
}

}  // namespace
}  // namespace cgpotts
