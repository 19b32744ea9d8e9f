// Collect on real runs of the program: a small campaign made and run by
// `cgpotts campaign` (two sizes, two seeds each, GNU parallel) and a tree of
// folders made by hand. The columns of results.csv must be the values in
// each run's own files, read here independently (the results file by its
// documented columns, summary.json as JSON) and the exact values those that
// `cgpotts exact` prints; the seed-averaged rho(t) of the plot's data the
// mean of the autocorrelation files; and a second collect must change no
// byte, nor count a copied run twice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "collect/run_folders.h"

namespace cgpotts::collect_test {
namespace {

// The 14 rows of the last addition of a results file: (average, error) by
// the documented columns (6-27 and 28-49 of each table row).
std::vector<std::pair<double, double>> last_table(const fs::path& file) {
  const auto lines = e2e::lines_of(read_file(file));
  EXPECT_GE(lines.size(), 16u) << file;
  std::vector<std::pair<double, double>> rows(kRows + 1);
  for (int i = 1; i <= kRows; ++i) {
    const std::string& row = lines[lines.size() - kRows + i - 1];
    EXPECT_EQ(std::atoi(row.substr(0, 5).c_str()), i) << file;
    rows[i] = {std::strtod(row.substr(5, 22).c_str(), nullptr), std::strtod(row.substr(27, 22).c_str(), nullptr)};
  }
  return rows;
}

fs::path results_file_in(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n == "dat.big_cor" || (n.size() == 17 && n.substr(5) == "_Cluster.txt")) return e.path();
  }
  ADD_FAILURE() << "no results file in " << dir;
  return dir / "none";
}

// rho(t) of the last block of an autocorrelation file, column 11-30.
std::vector<double> rho_of(const fs::path& file) {
  const auto lines = e2e::lines_of(read_file(file));
  std::vector<double> rho;
  for (std::size_t i = lines.size() - (MxLag + 1); i < lines.size(); ++i)
    rho.push_back(std::strtod(lines[i].substr(10, 20).c_str(), nullptr));
  return rho;
}

void expect_close(const std::optional<double>& got, double want, const std::string& what) {
  ASSERT_TRUE(got.has_value()) << what;
  // The results file keeps 12 significant digits.
  EXPECT_LE(std::fabs(*got - want), 1e-11 * std::fabs(want) + 1e-300) << what << ": " << *got << " vs " << want;
}

// Every file below dir except the runs: name -> bytes.
std::map<std::string, std::string> outputs(const fs::path& dir) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).generic_string();
    if (rel.rfind("runs", 0) == 0 || !e.is_regular_file()) continue;
    all[rel] = read_file(e.path());
  }
  return all;
}

class RealCampaign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    write_file(*dir_ / "plan.toml", "L = [4, 8]\nq = 2\nNtoss = 1\nNsamp = 400\nnw = 1\nNBlck = 10\nSeed = [1, 2]\n");
    RunResult r = e2e::run_cgpotts(dir_->path(), "", {"campaign", "init", "plan.toml", "camp"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = e2e::run_cgpotts(dir_->path(), "", {"campaign", "run", "camp", "-j", "2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static fs::path camp() { return dir_->path() / "camp"; }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};
TempDir* RealCampaign::dir_ = nullptr;

TEST_F(RealCampaign, ResultsColumnsAreTheRunsOwnValues) {
  const RunResult r = collect(camp(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("4 runs, 4 complete"), std::string::npos) << r.out;
  const Table t = read_table(camp() / "results.csv");
  ASSERT_EQ(t.rows.size(), 4u);
  for (const auto& row : t.rows) {
    ASSERT_EQ(row.at("#fields"), std::to_string(t.header.size()));
    const fs::path run = camp() / row.at("run");
    ASSERT_TRUE(fs::is_directory(run)) << row.at("run");
    EXPECT_EQ(row.at("status"), "complete");
    const Params p = params_of(read_file(run / "params"));
    EXPECT_EQ(row.at("L"), std::to_string(p.l));
    EXPECT_EQ(number(row.at("q")), p.q);
    EXPECT_EQ(row.at("Ntoss"), std::to_string(p.ntoss));
    EXPECT_EQ(row.at("Nsamp"), std::to_string(p.nsamp));
    EXPECT_EQ(row.at("nw"), std::to_string(p.nw));
    EXPECT_EQ(row.at("Seed"), std::to_string(p.seed));
    EXPECT_EQ(row.at("NBlck"), std::to_string(p.nblck));
    EXPECT_EQ(row.at("V"), std::to_string(p.l * p.l));
    const auto table = last_table(results_file_in(run));
    for (int i = 1; i <= kRows; ++i) {
      expect_close(number(row.at(kRowNames[i])), table[i].first, row.at("run") + " " + kRowNames[i]);
      expect_close(number(row.at(std::string(kRowNames[i]) + "_err")), table[i].second,
                   row.at("run") + " " + kRowNames[i] + "_err");
    }
    // The run's summary: the same rows in full, its series and Binder ratio.
    const auto summary = nlohmann::json::parse(read_file(run / "summary.json"));
    for (int i = 1; i <= kRows; ++i) {
      EXPECT_EQ(number(row.at(kRowNames[i])), summary["rows"][i - 1]["mean"].get<double>()) << kRowNames[i];
      EXPECT_EQ(number(row.at(std::string(kRowNames[i]) + "_err")), summary["rows"][i - 1]["error"].get<double>());
    }
    for (int c = 1; c <= kSeries; ++c) {
      const auto& s = summary["series"][kSeriesNames[c]];
      const std::string n = kSeriesNames[c];
      EXPECT_EQ(number(row.at(n + "_tau_int")), s["tau_int"].get<double>()) << n;
      EXPECT_EQ(number(row.at(n + "_tau_int_err")), s["tau_int_error"].get<double>()) << n;
      EXPECT_EQ(row.at(n + "_window"), std::to_string(s["window"].get<long>())) << n;
    }
    EXPECT_EQ(number(row.at("binder_ratio")), summary["derived"]["binder_ratio"]["value"].get<double>());
    EXPECT_EQ(number(row.at("binder_ratio_err")), summary["derived"]["binder_ratio"]["error"].get<double>());

    // The exact values, as `cgpotts exact` gives them, and the z-scores.
    const RunResult ex = e2e::run_cgpotts(dir_->path(), "", {"exact", row.at("L"), "2", "--json"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    const auto exact = nlohmann::json::parse(ex.out);
    int compared = 0;
    for (const auto& o : exact["observables"]) {
      const std::string n = o["name"].get<std::string>();
      EXPECT_EQ(number(row.at(n + "_exact")), o["mean"].get<double>()) << n;
      const double err = *number(row.at(n + "_err"));
      if (err > 0) {
        EXPECT_EQ(number(row.at(n + "_z")), (*number(row.at(n)) - o["mean"].get<double>()) / err) << n;
        ++compared;
      }
    }
    EXPECT_GE(compared, 12);
    EXPECT_EQ(number(row.at("binder_ratio_exact")), exact["binder_ratio"]["value"].get<double>());
    for (const char* s : {"energy", "m2", "bond_density", "cluster_s2"})
      EXPECT_EQ(number(row.at(std::string(s) + "_tau_int_exact")), exact["tau_int"][s].get<double>()) << s;
  }

  // fits.csv: through two sizes the power law is the line through their
  // seed-averaged times, worked out here from the runs' summaries.
  std::map<int, std::pair<double, double>> sums;  // L -> (sum w tau, sum w)
  for (const auto& row : t.rows) {
    const auto j = nlohmann::json::parse(read_file(camp() / row.at("run") / "summary.json"));
    const double tau = j["series"]["energy"]["tau_int"].get<double>();
    const double err = j["series"]["energy"]["tau_int_error"].get<double>();
    auto& [swx, sw] = sums[std::stoi(row.at("L"))];
    swx += tau / (err * err);
    sw += 1 / (err * err);
  }
  const double tau4 = sums[4].first / sums[4].second, tau8 = sums[8].first / sums[8].second;
  const Table fits = read_table(camp() / "fits.csv");
  bool found = false;
  for (const auto& f : fits.rows)
    if (f.at("quantity") == "energy_tau_int" && f.at("parameter") != "z_eff") {
      found = true;
      EXPECT_EQ(f.at("parameter"), "z");
      EXPECT_EQ(f.at("points"), "2");
      EXPECT_EQ(f.at("L_min"), "4");
      EXPECT_EQ(f.at("L_max"), "8");
      EXPECT_NEAR(*number(f.at("value")), std::log(tau8 / tau4) / std::log(64.0 / 16.0), 1e-12);
      EXPECT_EQ(f.at("chi2_dof"), "");  // no degree of freedom left
      ASSERT_TRUE(number(f.at("expected")));
    }
  EXPECT_TRUE(found);
  EXPECT_NE(r.out.find("  q = 2 energy_tau_int         z "), std::string::npos) << r.out;
}

TEST_F(RealCampaign, RhoPlotDataIsTheMeanOfTheSeedsFiles) {
  ASSERT_EQ(collect(camp(), {".", "--series", "m2"}).status, 0);
  const auto lines = e2e::lines_of(read_file(camp() / "plots" / "rho_m2.dat"));
  // Blocks: a comment line naming L, then "lag rho" lines.
  std::map<int, std::vector<std::pair<int, double>>> by_l;
  int l = 0;
  for (const std::string& line : lines) {
    if (line.rfind("# L = ", 0) == 0) l = std::atoi(line.c_str() + 6);
    else if (!line.empty() && line[0] != '#') {
      char* end = nullptr;
      const long t = std::strtol(line.c_str(), &end, 10);
      by_l[l].push_back({static_cast<int>(t), std::strtod(end, nullptr)});
    }
  }
  ASSERT_EQ(by_l.size(), 2u);
  for (const auto& [size, points] : by_l) {
    ASSERT_GT(points.size(), 3u);
    const Params p1 = params_of(std::to_string(size) + " 2 1 400 1 1 10");
    const Params p2 = params_of(std::to_string(size) + " 2 1 400 1 2 10");
    const auto a = rho_of(camp() / "runs" / campaign_name(size, 2, 1) / autocorr_file_name(2, p1.ident, p1.seedtag));
    const auto b = rho_of(camp() / "runs" / campaign_name(size, 2, 2) / autocorr_file_name(2, p2.ident, p2.seedtag));
    EXPECT_EQ(points[0].first, 0);
    EXPECT_EQ(points[0].second, 1.0);
    for (const auto& [t, rho] : points) EXPECT_NEAR(rho, (a[t] + b[t]) / 2, 1e-15) << "L " << size << " lag " << t;
  }
}

TEST_F(RealCampaign, CollectingAgainChangesNothingAndCountsNoRunTwice) {
  // The report's date is the collect's, unless SOURCE_DATE_EPOCH fixes it:
  // then every byte is the same.
  struct EpochGuard {
    EpochGuard() { setenv("SOURCE_DATE_EPOCH", "1798848000", 1); }
    ~EpochGuard() { unsetenv("SOURCE_DATE_EPOCH"); }
  } epoch;
  ASSERT_EQ(collect(camp(), {"."}).status, 0);
  const auto first = outputs(camp());
  EXPECT_NE(first.at("report.html").find(" on 2027-01-02 00:00 UTC with <code>cgpotts campaign collect .</code>"),
            std::string::npos);
  for (const char* f : {"results.csv", "summary.csv", "fits.csv", "report.html", "plots/rho_energy.png"})
    EXPECT_TRUE(first.count(f)) << f;
  ASSERT_EQ(collect(camp(), {"."}).status, 0);
  EXPECT_EQ(outputs(camp()), first);

  // A copy of a run folder elsewhere in the tree is the same run.
  const fs::path copy = camp() / "runs" / "again" / "L4_q2_Seed1";
  fs::create_directories(copy.parent_path());
  fs::copy(camp() / "runs" / campaign_name(4, 2, 1), copy);
  const RunResult r = collect(camp(), {"."});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("duplicate  runs/again/L4_q2_Seed1: same parameters and Seed as runs/L4_q2_Seed1"),
            std::string::npos)
      << r.out;
  const Table s = read_table(camp() / "summary.csv");
  ASSERT_EQ(s.rows.size(), 2u);
  for (const auto& row : s.rows) EXPECT_EQ(row.at("seeds"), "2") << row.at("L");
  fs::remove_all(camp() / "runs" / "again");
  ASSERT_EQ(collect(camp(), {"."}).status, 0);
  EXPECT_EQ(outputs(camp()), first);
}

// exact.csv keeps the exact values a collect compared with: they are what
// `cgpotts exact` prints, a later collect takes them back instead of
// computing them again, and a damaged table or one of another version is
// left aside with a note and computed again, to the same bytes.
TEST_F(RealCampaign, ExactValuesAreKeptAndTakenBackWhole) {
  ASSERT_EQ(collect(camp(), {"."}).status, 0);
  const std::string kept = read_file(camp() / "exact.csv");
  const std::string results = read_file(camp() / "results.csv");
  const auto records = csv_records(kept);
  ASSERT_EQ(records[0], (std::vector<std::string>{"version", "L", "q", "nw", "quantity", "exact"}));
  int checked = 0;
  for (int l : {4, 8}) {
    const RunResult ex = e2e::run_cgpotts(dir_->path(), "", {"exact", std::to_string(l), "2", "--json"});
    const auto j = nlohmann::json::parse(ex.out);
    for (const auto& rec : records) {
      if (rec.size() != 6 || rec[1] != std::to_string(l)) continue;
      const double x = std::strtod(rec[5].c_str(), nullptr);
      if (rec[4] == "tau_int") {
        EXPECT_EQ(rec[3], "1");
        EXPECT_EQ(x, j["tau_int"]["energy"].get<double>());
        ++checked;
      } else if (rec[4] == "binder_ratio") {
        EXPECT_EQ(x, j["binder_ratio"]["value"].get<double>());
        ++checked;
      } else if (rec[4] != "entries") {
        for (const auto& o : j["observables"])
          if (o["name"] == rec[4]) {
            EXPECT_EQ(x, o["mean"].get<double>()) << rec[4];
            ++checked;
          }
      }
    }
  }
  EXPECT_GE(checked, 2 * (12 + 2));

  struct Case {
    std::string what, text, note;
  };
  std::string other = kept;
  for (std::size_t at = other.find("\n1."); at != std::string::npos; at = other.find("\n1.", at + 1))
    other.replace(at + 1, 1, "0");  // version 0.x
  std::string miscounted = kept;
  miscounted.replace(miscounted.find(",entries,") + 9, 1, "9");
  const std::vector<Case> cases = {
      {"cut in half", kept.substr(0, kept.size() / 2), "damaged or unfinished entries left aside"},
      {"another version", other, "values of another version of the program computed again"},
      {"a count that is not the group's", miscounted, "1 damaged or unfinished entries left aside"},
      {"not a table", "garbage\n,,,\n", "damaged or unfinished entries left aside"},
  };
  for (const Case& c : cases) {
    write_file(camp() / "exact.csv", c.text);
    const RunResult r = collect(camp(), {"."});
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("note: exact.csv: "), std::string::npos) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find(c.note), std::string::npos) << c.what << ": " << r.out;
    EXPECT_EQ(read_file(camp() / "exact.csv"), kept) << c.what;
    EXPECT_EQ(read_file(camp() / "results.csv"), results) << c.what;
  }
  const RunResult again = collect(camp(), {"."});
  EXPECT_EQ(again.out.find("note: exact.csv"), std::string::npos) << again.out;
}

// Folders of results files made by hand: one run per addition, the runs of
// a folder told apart by their header lines.
TEST(HandMadeTree, EveryAdditionIsARun) {
  TempDir dir;
  const fs::path a = dir / "a", b = dir / "b" / "deeper";
  fs::create_directories(a);
  fs::create_directories(b);
  for (const char* line : {"4 2 1 300 1 11 10", "4 2 1 300 1 12 10"}) ASSERT_EQ(e2e::run_cgpotts(a, line).status, 0);
  ASSERT_EQ(e2e::run_cgpotts(b, "6 3 1 300 2 13 10").status, 0);
  // A run folder in a campaign's layout whose run wrote no summary.
  ASSERT_EQ(real_run(dir / "c" / "L4_q2_Seed14", "4 2 1 300 1 14 10"), 0);
  const RunResult r = collect(dir.path(), {dir.path().string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const Table t = read_table(dir / "results.csv");
  ASSERT_EQ(t.rows.size(), 4u);
  std::set<std::string> names;
  for (const auto& row : t.rows) {
    names.insert(row.at("run"));
    EXPECT_EQ(row.at("status"), "complete");
    // Without a summary the times and the Binder ratio are not known.
    for (int c = 1; c <= kSeries; ++c) EXPECT_EQ(row.at(std::string(kSeriesNames[c]) + "_tau_int"), "");
    EXPECT_EQ(row.at("binder_ratio"), "");
    if (row.at("run") == "c/L4_q2_Seed14") {
      EXPECT_EQ(row.at("Nsamp"), "300");
      continue;
    }
    // The results file does not hold these.
    EXPECT_EQ(row.at("Ntoss"), "");
    EXPECT_EQ(row.at("Nsamp"), "");
    EXPECT_EQ(row.at("NBlck"), "");
    EXPECT_EQ(row.at("samples"), "3000");
  }
  EXPECT_EQ(names, (std::set<std::string>{"a#1", "a#2", "b/deeper", "c/L4_q2_Seed14"}));
  // The values of b's run, from its results file.
  const auto& row =
      *std::find_if(t.rows.begin(), t.rows.end(), [](const auto& r) { return r.at("run") == "b/deeper"; });
  EXPECT_EQ(row.at("L"), "6");
  EXPECT_EQ(row.at("q"), "3");
  EXPECT_EQ(row.at("nw"), "2");
  EXPECT_EQ(row.at("Seed"), "13");
  const auto table = last_table(results_file_in(b));
  for (int i = 1; i <= kRows; ++i) expect_close(number(row.at(kRowNames[i])), table[i].first, kRowNames[i]);
}

// Three runs by hand in one folder, each adding to the one results file and
// rewriting summary.json: three runs, the last one's values from the
// summary; a run repeated there is one run, its earlier addition noted.
TEST(HandMadeTree, RunsSharingAFolderAndItsSummaryAreEachCounted) {
  TempDir dir;
  const fs::path a = dir / "a";
  fs::create_directories(a);
  for (const char* line : {"4 2 1 300 1 11 10", "4 2 1 300 1 12 10", "4 2 1 300 1 13 10"})
    ASSERT_EQ(e2e::run_cgpotts(a, line, {"--summary", "summary.json"}).status, 0);
  RunResult r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("collect .: 3 runs, 3 complete\n"), std::string::npos) << r.out;
  Table t = read_table(dir / "results.csv");
  ASSERT_EQ(t.rows.size(), 3u);
  for (const auto& row : t.rows) {
    // The summary's run alone has its times.
    EXPECT_EQ(row.at("energy_tau_int").empty(), row.at("Seed") != "13") << row.at("Seed");
    EXPECT_EQ(row.at("status"), "complete");
  }
  // Seeds pooled (see the next test for the one set they make).
  auto seeds = [&] {
    int n = 0;
    for (const auto& row : read_table(dir / "summary.csv").rows) n += std::stoi(row.at("seeds"));
    return n;
  };
  EXPECT_EQ(seeds(), 3);

  ASSERT_EQ(e2e::run_cgpotts(a, "4 2 1 300 1 11 10").status, 0);
  r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("collect .: 4 runs, 3 complete, 1 duplicate\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  duplicate  a#4: an earlier addition of the same run in dat.big_cor; the last one "
                       "counts, as a#1\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(seeds(), 3);
}

// A hand-made folder's summary run (Ntoss, Nsamp and NBlck known) and its
// runs known from the results file alone (those three unknown) are one
// parameter set when the results file tells the same L, q, nw and number
// of samples; the set's three stay unknown, and one random stream is still
// counted once. Runs that differ in what the results file tells stay apart.
TEST(HandMadeTree, ASummaryRunIsPooledWithItsFoldersRunsOfTheSameResultsFields) {
  struct Run {
    const char* folder;
    const char* line;
    bool summary;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;  // in the order they are run
    const char* counted;    // collect's first line
    // summary.csv's rows as "seeds Ntoss/Nsamp/NBlck samples", in its order.
    std::vector<std::string> sets;
  };
  const std::vector<Case> cases = {
      {"the same results fields",
       {{"a", "4 2 1 300 1 11 10", true}, {"a", "4 2 1 300 1 12 10", true}, {"a", "4 2 1 300 1 13 10", true}},
       "3 runs, 3 complete",
       {"3 // 3000"}},
      {"the summary's run of other samples",
       {{"a", "4 2 1 300 1 11 10", false}, {"a", "4 2 1 300 1 12 10", false}, {"a", "4 2 1 600 1 13 10", true}},
       "3 runs, 3 complete",
       {"2 // 3000", "1 1/600/10 6000"}},
      {"the summary's run of another nw",
       {{"a", "4 2 1 300 1 11 10", false}, {"a", "4 2 1 300 2 13 10", true}},
       "2 runs, 2 complete",
       {"1 // 3000", "1 1/300/10 3000"}},
      {"one stream under both signs of its seed",
       {{"a", "4 2 1 300 1 -13 10", false}, {"a", "4 2 1 300 1 13 10", true}},
       "2 runs, 1 complete, 1 duplicate",
       {"1 // 3000"}},
      {"the summary's run again in another folder, without summary",
       {{"a", "4 2 1 300 1 11 10", true},
        {"a", "4 2 1 300 1 13 10", true},
        {"b", "4 2 1 300 1 13 10", false},
        {"b", "4 2 1 300 1 14 10", false}},
       "4 runs, 3 complete, 1 duplicate",
       {"3 // 3000"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const Run& run : c.runs) {
      fs::create_directories(dir / run.folder);
      std::vector<std::string> args;
      if (run.summary) args = {"--summary", "summary.json"};
      ASSERT_EQ(e2e::run_cgpotts(dir / run.folder, run.line, args).status, 0) << c.what;
    }
    const RunResult r = collect(dir.path(), {"."});
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.out << r.err;
    EXPECT_NE(r.out.find("collect .: " + std::string(c.counted) + "\n"), std::string::npos) << c.what << ": " << r.out;
    std::vector<std::string> sets;
    for (const auto& row : read_table(dir / "summary.csv").rows)
      sets.push_back(row.at("seeds") + " " + row.at("Ntoss") + "/" + row.at("Nsamp") + "/" + row.at("NBlck") + " " +
                     row.at("samples"));
    EXPECT_EQ(sets, c.sets) << c.what;
    // Each run's own row keeps what is known of it.
    for (const auto& row : read_table(dir / "results.csv").rows) {
      if (row.at("energy_tau_int").empty()) continue;
      EXPECT_NE(row.at("Ntoss"), "") << c.what << ": " << row.at("run");
    }
  }
}

}  // namespace
}  // namespace cgpotts::collect_test
