// The run summary and series files of real runs: q = 1, whose sweeps are
// independent (tau_int exactly 1/2); rows equal to the printed table; the
// same files from a run continued from its checkpoint; a summary that
// cannot be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/run_binary.h"

namespace cgpotts::e2e {
namespace {

using nlohmann::json;

struct TableRow {
  int row = 0;
  double mean = 0, error = 0, cor = 0;
};

// The 14 rows of the table on standard output.
std::vector<TableRow> printed_table(const std::string& out) {
  std::vector<TableRow> rows;
  const auto lines = lines_of(out);
  auto it = std::find(lines.begin(), lines.end(), "   Obs          Ave                   Dev               Cor");
  if (it == lines.end()) return rows;
  for (++it; it != lines.end() && rows.size() < 14; ++it) {
    std::istringstream in(*it);
    TableRow r;
    in >> r.row >> r.mean >> r.error >> r.cor;
    if (!in) break;
    rows.push_back(r);
  }
  return rows;
}

// The table prints 12 significant digits (the correlation 5 decimals): the
// summary's full doubles round to them.
void expect_rows_equal_table(const json& summary, const std::string& out) {
  const auto table = printed_table(out);
  ASSERT_EQ(table.size(), 14u);
  ASSERT_EQ(summary["rows"].size(), 14u);
  for (int r = 0; r < 14; ++r) {
    const json& row = summary["rows"][r];
    EXPECT_EQ(row["row"], table[r].row);
    EXPECT_NEAR(row["mean"].get<double>(), table[r].mean, 5e-12 * std::fabs(table[r].mean) + 1e-300) << r + 1;
    EXPECT_NEAR(row["error"].get<double>(), table[r].error, 5e-12 * std::fabs(table[r].error) + 1e-300) << r + 1;
    EXPECT_NEAR(row["block_correlation"].get<double>(), table[r].cor, 5.000001e-6) << r + 1;
  }
}

std::map<std::string, std::string> contents(const TempDir& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : dir.files()) out[name] = read_file(dir / name);
  return out;
}

// At q = 1 every spin is equal and each sweep draws its bonds afresh: the
// bond density and the cluster moment of successive samples are
// independent, tau_int = 1/2 exactly. The energy and m2 are constant.
TEST(RunSummary, QOneRunHasTauOneHalfAndRowsEqualTheTable) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), "8 1 1 1000 1 5 20\n", {"--summary", "s.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json j = json::parse(read_file(dir / "s.json"));
  expect_rows_equal_table(j, r.out);
  for (const char* s : {"bond_density", "cluster_s2"}) {
    const json& x = j["series"][s];
    ASSERT_TRUE(x["tau_int"].is_number()) << s;
    const double tau = x["tau_int"].get<double>(), err = x["tau_int_error"].get<double>();
    std::printf("q = 1, %s: tau_int %.4f +- %.4f, window %d\n", s, tau, err, x["window"].get<int>());
    EXPECT_NEAR(tau, 0.5, 2.0 * err) << s;
    EXPECT_LT(err, 0.02) << s;
    EXPECT_FALSE(x["slow_mode"].get<bool>());
  }
  for (const char* s : {"energy", "m2"}) {
    EXPECT_TRUE(j["series"][s]["tau_int"].is_null()) << s;
    EXPECT_EQ(j["series"][s]["variance"].get<double>(), 0.0) << s;
  }
  EXPECT_EQ(j["series"]["energy"]["mean"].get<double>(), -1.0);
  EXPECT_EQ(j["parameters"]["q"].get<double>(), 1.0);
  EXPECT_TRUE(std::filesystem::exists(dir / j["files"]["results"].get<std::string>()));
  for (const auto& name : j["files"]["autocorrelation"])
    EXPECT_TRUE(std::filesystem::exists(dir / name.get<std::string>()));
}

// The series file of a real run, read by h5py: the parameters, N samples
// of each series whose mean is the summary's, and NBlck block means whose
// mean is the table's row (within the rounding of two summation orders).
TEST(RunSummary, SeriesFileOfARealRunReadByH5py) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), "8 2 2 100 2 11 10\n", {"--summary", "s.json", "--series", "s.h5"});
  ASSERT_EQ(r.status, 0) << r.err;
  write_file(dir / "read.py",
             "import h5py, json\n"
             "f = h5py.File('s.h5', 'r')\n"
             "print(json.dumps({'L': int(f.attrs['L']), 'NBlck': int(f.attrs['NBlck']),\n"
             "  'convention': f.attrs['tau_convention'].decode() if isinstance(f.attrs['tau_convention'], bytes)\n"
             "                else str(f.attrs['tau_convention']),\n"
             "  'series': {k: [float(v) for v in f['series'][k][()]] for k in f['series']},\n"
             "  'blocks': {k: [float(v) for v in f['block_means'][k][()]] for k in f['block_means']}}))\n");
  const char* py = std::getenv("CGPOTTS_PYTHON");
  const std::string cmd = "cd " + shell_quote(dir.path().string()) + " && " +
                          shell_quote(py ? py : "/usr/bin/python3") + " read.py > read.json";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "h5py could not read the file (python3-h5py installed?)";
  const json h = json::parse(read_file(dir / "read.json"));
  const json j = json::parse(read_file(dir / "s.json"));
  EXPECT_EQ(h["L"], 8);
  EXPECT_EQ(h["NBlck"], 10);
  EXPECT_EQ(h["convention"], j["tau_convention"]);
  ASSERT_EQ(h["series"].size(), 5u);
  for (const char* s : {"energy", "m2", "bond_density", "cluster_s2"}) {
    const auto& x = h["series"][s];
    ASSERT_EQ(x.size(), 1000u) << s;
    double sum = 0.0;
    for (const auto& v : x) sum += v.get<double>();
    const double mean = j["series"][s]["mean"].get<double>();
    EXPECT_NEAR(sum / 1000.0, mean, 1e-13 * std::fabs(mean)) << s;
  }
  for (const auto& v : h["series"]["alt_fraction"]) EXPECT_EQ(v.get<double>(), 0.0);
  ASSERT_EQ(h["blocks"].size(), 12u);
  for (int row = 1; row <= 12; ++row) {
    const std::string name = j["rows"][row - 1]["name"];
    const auto& b = h["blocks"][name];
    ASSERT_EQ(b.size(), 10u) << name;
    double sum = 0.0;
    for (const auto& v : b) sum += v.get<double>();
    const double mean = j["rows"][row - 1]["mean"].get<double>();
    EXPECT_NEAR(sum / 10.0, mean, 1e-13 * std::fabs(mean) + 1e-300) << name;
  }
}

// A continued run writes the same summary and series file, byte for byte,
// as the uninterrupted one (neither holds a time), and its documented
// files are the same as without the options.
TEST(RunSummary, ContinuedRunWritesTheSameFiles) {
  const std::string params = "16 2 2 50 2 12345 4\n";
  const std::vector<std::string> opts = {"--summary", "run.json", "--series", "run.h5"};
  TempDir plain, whole, pieces;
  ASSERT_EQ(run_cgpotts(plain.path(), params).status, 0);
  RunResult w = run_cgpotts(whole.path(), params, opts);
  ASSERT_EQ(w.status, 0) << w.err;
  std::vector<std::string> first = opts;
  for (const char* a : {"--checkpoint", "run.ckpt", "--stop-after-sweeps", "150"}) first.push_back(a);
  RunResult a = run_cgpotts(pieces.path(), params, first);
  ASSERT_EQ(a.status, 75) << a.err;
  EXPECT_FALSE(std::filesystem::exists(pieces / "run.json"));
  std::vector<std::string> rest = opts;
  for (const char* x : {"--checkpoint", "run.ckpt"}) rest.push_back(x);
  RunResult b = run_cgpotts(pieces.path(), "", rest);
  ASSERT_EQ(b.status, 0) << b.err;
  const auto expected = contents(whole), documented = contents(plain);
  auto got = contents(pieces);
  EXPECT_EQ(got.erase("run.ckpt"), 1u);  // the completion record
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(got.count(name)) << name;
    EXPECT_TRUE(got.at(name) == text) << name << " differs";
    if (name != "run.json" && name != "run.h5") {
      EXPECT_TRUE(documented.at(name) == text) << name;
    }
  }
  EXPECT_EQ(documented.size() + 2, expected.size());
  const json j = json::parse(expected.at("run.json"));
  EXPECT_EQ(j["files"]["series"], "run.h5");
  EXPECT_EQ(j["parameters"]["NBlck"], 4);
}

// A summary or series file that cannot be made is refused before the run
// starts (one line naming it, nothing written); options that name the same
// file twice, or the checkpoint, are refused as bad options.
TEST(RunSummary, UnwritableOrCollidingFilesAreRefusedBeforeTheRun) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--summary", "no/such/dir/s.json"},
       3,
       "cgpotts: cannot write 'no/such/dir/s.json': No such file or directory\n"},
      {{"--series", "no/such/dir/s.h5"}, 3, "cgpotts: cannot write 'no/such/dir/s.h5': No such file or directory\n"},
      {{"--summary", "."}, 3, "cgpotts: cannot write '.': Is a directory\n"},
      {{"--summary", "x", "--series", "x"}, 2, "cgpotts: --summary and --series name the same file 'x'\n"},
      // clang-format off
      {{"--summary", "run.ckpt", "--checkpoint", "run.ckpt"}, 2, "cgpotts: --summary 'run.ckpt' names the checkpoint file\n"},
      {{"--progress-file", "no/such/dir/p.json"}, 3, "cgpotts: cannot write 'no/such/dir/p.json': No such file or directory\n"},
      {{"--progress-file", "x", "--summary", "x"}, 2, "cgpotts: --summary and --progress-file name the same file 'x'\n"},
      // clang-format on
      {{"--series", "x", "--progress-file", "x"}, 2, "cgpotts: --series and --progress-file name the same file 'x'\n"},
      {{"--progress-file", "run.ckpt", "--checkpoint", "run.ckpt"},
       2,
       "cgpotts: --progress-file 'run.ckpt' names the checkpoint file\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunResult r = run_cgpotts(dir.path(), "8 2 2 100 1 3 4\n", c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(dir.files().empty()) << c.args[1];
  }
}

// The libraries that a plain run does not use are opened only by what needs
// them: the program is linked with none of them (HDF5 and the network and
// TLS libraries it loads, GSL, FFTW, toml++). A copy of the program without
// its modules still runs, prints the exact values and its help, and refuses
// what needs a module with one line naming it (--summary and --series
// before the run); with the tools module but not the HDF5 writer, it writes
// summaries and refuses only --series.
TEST(RunSummary, TheModulesAreLoadedOnlyByWhatNeedsThem) {
  TempDir dir;
  const std::string libs = (dir / "ldd.txt").string();
  ASSERT_EQ(std::system(("ldd " + shell_quote(binary()) + " > " + shell_quote(libs)).c_str()), 0);
  const std::string linked = read_file(libs);
  EXPECT_NE(linked.find("libc.so"), std::string::npos) << linked;
  for (const char* lib : {"hdf5", "curl", "ssl", "gnutls", "krb5", "gsl", "fftw", "toml"})
    EXPECT_EQ(linked.find(lib), std::string::npos) << lib;
  const std::filesystem::path built_modules = std::filesystem::path(binary()).parent_path() / "../lib/cgpotts";
  // alone/cgpotts: no module; tools/bin/cgpotts: the tools module only.
  for (const char* folder : {"alone", "tools/bin", "tools/lib/cgpotts"})
    std::filesystem::create_directories(dir / folder);
  for (const char* copy : {"alone/cgpotts", "tools/bin/cgpotts"}) {
    std::filesystem::copy_file(binary(), dir / copy);
    std::filesystem::permissions(dir / copy, std::filesystem::perms::owner_all);
  }
  std::filesystem::copy_file(built_modules / "cgpotts-tools.so", dir / "tools/lib/cgpotts/cgpotts-tools.so");
  const std::string tools = (dir / "alone/../lib/cgpotts/cgpotts-tools.so").string();
  const std::string writer = (dir / "tools/bin/../lib/cgpotts/cgpotts-series.so").string();
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    std::string err_begins;  // empty: a complete run or command, nothing on standard error
    const char* file;        // written by a complete run; null: none
  };
  const std::vector<Case> cases = {
      {"alone/cgpotts", {}, 0, "", "dat.big_cor"},
      {"alone/cgpotts", {"exact", "8", "2"}, 0, "", nullptr},
      {"alone/cgpotts", {"--help"}, 0, "", nullptr},
      {"alone/cgpotts",
       {"--summary", "s.json"},
       3,
       "cgpotts: --summary 's.json' cannot be written: the tools module '" + tools + "' cannot be loaded: ",
       nullptr},
      {"alone/cgpotts",
       {"--series", "s.h5"},
       3,
       "cgpotts: --series 's.h5' cannot be written: the tools module '" + tools + "' cannot be loaded: ",
       nullptr},
      {"alone/cgpotts",
       {"campaign", "status", "."},
       2,
       "cgpotts campaign: the tools module '" + tools + "' cannot be loaded: ",
       nullptr},
      {"alone/cgpotts",
       {"validate", "--quick"},
       2,
       "cgpotts validate: the tools module '" + tools + "' cannot be loaded: ",
       nullptr},
      {"tools/bin/cgpotts", {"--summary", "s.json"}, 0, "", "s.json"},
      {"tools/bin/cgpotts",
       {"--series", "s.h5"},
       3,
       "cgpotts: --series 's.h5' cannot be written: the HDF5 writer module '" + writer + "' cannot be loaded: ",
       nullptr},
  };
  const char* before = std::getenv("CGPOTTS_BIN");
  const std::string saved = before ? before : "";
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path run = dir / ("run" + std::to_string(n++));
    std::filesystem::create_directory(run);
    setenv("CGPOTTS_BIN", (dir / c.program).c_str(), 1);
    const RunResult r = run_cgpotts(run, "8 2 2 100 1 3 4\n", c.args);
    const std::string what = std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]);
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    if (c.err_begins.empty()) {
      EXPECT_EQ(r.err, "") << what;
      EXPECT_NE(r.out, "") << what;
    } else {
      EXPECT_EQ(r.err.rfind(c.err_begins, 0), 0u) << what << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
      EXPECT_EQ(r.out, "") << what;
      EXPECT_TRUE(std::filesystem::is_empty(run)) << what;
    }
    if (c.file) {
      EXPECT_TRUE(std::filesystem::exists(run / c.file)) << what;
    }
  }
  if (before) setenv("CGPOTTS_BIN", saved.c_str(), 1);
  else unsetenv("CGPOTTS_BIN");
}

// A tools module of another layout, or one without the entry, is refused
// with one line naming it, and nothing of it is called.
TEST(RunSummary, AToolsModuleOfAnotherBuildIsRefused) {
  struct Case {
    const char* module;
    std::string says;
  };
  const std::vector<Case> cases = {{CGPOTTS_TOOLS_MODULE_OTHER_LAYOUT, "' is of another version than the program"},
                                   {CGPOTTS_TOOLS_MODULE_NO_ENTRY, "' has no cgpotts_tools_module"}};
  const char* before = std::getenv("CGPOTTS_BIN");
  const std::string saved = before ? before : "";
  const std::string program = binary();
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "lib/cgpotts");
    std::filesystem::copy_file(program, dir / "bin/cgpotts");
    std::filesystem::permissions(dir / "bin/cgpotts", std::filesystem::perms::owner_all);
    std::filesystem::copy_file(c.module, dir / "lib/cgpotts/cgpotts-tools.so");
    const std::string module = (dir / "bin/../lib/cgpotts/cgpotts-tools.so").string();
    setenv("CGPOTTS_BIN", (dir / "bin/cgpotts").c_str(), 1);
    std::filesystem::create_directory(dir / "run");
    const RunResult summary = run_cgpotts(dir / "run", "8 2 2 100 1 3 4\n", {"--summary", "s.json"});
    const RunResult campaign = run_cgpotts(dir / "run", "", {"campaign", "status", "."});
    EXPECT_EQ(summary.status, 3) << summary.err;
    EXPECT_EQ(summary.err,
              "cgpotts: --summary 's.json' cannot be written: the tools module '" + module + c.says + "\n");
    EXPECT_EQ(campaign.status, 2) << campaign.err;
    EXPECT_EQ(campaign.err, "cgpotts campaign: the tools module '" + module + c.says + "\n");
    EXPECT_EQ(summary.out + campaign.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "run"));
  }
  if (before) setenv("CGPOTTS_BIN", saved.c_str(), 1);
  else unsetenv("CGPOTTS_BIN");
}

// At the end of the run, a summary or series file that would replace one of
// the run's documented files is not written: one line naming both, exit
// status 3, the documented files complete and intact.
TEST(RunSummary, NeverReplacesADocumentedFile) {
  const std::string params = "8 2 2 100 1 3 4\n";
  TempDir plain;
  ASSERT_EQ(run_cgpotts(plain.path(), params).status, 0);
  const auto documented = contents(plain);
  ASSERT_EQ(documented.size(), 5u);
  for (const auto& [name, text] : documented)
    for (const std::string option : {"--summary", "--series"}) {
      TempDir dir;
      RunResult r = run_cgpotts(dir.path(), params, {option, name});
      EXPECT_EQ(r.status, 3) << option << " " << name;
      const std::string what = name.rfind("nor_cor", 0) == 0 ? "autocorrelation file" : "results file";
      EXPECT_EQ(r.err, "cgpotts: cannot write '" + name + "': it is the run's " + what + " '" + name + "'\n");
      EXPECT_EQ(contents(dir), documented) << option << " " << name;
    }
  // With a checkpoint, the documented files are complete and the checkpoint
  // keeps the summary as missing: run again with a name that can be
  // written, only the summary is written, and the checkpoint becomes the
  // completion record.
  TempDir dir;
  const std::string results = documented.begin()->first;
  RunResult r = run_cgpotts(dir.path(), params, {"--checkpoint", "run.ckpt", "--summary", results});
  EXPECT_EQ(r.status, 3);
  auto after = contents(dir);
  EXPECT_EQ(after.erase("run.ckpt"), 1u);
  EXPECT_EQ(after, documented);
  r = run_cgpotts(dir.path(), params, {"--checkpoint", "run.ckpt", "--summary", "run.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");  // every line of standard output was printed by the first piece
  after = contents(dir);
  EXPECT_EQ(after.erase("run.ckpt"), 1u);
  EXPECT_EQ(after.erase("run.json"), 1u);
  EXPECT_EQ(after, documented);
  r = run_cgpotts(dir.path(), params, {"--checkpoint", "run.ckpt", "--summary", "run.json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("already complete"), std::string::npos) << r.err;
}

// q = 4, L = 8: the chain tunnels every 35 sweeps or so; over 100000
// sweeps the share of samples in the ordered phase agrees with the exact
// weight within 3 of its errors, there are thousands of events and nothing
// to warn of. At L = 32 a run of 2000 sweeps does not tunnel at all (the
// time between events is thousands of sweeps there): the summary warns,
// while every windowed estimate inside the one phase looks healthy.
TEST(RunSummary, TunnellingOfQFourRuns) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), "8 4 100 1000 1 7 100\n", {"--summary", "s.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  json j = json::parse(read_file(dir / "s.json"));
  const json& t = j["tunnelling"];
  ASSERT_TRUE(t["ordered_fraction"]["value"].is_number()) << t.dump();
  const double value = t["ordered_fraction"]["value"].get<double>(),
               error = t["ordered_fraction"]["error"].get<double>();
  const double exact = t["ordered_fraction"]["exact"].get<double>();
  std::printf("q = 4, L = 8: ordered %.4f +- %.4f, exact %.4f, %lld events, %.1f sweeps between\n", value, error, exact,
              t["events"].get<long long>(), t["sweeps_between_events"].get<double>());
  EXPECT_NEAR(value, exact, 3.0 * error);
  EXPECT_LT(error, 0.02);
  // Thousands of events: the error rests on hundreds of degrees of freedom.
  EXPECT_GT(t["ordered_fraction"]["error_degrees_of_freedom"].get<double>(), 100.0);
  EXPECT_GE(t["events"].get<long long>(), 1000);
  EXPECT_NEAR(t["sweeps_between_events"].get<double>(), 100000.0 / t["events"].get<double>(), 1e-9);
  EXPECT_LT(t["dividing_energy"].get<double>(), -0.3);
  for (const auto& code : j["checks"]["warning_codes"]) EXPECT_NE(code, "few-tunnelling-events");

  r = run_cgpotts(dir.path(), "32 4 10 200 1 3 10\n", {"--summary", "t.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  j = json::parse(read_file(dir / "t.json"));
  EXPECT_LT(j["tunnelling"]["events"].get<long long>(), 20);
  bool warned = false;
  for (const auto& code : j["checks"]["warning_codes"]) warned = warned || code == "few-tunnelling-events";
  EXPECT_TRUE(warned) << j["checks"].dump(1);
}

// With nw = 0 every sample is the start configuration: with --summary the
// warning goes to standard error too; without options standard error stays
// as it was, empty.
TEST(RunSummary, NoSweepsBetweenSamplesWarnsOnStandardError) {
  TempDir dir;
  RunResult r = run_cgpotts(dir.path(), "4 2 10 100 0 7 10\n", {"--summary", "s.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "cgpotts: warning: no sweeps between two samples (nw = 0): every sample measures the same "
            "configuration; no error or autocorrelation time in the summary is one of the equilibrium\n");
  r = run_cgpotts(dir.path(), "4 2 10 100 0 7 10\n", {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace cgpotts::e2e
