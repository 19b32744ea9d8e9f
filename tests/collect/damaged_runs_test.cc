// Runs that are missing, unfinished, failed or damaged: each is listed on
// one line with its reason and left out of the tables' values; only the
// unreadable ones make the exit status non-zero, and only after every output
// has been written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

#include "collect/run_folders.h"
#include "rundir/run_folder_lock.h"

namespace cgpotts::collect_test {
namespace {

// One way to spoil a run. The tests first write a good run into the folder and then call make, so
// each entry needs to change only what its reason is about. Unless the name has no number after
// "Seed", that number is the seed of the run.
struct Damage {
  std::string name;    // the run folder below runs/
  std::string status;  // as collect reports it
  std::string reason;  // a piece of the reason
  // Makes the folder from a good synthetic run of its parameters.
  std::function<void(const fs::path& dir, const Synthetic& s)> make;
};

// Halves the file by bytes, so the cut may fall in the middle of a line or a number.
void cut_in_half(const fs::path& file) {
  const std::string text = read_file(file);
  write_file(file, text.substr(0, text.size() / 2));
}

const std::vector<Damage>& damages() {
  static const std::vector<Damage> all = {
      {"L8_q2_Seed11", "corrupt", "summary.json: truncated or not JSON",
       [](const fs::path& d, const Synthetic&) { cut_in_half(d / "summary.json"); }},
      {"L8_q2_Seed12", "corrupt", "summary.json: \"rows\" does not hold the 14 table rows",
       [](const fs::path& d, const Synthetic&) {
         auto j = nlohmann::json::parse(read_file(d / "summary.json"));
         j["rows"].erase(13);
         write_file(d / "summary.json", j.dump());
       }},
      {"L8_q2_Seed13", "corrupt", "summary.json: a key is missing or of the wrong type",
       [](const fs::path& d, const Synthetic&) {
         auto j = nlohmann::json::parse(read_file(d / "summary.json"));
         j["rows"][2]["mean"] = "0.5";
         write_file(d / "summary.json", j.dump());
       }},
      {"L8_q2_Seed14", "corrupt", "summary.json is of another run (L=8 q=2 Ntoss=1 Nsamp=1000 nw=1 Seed=99",
       [](const fs::path& d, const Synthetic&) {
         auto j = nlohmann::json::parse(read_file(d / "summary.json"));
         j["parameters"]["Seed"] = 99;
         write_file(d / "summary.json", j.dump());
       }},
      // The results file of another seed copied over this run's.
      {"L8_q2_Seed15", "corrupt", "results file does not match params (L=8 q=2 Ntoss=1 Nsamp=1000 nw=1 Seed=15",
       [](const fs::path& d, const Synthetic& s) {
         fs::remove(d / "summary.json");
         Synthetic other = s;
         other.line = "8 2 1 1000 1 16 10";
         TempDir t;
         const std::string name = write_synthetic(t.path(), other);
         fs::copy_file(t / name, d / name, fs::copy_options::overwrite_existing);
       }},
      {"L8_q2_Seed16", "corrupt", "q2.00_Cluster.txt: line 8: the addition ends after 6 of its 14 rows",
       [](const fs::path& d, const Synthetic&) {
         fs::remove(d / "summary.json");
         const auto lines = e2e::lines_of(read_file(d / "q2.00_Cluster.txt"));
         std::string text;
         for (int i = 0; i < 8; ++i) text += lines[i] + "\n";
         write_file(d / "q2.00_Cluster.txt", text);
       }},
      {"L8_q2_Seed17", "corrupt", "no results file",
       [](const fs::path& d, const Synthetic&) { fs::remove(d / "q2.00_Cluster.txt"); }},
      {"L8_q2_Seed18", "corrupt",
       "params: ", [](const fs::path& d, const Synthetic&) { write_file(d / "params", "8 two 1 1000\n"); }},
      {"L8_q2_Seed19", "corrupt", "exit_status: not an exit status (\"zero",
       [](const fs::path& d, const Synthetic&) { write_file(d / "exit_status", "zero\n"); }},
      {"L8_q2_Seed20", "corrupt", "params is not the run the folder's name says (L 8 in the name, 16",
       [](const fs::path& d, const Synthetic&) { write_file(d / "params", "16 2 1 1000 1 20 10\n"); }},
      // An edited summary: its mean of m2 no longer the results file's.
      {"L8_q2_Seed27", "corrupt",
       "summary.json: row 3 (m2) mean 3.0270001 is not the q2.00_Cluster.txt's 3.027 to its printed precision",
       [](const fs::path& d, const Synthetic&) {
         auto j = nlohmann::json::parse(read_file(d / "summary.json"));
         j["rows"][2]["mean"] = 3.0270001;
         write_file(d / "summary.json", j.dump());
       }},
      // A real checkpoint of the run, a few sweeps in.
      {"L8_q2_Seed21", "incomplete", "stopped at a checkpoint (exit status 75)",
       [](const fs::path& d, const Synthetic& s) {
         for (const char* f : {"summary.json", "q2.00_Cluster.txt"}) fs::remove(d / f);
         const RunResult r =
             e2e::run_cgpotts(d, s.line + "\n", {"--checkpoint", "run.ckpt", "--stop-after-sweeps", "5"});
         ASSERT_EQ(r.status, 75) << r.err;
         write_file(d / "exit_status", "75\n");
       }},
      // Running: its lock is held (by this process, until it ends).
      {"L8_q2_Seed22", "incomplete", "not finished (no exit status yet)",
       [](const fs::path& d, const Synthetic&) {
         for (const char* f : {"summary.json", "exit_status", "q2.00_Cluster.txt"}) fs::remove(d / f);
         static std::vector<std::unique_ptr<rundir::RunFolderLock>> held;
         held.push_back(std::make_unique<rundir::RunFolderLock>());
         std::string err;
         ASSERT_EQ(held.back()->try_lock(d.string(), &err), 1) << err;
       }},
      {"L8_q2_Seed23", "missing", "not started",
       [](const fs::path& d, const Synthetic&) {
         for (const auto& e : fs::directory_iterator(d))
           if (e.path().filename() != "params") fs::remove(e.path());
       }},
      {"L8_q2_Seed24", "failed", "exit status 3: cgpotts: cannot write 'q2.00_Cluster.txt': No space left on device",
       [](const fs::path& d, const Synthetic&) {
         fs::remove(d / "summary.json");
         write_file(d / "exit_status", "3\n");
         write_file(d / "stderr", "cgpotts: cannot write 'q2.00_Cluster.txt': No space left on device\n");
       }},
      // A run that could not write its own folder, recorded by the campaign.
      {"L8_q2_Seed26", "failed",
       "failed, as recorded in failed/L8_q2_Seed26: cgpotts campaign: cannot write 'exit_status'",
       [](const fs::path& d, const Synthetic&) {
         for (const char* f : {"summary.json", "exit_status"}) fs::remove(d / f);
         fs::create_directories(d.parent_path().parent_path() / "failed");
         write_file(d.parent_path().parent_path() / "failed" / d.filename(),
                    "cgpotts campaign: cannot write 'exit_status': Read-only file system\n");
       }},
      // Folders made by hand (no params).
      {"hand_pb_edited", "corrupt", "does not match the line a run of L 8, q 2.00 writes",
       [](const fs::path& d, const Synthetic&) {
         for (const char* f : {"summary.json", "params", "exit_status", "stdout", "stderr"}) fs::remove(d / f);
         std::string text = read_file(d / "q2.00_Cluster.txt");
         // The last digit of pb (columns 24-45 of the header, the second line).
         const std::size_t header = text.find('\n') + 1;
         const std::size_t e = text.find('E', header + 23);
         text[e - 1] = text[e - 1] == '1' ? '2' : '1';
         write_file(d / "q2.00_Cluster.txt", text);
       }},
      {"L16_q2_Seed25", "corrupt", "is not the run the folder's name says (L 16 in the name, 8",
       [](const fs::path& d, const Synthetic&) {
         for (const char* f : {"summary.json", "params", "exit_status", "stdout", "stderr"}) fs::remove(d / f);
       }},
  };
  return all;
}

TEST(DamagedRuns, EachIsListedWithItsReasonAndTheRestIsCollected) {
  TempDir dir;
  for (int seed : {1, 2, 3}) write_synthetic(dir / "runs" / campaign_name(8, 2, seed), synthetic(8, 2, seed));
  for (const Damage& d : damages()) {
    const std::string seed = d.name.substr(d.name.rfind("Seed") == std::string::npos ? 0 : d.name.rfind("Seed") + 4);
    const Synthetic s = synthetic(8, 2, std::atoi(seed.c_str()) ? std::atoi(seed.c_str()) : 30);
    write_synthetic(dir / "runs" / d.name, s);
    d.make(dir / "runs" / d.name, s);
  }
  // One autocorrelation file cut short: the run is complete, its rho(t) left out of the plot.
  const Params p1 = params_of(synthetic(8, 2, 1).line);
  cut_in_half(dir / "runs" / campaign_name(8, 2, 1) / autocorr_file_name(1, p1.ident, p1.seedtag));

  const RunResult r = collect(dir.path(), {"."});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("run(s) could not be read"), std::string::npos) << r.err;
  const auto lines = e2e::lines_of(r.out);
  for (const Damage& d : damages()) {
    int found = 0;
    for (const std::string& line : lines)
      if (line.find(" runs/" + d.name + ": ") != std::string::npos) {
        ++found;
        EXPECT_EQ(line.rfind("  " + d.status + " ", 0), 0u) << line;
        EXPECT_NE(line.find(d.reason), std::string::npos) << line << "\nwanted: " << d.reason;
      }
    EXPECT_EQ(found, 1) << d.name << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("not whole blocks of 5001 lines; left out of rho_energy"), std::string::npos) << r.out;

  // Everything else is written: the good runs with their values, the others without.
  const Table t = read_table(dir / "results.csv");
  ASSERT_EQ(t.rows.size(), 3 + damages().size());
  int complete = 0;
  for (const auto& row : t.rows) {
    if (row.at("status") == "complete") {
      ++complete;
      EXPECT_NE(row.at("energy"), "") << row.at("run");
    } else {
      EXPECT_EQ(row.at("energy"), "") << row.at("run");
    }
  }
  EXPECT_EQ(complete, 3);
  const Table s = read_table(dir / "summary.csv");
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.rows[0].at("seeds"), "3");
  for (const char* f : {"fits.csv", "report.html", "plots/rho_energy.png", "plots/binder.png"})
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  const std::string report = read_file(dir / "report.html");
  EXPECT_NE(report.find("L8_q2_Seed24"), std::string::npos);
}

TEST(DamagedRuns, UnfinishedAndFailedRunsAreNoError) {
  TempDir dir;
  write_synthetic(dir / "runs" / campaign_name(8, 2, 1), synthetic(8, 2, 1));
  for (const Damage& d : damages())
    if (d.status != "corrupt") {
      // Every entry that is not corrupt has "Seed" in its name, and this line relies on it: unlike
      // the first test it has no fallback for a name without one.
      const Synthetic s = synthetic(8, 2, std::atoi(d.name.substr(d.name.rfind("Seed") + 4).c_str()));
      write_synthetic(dir / "runs" / d.name, s);
      d.make(dir / "runs" / d.name, s);
    }
  const RunResult r = collect(dir.path(), {"."});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // One good run and the five entries: seeds 21 and 22 incomplete, 23 missing, 24 and 26 failed.
  EXPECT_NE(r.out.find("6 runs, 1 complete, 2 incomplete, 1 missing, 2 failed"), std::string::npos) << r.out;
}

TEST(DamagedRuns, ABadCommandLineOrFolderIsRefused) {
  TempDir dir;
  // A plain file, to be given where a folder is needed.
  write_file(dir / "file", "x");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, "DIR is required"},
      {{"nowhere"}, "'nowhere' is not a folder"},
      {{"file"}, "'file' is not a folder"},
      {{".", "--min-L", "0"}, "--min-L '0': not a size"},
      {{".", "--min-L", "8x"}, "--min-L '8x': not a size"},
      {{".", "--series", "energy_sq"}, "--series 'energy_sq': not one of"},
      {{".", "--colour"}, "--colour"},
      {{".", "other"}, "other"},
  };
  for (const Case& c : cases) {
    const RunResult r = collect(dir.path(), c.args);
    // Status 2 is for a bad command line or folder, apart from 1 for runs that cannot be read and
    // 3 for outputs that cannot be written.
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("cgpotts campaign collect: ", 0), 0u) << r.err;
    // The refusal must come before any output is made.
    EXPECT_FALSE(fs::exists(dir / "results.csv"));
  }
}

// Given a run folder itself, collect says why it finds no runs there and
// writes nothing into the run's folder.
TEST(DamagedRuns, ARunFolderGivenAsTheFolderIsRefusedAndLeftAsItIs) {
  TempDir dir;
  write_synthetic(dir / "L8_q2_Seed1", synthetic(8, 2, 1));
  const auto before = dir.files();
  std::map<std::string, std::string> run_before;
  for (const auto& e : fs::directory_iterator(dir / "L8_q2_Seed1"))
    run_before[e.path().filename().string()] = read_file(e.path());
  const RunResult r = collect(dir / "L8_q2_Seed1", {"."});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "cgpotts campaign collect: '.' is itself a run folder; collect reads the run folders below the "
            "folder it is given and writes its tables there: give the folder above it\n");
  std::map<std::string, std::string> run_after;
  for (const auto& e : fs::directory_iterator(dir / "L8_q2_Seed1"))
    run_after[e.path().filename().string()] = read_file(e.path());
  EXPECT_EQ(run_after, run_before);
  EXPECT_EQ(collect(dir.path(), {"."}).status, 0);
}

// An output that cannot be written is an error; the runs are not touched.
TEST(DamagedRuns, AnOutputThatCannotBeWrittenIsReported) {
  TempDir dir;
  write_synthetic(dir / "runs" / campaign_name(8, 2, 1), synthetic(8, 2, 1));
  fs::create_directories(dir / "results.csv");  // a folder where the table goes
  write_file(dir / "plots", "not a folder");
  const std::string before = read_file(dir / "runs" / campaign_name(8, 2, 1) / "q2.00_Cluster.txt");
  const RunResult r = collect(dir.path(), {"."});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("results.csv"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("plots"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "summary.csv"));
  EXPECT_TRUE(fs::exists(dir / "report.html"));
  EXPECT_EQ(read_file(dir / "runs" / campaign_name(8, 2, 1) / "q2.00_Cluster.txt"), before);
  // The error names the file and the reason, and the closing line lists
  // only what was written.
  EXPECT_NE(r.err.find("'./results.csv': Is a directory"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\nwrote summary.csv, fits.csv, exact.csv and report.html\n"), std::string::npos) << r.out;
}

// Where an output is a symbolic link, collect writes nothing through it:
// a table's link is replaced by the table, a linked plots/ is refused.
TEST(DamagedRuns, NothingIsWrittenThroughASymbolicLink) {
  TempDir dir, outside;
  write_synthetic(dir / "runs" / campaign_name(8, 2, 1), synthetic(8, 2, 1));
  write_file(outside / "victim", "precious\n");
  fs::create_symlink(outside / "victim", dir / "results.csv");
  fs::create_symlink(outside.path(), dir / "plots");
  // A link to a run folder outside is no run of this one.
  write_synthetic(outside / "linked", synthetic(8, 2, 2));
  fs::create_symlink(outside / "linked", dir / "runs" / campaign_name(8, 2, 2));
  const RunResult r = collect(dir.path(), {"."});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("is a symbolic link; no plots are written through it"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(outside / "victim"), "precious\n");
  EXPECT_FALSE(fs::is_symlink(dir / "results.csv"));
  EXPECT_NE(r.out.find("collect .: 1 runs, 1 complete\n"), std::string::npos) << r.out;
  std::set<std::string> there;
  for (const auto& e : fs::directory_iterator(outside.path())) there.insert(e.path().filename().string());
  EXPECT_EQ(there, (std::set<std::string>{"victim", "linked"}));
}

// The summary's rows against the results file: a value within half a unit
// of the file's last printed digit (12 digits of mantissa: 3.003 is printed
// 0.300300000000E+01, a unit 1e-11; the error 0.01 0.100000000000E-01, a
// unit 1e-13) is the same value; beyond, the run is corrupt.
TEST(DamagedRuns, SummaryRowsAgainstTheResultsFilesPrintedPrecision) {
  struct Case {
    int row;
    const char* field;
    double value;
    bool complete;
  };
  const std::vector<Case> cases = {
      {3, "mean", 3.003 + 4e-12, true},   {3, "mean", 3.003 - 4e-12, true},    {3, "mean", 3.003 + 6e-12, false},
      {3, "mean", 3.003 - 6e-12, false},  {3, "error", 0.01 + 4e-14, true},    {3, "error", 0.01 + 6e-14, false},
      {12, "mean", 12.003 + 4e-11, true}, {12, "mean", 12.003 + 6e-11, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path run = dir / "runs" / campaign_name(8, 2, 3);
    write_synthetic(run, synthetic(8, 2, 3));
    auto j = nlohmann::json::parse(read_file(run / "summary.json"));
    j["rows"][c.row - 1][c.field] = c.value;
    write_file(run / "summary.json", j.dump());
    const RunResult r = collect(dir.path(), {"."});
    EXPECT_EQ(r.status, c.complete ? 0 : 1) << c.row << " " << c.field << " " << c.value << ": " << r.out;
    EXPECT_EQ(r.out.find("1 corrupt") == std::string::npos, c.complete) << r.out;
    if (!c.complete) {
      EXPECT_NE(r.out.find(std::string("is not the q2.00_Cluster.txt's")), std::string::npos) << r.out;
    }
  }
}

// Numbers no run writes in a summary (beyond what the seeds' weights can
// hold, a negative time): the run is corrupt, named with the value, and no
// table gets a NaN from it.
TEST(DamagedRuns, AbsurdNumbersInASummaryMakeTheRunCorrupt) {
  const struct {
    std::string pointer;  // where in summary.json
    std::string value;    // the number's text there
    std::string reason;
  } cases[] = {
      {"/rows/0/mean", "1.7e308", "summary.json: row 1's mean 1.6999999999999999e+308 is no value a run writes"},
      {"/rows/0/mean", "1.8e308", "summary.json: holds a number beyond the range of a double"},
      {"/rows/1/error", "1e-320", "summary.json: row 2's error 9.9998886718268301e-321 is no value a run writes"},
      {"/rows/1/error", "-0.01", "summary.json: row 2's error -0.01 is no value a run writes"},
      {"/series/energy/tau_int", "-1e300", "summary.json: energy's tau_int -1.0000000000000001e+300 is no value"},
      {"/series/m2/tau_int", "0", "summary.json: m2's tau_int 0 is no value a run writes"},
      {"/derived/binder_ratio/value", "1e200", "summary.json: the Binder ratio 9.9999999999999997e+199 is no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pointer);
    TempDir dir;
    for (int seed : {1, 2}) write_synthetic(dir / "runs" / campaign_name(8, 2, seed), synthetic(8, 2, seed));
    const fs::path summary = dir / "runs" / campaign_name(8, 2, 2) / "summary.json";
    nlohmann::json j = nlohmann::json::parse(read_file(summary));
    j[nlohmann::json::json_pointer(c.pointer)] = "@value@";
    std::string text = j.dump(2) + "\n";
    text.replace(text.find("\"@value@\""), 9, c.value);
    write_file(summary, text);
    const RunResult r = collect(dir.path(), {"."});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("  corrupt    runs/" + campaign_name(8, 2, 2) + ": " + c.reason), std::string::npos) << r.out;
    for (const char* table : {"results.csv", "summary.csv", "fits.csv"}) {
      const std::string text = read_file(dir / table);
      EXPECT_EQ(text.find("nan"), std::string::npos) << table << ":\n" << text;
      EXPECT_EQ(text.find("inf"), std::string::npos) << table << ":\n" << text;
    }
  }
}

// A plot gnuplot fails to draw keeps no image of an earlier collect beside
// its new data: the old PNG and SVG are removed, the failure reported.
TEST(DamagedRuns, APlotGnuplotFailsToDrawKeepsNoOldImage) {
  TempDir dir, bin;
  for (int l : {8, 16})
    for (int seed : {1, 2}) write_synthetic(dir / "runs" / campaign_name(l, 2, seed), synthetic(l, 2, seed));
  ASSERT_EQ(collect(dir.path(), {"."}).status, 0);
  std::vector<std::string> drawn;
  for (const auto& e : fs::directory_iterator(dir / "plots"))
    if (e.path().extension() == ".png") drawn.push_back(e.path().stem().string());
  ASSERT_FALSE(drawn.empty());
  // A gnuplot that refuses every script.
  write_file(bin / "gnuplot", "#!/bin/sh\necho 'gnuplot: error: no terminal' >&2\nexit 1\n");
  fs::permissions(bin / "gnuplot", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
  const RunResult r = collect(dir.path(), {"."});
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("gnuplot: error: no terminal"), std::string::npos) << r.err;
  for (const std::string& name : drawn) {
    EXPECT_TRUE(fs::exists(dir / "plots" / (name + ".dat"))) << name;
    EXPECT_FALSE(fs::exists(dir / "plots" / (name + ".png"))) << name;
    EXPECT_FALSE(fs::exists(dir / "plots" / (name + ".svg"))) << name;
  }
}

}  // namespace
}  // namespace cgpotts::collect_test
