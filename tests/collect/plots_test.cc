// The plots, drawn by the real gnuplot: every PNG exists, is a PNG of the
// size asked for, and has its script, data file and SVG beside it; a script
// gnuplot refuses, and a gnuplot that cannot be started, are failures with
// their reason, never a plot silently missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "collect/csv.h"
#include "collect/fits.h"
#include "collect/gnuplot_run.h"
#include "collect/plot_area.h"
#include "collect/plots.h"
#include "collect/run_folders.h"
#include "collect/run_reader.h"
#include "collect/seeds.h"

namespace cgpotts::collect_test {
namespace {

// Width and height from a PNG's IHDR chunk; nothing when it is not a PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const std::string& bytes) {
  static const std::string kSignature = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 24 || bytes.compare(0, 8, kSignature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return std::make_pair(be32(16), be32(20));
}

// Restores PATH at the end of a scope.
struct PathGuard {
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
};

TEST(Plots, EveryPlotIsAPngOfTheAskedSizeWithItsScriptAndData) {
  TempDir dir;
  for (int l : {8, 16, 32})
    for (int seed : {1, 2}) write_synthetic(dir / "runs" / campaign_name(l, 2, seed), synthetic(l, 2, seed));
  const auto runs = collect::read_runs(dir.path());
  const auto sets = collect::parameter_sets(runs);
  ASSERT_EQ(sets.size(), 3u);
  const auto fits = collect::campaign_fits(sets, 1);
  const collect::PlotsDrawn drawn = collect::draw_plots(dir / "plots", sets, fits, 2);
  EXPECT_TRUE(drawn.failures.empty()) << drawn.failures.front();
  const std::set<std::string> names(drawn.names.begin(), drawn.names.end());
  for (const char* n : {"binder", "tau_energy", "tau_m2", "tau_bond_density", "tau_cluster_s2", "rho_m2", "m2_scaled"})
    EXPECT_TRUE(names.count(n)) << n;
  for (const std::string& n : drawn.names) {
    const std::string png = read_file(dir / "plots" / (n + ".png"));
    const auto size = png_size(png);
    ASSERT_TRUE(size) << n << ".png is not a PNG (" << png.size() << " bytes)";
    // The size its script asks for: the width of every plot (the z-score
    // panels wider), and at least the height, more for a legend below.
    const std::string gp_text = read_file(dir / "plots" / (n + ".gp"));
    const auto [w, h] = script_png_size(gp_text);
    EXPECT_EQ(size->first, static_cast<std::uint32_t>(w)) << n;
    EXPECT_EQ(size->second, static_cast<std::uint32_t>(h)) << n;
    EXPECT_EQ(w, n == "zscore" ? 1100 : collect::kPlotWidth) << n;
    EXPECT_GE(h, n == "zscore" ? 400 : collect::kPlotHeight) << n;
    EXPECT_GT(png.size(), 5000u) << n;  // more than an empty frame
    const std::string svg = read_file(dir / "plots" / (n + ".svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos) << n;
    EXPECT_NE(svg.find("viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) + "\""), std::string::npos) << n;
    // The data get at least half the image, whatever the legend.
    EXPECT_GE(plot_area_share(dir / "plots", n), 0.5) << n;
    const std::string gp = read_file(dir / "plots" / (n + ".gp"));
    EXPECT_NE(gp.find("'" + n + ".dat'"), std::string::npos) << n;  // reads its own data file
    EXPECT_NE(gp.find("set xlabel"), std::string::npos) << n;
    EXPECT_NE(gp.find("set ylabel"), std::string::npos) << n;
    EXPECT_NE(gp.find("title \""), std::string::npos) << n;  // a legend entry
    EXPECT_FALSE(read_file(dir / "plots" / (n + ".dat")).empty()) << n;
  }

  // The script draws the same picture again, from the plots folder.
  const std::string before = read_file(dir / "plots" / "binder.png");
  fs::remove(dir / "plots" / "binder.png");
  std::string err;
  ASSERT_TRUE(collect::run_gnuplot(dir / "plots", "binder.gp", &err)) << err;
  EXPECT_EQ(read_file(dir / "plots" / "binder.png"), before);
}

// At q = 3 the growth plot draws tau_int and the time between tunnelling
// events against V, each with its fit, and the data keep half the image.
TEST(Plots, TheFirstOrderGrowthPlotWithTunnellingTimes) {
  TempDir dir;
  for (int l : {8, 12, 16})
    for (int seed : {1, 2}) {
      const fs::path run = dir / "runs" / campaign_name(l, 3, seed);
      write_synthetic(run, synthetic(l, 3, seed));
      auto j = nlohmann::json::parse(read_file(run / "summary.json"));
      j["tunnelling"] = {{"events", 40}, {"sweeps_between_events", 30 * std::exp(0.01 * l * l)}};
      write_file(run / "summary.json", j.dump(2) + "\n");
    }
  const auto runs = collect::read_runs(dir.path());
  const auto sets = collect::parameter_sets(runs);
  const auto fits = collect::campaign_fits(sets, 1);
  const collect::PlotsDrawn drawn = collect::draw_plots(dir / "plots", sets, fits, 1);
  ASSERT_TRUE(drawn.failures.empty()) << drawn.failures.front();
  ASSERT_NE(std::find(drawn.names.begin(), drawn.names.end(), "tau_growth"), drawn.names.end());
  const std::string gp = read_file(dir / "plots" / "tau_growth.gp");
  EXPECT_NE(gp.find("sweeps between tunnelling events"), std::string::npos);
  EXPECT_NE(gp.find("exp(" + collect::full_number_text(std::log(30.0)).substr(0, 6)), std::string::npos) << gp;
  EXPECT_GE(plot_area_share(dir / "plots", "tau_growth"), 0.5);
}

TEST(Plots, GnuplotsExitStatusIsChecked) {
  TempDir dir;
  write_file(dir / "bad.gp",
             "set terminal pngcairo size 100,100\nset output 'bad.png'\nplot 'missing.dat' using 1:2\n");
  std::string err;
  EXPECT_FALSE(collect::run_gnuplot(dir.path(), "bad.gp", &err));
  EXPECT_NE(err.find("gnuplot bad.gp: exit status 1"), std::string::npos) << err;
  EXPECT_NE(err.find("missing.dat"), std::string::npos) << err;

  write_file(dir / "good.gp", "set terminal pngcairo size 120,90\nset output 'good.png'\nplot x title 'x'\n");
  ASSERT_TRUE(collect::run_gnuplot(dir.path(), "good.gp", &err)) << err;
  const auto size = png_size(read_file(dir / "good.png"));
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, std::make_pair(120u, 90u));

  PathGuard guard;
  setenv("PATH", (dir.path() / "empty").c_str(), 1);
  EXPECT_FALSE(collect::run_gnuplot(dir.path(), "good.gp", &err));
  EXPECT_EQ(err, "gnuplot good.gp: cannot run gnuplot: No such file or directory");
}

// Collect without gnuplot: the tables and the report are written, the plots
// are reported as failed and the exit status says so.
TEST(Plots, CollectWithoutGnuplotFailsLoudly) {
  TempDir dir;
  for (int l : {8, 16}) write_synthetic(dir / "runs" / campaign_name(l, 2, 1), synthetic(l, 2, 1));
  const RunResult r = e2e::run_cgpotts(dir.path(), "", {"campaign", "collect", ".", "--min-L", "8"});
  ASSERT_EQ(r.status, 0) << r.err;
  PathGuard guard;
  fs::create_directories(dir / "bin");
  setenv("PATH", (dir.path() / "bin").c_str(), 1);
  const RunResult none = e2e::run_cgpotts(dir.path(), "", {"campaign", "collect", "."});
  EXPECT_EQ(none.status, 3) << none.out << none.err;
  EXPECT_NE(none.err.find("cannot run gnuplot"), std::string::npos) << none.err;
  EXPECT_TRUE(fs::exists(dir / "results.csv"));
  EXPECT_TRUE(fs::exists(dir / "report.html"));
}

}  // namespace
}  // namespace cgpotts::collect_test
