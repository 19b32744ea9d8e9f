/*
 * Draws the campaign's figures with gnuplot. For each figure draw_plots makes a fresh Plot, lets a
 * builder fill it with data blocks and plot clauses, then writes the .dat and .gp files and runs
 * the script. Builders return false when they have nothing to show, and the figure is then
 * reported as skipped. Measured points come from the parameter sets, exact values from the lookup
 * and fitted curves from the finished fits, all matched by q. The order of the blocks matters, as
 * clauses refer to them by number.
 */
#include "collect/plots.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "collect/autocorr_reader.h"
#include "collect/csv.h"
#include "collect/exact_lookup.h"
#include "collect/gnuplot_run.h"
#include "collect/tables.h"
#include "corr/autocorr.h"

namespace cgpotts::collect {
namespace fs = std::filesystem;
namespace {

// A plot in the making: its data blocks (gnuplot's index 0, 1, ...) and its plot clauses.
struct Plot {
  std::string name, title, settings;
  // The text of the .dat file, grown by add_block only, so that it stays in step with blocks.
  std::string data;
  int blocks = 0;
  // The parts of a single plot command; script joins them with commas.
  std::vector<std::string> clauses;

  using Rows = std::vector<std::vector<double>>;
  // Adds a data block (gnuplot's index) of rows, an empty row marking a gap
  // in a line; returns its index. Never called with no rows: an empty block
  // would merge with the next one.
  int add_block(const std::string& comment, const Rows& rows) {
    // Two blank lines start a new index in gnuplot, while the single blank line of an empty row
    // only breaks the curve within its block.
    if (blocks) data += "\n\n";
    data += "# " + comment + "\n";
    for (const auto& xs : rows) {
      for (std::size_t i = 0; i < xs.size(); ++i) data += (i ? " " : "") + number_text(xs[i]);
      data += '\n';
    }
    // Returns the number before counting, so the first block is index 0, as gnuplot counts.
    return blocks++;
  }
  // The file name has no folder, so the script works only when run from the folder that holds the
  // data.
  std::string index(int block) const { return "'" + name + ".dat' index " + std::to_string(block); }
  std::string script() const {
    std::string s = "# " + title + "\n# Data: " + name + ".dat. Draw again with: gnuplot " + name + ".gp\n";
    s += "set encoding utf8\n" + settings;
    s += "set terminal pngcairo size " + std::to_string(kPlotWidth) + "," + std::to_string(kPlotHeight) +
         " enhanced font 'Sans,11'\n";
    s += "set output '" + name + ".png'\nplot ";
    for (std::size_t i = 0; i < clauses.size(); ++i) s += (i ? ", \\\n     " : "") + clauses[i];
    s += "\nset terminal svg size " + std::to_string(kPlotWidth) + "," + std::to_string(kPlotHeight) +
         " dynamic enhanced font 'Sans,11' background rgb 'white'\n";
    // replot repeats the plot command above for the second terminal, which keeps both pictures
    // alike. unset output closes the SVG file.
    s += "set output '" + name + ".svg'\nreplot\nunset output\n";
    return s;
  }
};

std::string g(double x) { return number_text(x); }

// A title for gnuplot: numbers and fixed words only, in double quotes.
std::string title(const std::string& t) { return "title \"" + t + "\""; }

std::string q_text(double q) { return "q = " + short_number(q); }

std::string pm(double v, double e) { return short_number(v, 4) + " ± " + short_number(e, 2); }

// Sorted and without duplicates, so the curves and their colours come in order of increasing q.
std::set<double> qs_of(const std::vector<ParameterSet>& sets) {
  std::set<double> qs;
  for (const ParameterSet& s : sets) qs.insert(s.params.q);
  return qs;
}

// Comparing q exactly works because campaign_fits copied it from the same parameter sets. The
// pointer leads into fits and is null when there was no fit for this pair.
const FitResult* find_fit(const std::vector<FitResult>& fits, double q, const std::string& quantity) {
  for (const FitResult& f : fits)
    if (f.q == q && f.quantity == quantity) return &f;
  return nullptr;
}


const char* kPointStyle = "with yerrorbars pt 7 ps 0.8";

// The sets of q with their combined value of quantity k: L, V, value, error, nw.
Plot::Rows measured_rows(const std::vector<ParameterSet>& sets, double q, int k, double scale_power = 0) {
  Plot::Rows rows;
  for (const ParameterSet& s : sets) {
    const Combined& c = s.q[k];
    // An error of zero is accepted here, unlike in the fits: the point can still be drawn.
    if (s.params.q != q || !c.mean || !c.error) continue;
    const double v = static_cast<double>(s.params.v);
    // Value and error are scaled alike. Power 0 leaves them as they are; power 0.5 multiplies by 8
    // at V = 64.
    const double f = std::pow(v, scale_power);
    rows.push_back({static_cast<double>(s.params.l), v, f * *c.mean, f * *c.error, static_cast<double>(s.params.nw)});
  }
  return rows;
}

// Tics at 1, 2 and 5 times the powers of ten over [lo, hi], for a log axis
// that spans too few decades for gnuplot's own tics; empty otherwise.
std::string log_tics(const char* axis, double lo, double hi) {
  // Also catches the case of no data, where tau_plot passes its starting values, an infinite lo
  // and a hi of 0.
  if (!(lo > 0) || !(hi >= lo) || hi / lo > 1000) return {};
  // Denser where the range is narrower.
  static const std::vector<double> kFew = {1, 2, 5}, kSome = {1, 2, 3, 5, 7},
                                   kMany = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 9};
  // From 64 to 1024 the ratio is 16, so kSome is used and the tics are 50, 70, 100, 200, 300, 500,
  // 700 and 1000.
  const std::vector<double>& mantissas = hi / lo < 4 ? kMany : hi / lo < 30 ? kSome : kFew;
  std::string list;
  for (int e = static_cast<int>(std::floor(std::log10(lo))) - 1; e <= static_cast<int>(std::ceil(std::log10(hi))); ++e)
    for (double m : mantissas) {
      const double x = m * std::pow(10.0, e);
      // Half as much again beyond each end, because the offsets in kRanges widen the axis past the
      // data.
      if (x >= lo / 1.5 && x <= hi * 1.5) list += (list.empty() ? "" : ", ") + short_number(x);
    }
  return std::string("set ") + axis + "tics (" + list + ")\nset format " + axis + " '%g'\n";
}

// noextend stops the axes from growing to the next tic; the offsets then add margins of 4 % of the
// width and 6 % of the height.
const char* kRanges = "set xrange [*:*] noextend\nset yrange [*:*] noextend\n"
                      "set offsets graph 0.04, graph 0.04, graph 0.06, graph 0.06\n";

bool binder_plot(const std::vector<ParameterSet>& sets, const std::vector<FitResult>& fits, Plot* p) {
  p->name = "binder";
  p->title = "Binder ratio <m4>/<m2>^2 against L";
  p->settings = std::string("set logscale x 2\nset xlabel 'L'\nset ylabel 'Binder ratio <m^4>/<m^2>^2'\n"
                            "set key above box maxcols 2\nset grid\n") + kRanges;
  int colour = 1;
  for (double q : qs_of(sets)) {
    const Plot::Rows rows = measured_rows(sets, q, kBinderQuantity);
    if (rows.empty()) continue;
    // The colour advances only for a q with data, and everything drawn for that q shares it.
    const std::string lc = " lc " + std::to_string(colour++);
    p->clauses.push_back(p->index(p->add_block(q_text(q) + ": L, V, Binder ratio, its error, nw", rows)) +
                         " using 1:3:4 " + kPointStyle + lc + " " + title(q_text(q)));
    Plot::Rows exact;
    // nw 0 asks for no times, which this plot does not need.
    for (std::int32_t l : exact_curve_sizes(sets, q))
      if (auto ex = exact_columns(l, q, 0); ex && ex->binder) exact.push_back({static_cast<double>(l), *ex->binder});
    if (!exact.empty())
      p->clauses.push_back(p->index(p->add_block(q_text(q) + ": L, exact Binder ratio at V = L^2", exact)) +
                           " using 1:2 with lines dt 1" + lc + " " + title(q_text(q) + ", exact at finite V"));
    // The fit is linear in V^(-1/2), which is 1/L, so with L on the x axis it is intercept +
    // slope/x. Below l_min the value 1/0 is undefined to gnuplot and nothing is drawn.
    if (const FitResult* f = find_fit(fits, q, "binder_ratio"))
      p->clauses.push_back("(x >= " + std::to_string(f->l_min) + " ? " + g(f->line.intercept) + " + " +
                           g(f->line.slope) + "/x : 1/0) with lines dt 2" + lc + " " +
                           title(q_text(q) + ", fit B_∞ + a/L: B_∞ = " + pm(f->value, f->error)));
    if (auto lim = binder_limit(q))
      p->clauses.push_back(g(*lim) + " with lines dt 3 lw 1.5" + lc + " " +
                           title(q_text(q) + ", V → ∞ limit " + short_number(*lim, 7) + " (exact)"));
  }
  return !p->clauses.empty();
}

bool tau_plot(const std::vector<ParameterSet>& sets, const std::vector<FitResult>& fits, int c, Plot* p) {
  const std::string series = kSeriesNames[c];
  const int k = kRows + c;
  p->name = "tau_" + series;
  p->title = "tau_int of the " + series + " series against V, with the fit tau_int = A V^z";
  p->settings = "set logscale xy\nset xlabel 'V = L^2'\nset ylabel 'integrated autocorrelation time τ_{int}'\n"
                "set title '" + series + " series' noenhanced\nset key above box maxcols 2\nset grid\n" + kRanges;
  // Start values that any row replaces; they collect the extent of the data over all q for the
  // tics.
  double lo_v = HUGE_VAL, hi_v = 0, lo_t = HUGE_VAL, hi_t = 0;
  int colour = 1;
  for (double q : qs_of(sets)) {
    Plot::Rows rows = measured_rows(sets, q, k);
    // A logarithmic axis has no place for zero or negative times. It also keeps the later minimum
    // positive.
    std::erase_if(rows, [](const std::vector<double>& r) { return !(r[2] > 0); });
    if (rows.empty()) continue;
    const std::string lc = " lc " + std::to_string(colour++);
    p->clauses.push_back(p->index(p->add_block(q_text(q) + ": L, V, tau_int, its error, nw", rows)) + " using 2:3:4 " +
                         kPointStyle + lc + " " + title(q_text(q)));
    Plot::Rows exact;
    // Exact times are looked up at each measured size with that row's own nw, since they depend on
    // the sampling interval. They are therefore single points and not a curve over a grid.
    for (const auto& r : rows)
      if (auto ex = exact_columns(static_cast<std::int32_t>(r[0]), q, static_cast<std::int32_t>(r[4]));
          ex && ex->tau_int[c])
        exact.push_back({r[0], r[1], *ex->tau_int[c]});
    if (!exact.empty())
      p->clauses.push_back(p->index(p->add_block(q_text(q) + ": L, V, exact tau_int", exact)) +
                           " using 2:3 with points pt 6 ps 1.5" + lc + " " + title(q_text(q) + ", exact"));
    for (const auto& r : rows) {
      lo_v = std::min(lo_v, r[1]);
      hi_v = std::max(hi_v, r[1]);
      // Uses the lower end of the error bar unless it reaches zero or below: 2 ± 3 counts as 2,
      // not as -1.
      lo_t = std::min(lo_t, r[2] - r[3] > 0 ? r[2] - r[3] : r[2]);
      hi_t = std::max(hi_t, r[2] + r[3]);
    }
    for (const auto& r : exact) {
      lo_t = std::min(lo_t, r[2]);
      hi_t = std::max(hi_t, r[2]);
    }
    // x is V here, so the fitted sizes are squared to limit the line, and the intercept of the
    // log-log fit goes through exp to give A.
    if (const FitResult* f = find_fit(fits, q, series + "_tau_int")) {
      const double vmin = static_cast<double>(f->l_min) * f->l_min;
      const double vmax = static_cast<double>(f->l_max) * f->l_max;
      p->clauses.push_back("(x >= " + g(vmin) + " && x <= " + g(vmax) + " ? exp(" + g(f->line.intercept) +
                           ") * x**" + g(f->line.slope) + " : 1/0) with lines dt 2" + lc + " " +
                           title(q_text(q) + ", fit: z = " + pm(f->value, f->error) +
                                 (f->expected ? " (exact times: " + short_number(*f->expected, 4) + ")" : "")));
    }
  }
  // Appended after the loop because the extent is known only now; script has not read the settings
  // yet.
  p->settings += log_tics("x", lo_v, hi_v) + log_tics("y", lo_t, hi_t);
  return !p->clauses.empty();
}

bool rho_plot(const std::vector<ParameterSet>& sets, int c, Plot* p, std::vector<std::string>* notes) {
  const std::string series = kSeriesNames[c];
  p->name = "rho_" + series;
  p->title = "normalised autocorrelation function rho(t) of the " + series + " series, one curve per L";
  const bool several_q = qs_of(sets).size() > 1;
  struct Curve {
    std::string label;
    std::vector<double> rho;
  };
  std::vector<Curve> curves;
  for (const ParameterSet& s : sets) {
    // One element for each lag from 0 to MxLag. The loop below reads as many from every file, so
    // it relies on read_last_autocorr delivering them all when it succeeds.
    std::vector<double> sum(MxLag + 1, 0.0);
    int n = 0;
    for (const RunRecord* r : s.runs) {
      // A run without a file for this series is passed over silently; a file that cannot be read
      // leaves a note. Neither counts in n, so the mean covers only the runs that were added.
      if (r->autocorr_files[c].empty()) continue;
      std::vector<double> rho;
      std::string err;
      if (!read_last_autocorr(r->dir / r->autocorr_files[c], &rho, &err)) {
        notes->push_back(r->name + ": " + err + "; left out of " + p->name);
        continue;
      }
      for (int t = 0; t <= MxLag; ++t) sum[t] += rho[t];
      ++n;
    }
    if (!n) continue;
    for (double& x : sum) x /= n;
    std::string label = "L = " + std::to_string(s.params.l);
    if (several_q) label = q_text(s.params.q) + ", " + label;
    if (n > 1) label += " (" + std::to_string(n) + " seeds)";
    curves.push_back({label, sum});
  }
  if (curves.empty()) return false;
  // Up to the lag where the slowest curve has fallen to 1/100, with a margin.
  int t_end = 5;
  // t stops at the first lag whose value is 0.01 or less, or is not finite.
  for (const Curve& cv : curves) {
    int t = 0;
    while (t < MxLag && std::isfinite(cv.rho[t]) && cv.rho[t] > 0.01) ++t;
    t_end = std::max(t_end, t);
  }
  // A slowest curve that ends at lag 40 gives 40 + 20 + 1 = 61. The least possible range, from the
  // starting 5, is 8 unless MxLag is smaller.
  t_end = std::min(MxLag, t_end + t_end / 2 + 1);
  p->settings = "set logscale y\nset xlabel 'lag t (samples)'\nset ylabel 'ρ(t)'\nset title 'normalised "
                "autocorrelation function of the " + series + " series' noenhanced\n"
                "set key above box maxcols 3\nset grid\nset xrange [0:" + std::to_string(t_end) +
                "]\nset yrange [0.004:1.2]\nset format y '10^{%L}'\n";
  int colour = 1;
  for (const Curve& cv : curves) {
    Plot::Rows rows;
    // A run of unusable values adds one empty row, and none at the start of the curve. Two in a
    // row would read as a new index and shift the numbers of all later blocks.
    for (int t = 0; t <= t_end; ++t) {
      if (std::isfinite(cv.rho[t]) && cv.rho[t] > 0) rows.push_back({static_cast<double>(t), cv.rho[t]});
      else if (!rows.empty() && !rows.back().empty()) rows.push_back({});  // a gap in the line
    }
    // Has to come before add_block, which must not be given an empty block.
    if (rows.empty()) {
      notes->push_back(cv.label + ": no positive rho(t) to draw; left out of " + p->name);
      continue;
    }
    p->clauses.push_back(p->index(p->add_block(cv.label + ": lag, rho (seeds averaged); non-positive values left out",
                                               rows)) +
                         " using 1:2 with lines lw 1.5 lc " + std::to_string(colour++) + " " + title(cv.label));
  }
  return !p->clauses.empty();
}

bool m2_plot(const std::vector<ParameterSet>& sets, Plot* p) {
  p->name = "m2_scaled";
  p->title = "V^(1/2) <m2> against L";
  p->settings = std::string("set logscale x 2\nset xlabel 'L'\nset ylabel 'V^{1/2} <m^2>'\nset key above box maxcols 2\n"
                            "set grid\n") + kRanges;
  int colour = 1;
  for (double q : qs_of(sets)) {
    // Quantities count from 0 and observable rows from 1, hence kM2 - 1 here but mean[kM2] below.
    const Plot::Rows rows = measured_rows(sets, q, kM2 - 1, 0.5);
    if (rows.empty()) continue;
    const std::string lc = " lc " + std::to_string(colour++);
    p->clauses.push_back(p->index(p->add_block(q_text(q) + ": L, V, V^(1/2) <m2>, its error, nw", rows)) +
                         " using 1:3:4 " + kPointStyle + lc + " " + title(q_text(q)));
    Plot::Rows exact;
    // The exact mean is multiplied by L, which is V^(1/2), to match the scaling of the measured
    // points.
    for (std::int32_t l : exact_curve_sizes(sets, q))
      if (auto ex = exact_columns(l, q, 0); ex && ex->mean[kM2])
        exact.push_back({static_cast<double>(l), static_cast<double>(l) * *ex->mean[kM2]});
    if (!exact.empty())
      p->clauses.push_back(p->index(p->add_block(q_text(q) + ": L, exact V^(1/2) <m2>", exact)) +
                           " using 1:2 with lines" + lc + " " + title(q_text(q) + ", exact"));
  }
  return !p->clauses.empty();
}

bool zscore_plot(const std::vector<ParameterSet>& sets, Plot* p) {
  p->name = "zscore";
  p->title = "z-score (mean - exact) / error of each observable against its exact value, by L";
  const bool several_q = qs_of(sets).size() > 1;
  p->settings = std::string("set logscale x 2\nset xlabel 'L'\nset ylabel 'z = (mean - exact) / error'\n"
                "set key outside right top box\nset grid\n") + kRanges;
  int colour = 0;
  for (double q : qs_of(sets))
    for (int k = 0; k < kQuantities; ++k) {
      Plot::Rows rows;
      for (const ParameterSet& s : sets) {
        const Combined& cb = s.q[k];
        // The error is the divisor of the z-score, so zero is left out here.
        if (s.params.q != q || !cb.mean || !cb.error || !(*cb.error > 0)) continue;
        // Asked with the set's own nw, so that the autocorrelation times can be compared as well
        // as the means.
        const auto ex = exact_columns(s.params.l, q, s.params.nw);
        const auto x = ex ? exact_of(*ex, k) : std::nullopt;
        if (x) rows.push_back({static_cast<double>(s.params.l), (*cb.mean - *x) / *cb.error});
      }
      if (rows.empty()) continue;
      const std::string label = (several_q ? q_text(q) + ", " : "") + quantity_name(k);
      // Eight colours, then the same colours with other points and dashes.
      static const int kPoints[] = {7, 5, 9, 11, 13, 15};
      // Curve 9 has 9 / 8 = 1, so it takes the second point type, 5, with dash type 2 and colour 1
      // + 9 % 8 = 2.
      const int i = colour++;
      p->clauses.push_back(p->index(p->add_block(label + ": L, z-score", rows)) + " using 1:2 with linespoints pt " +
                           std::to_string(kPoints[(i / 8) % 6]) + " ps 0.8 dt " + std::to_string(1 + (i / 8) % 5) +
                           " lc " + std::to_string(1 + i % 8) + " " + title(label) + " noenhanced");
    }
  // Tested before the ±2 lines are added, since these would make a plot without data look filled.
  if (p->clauses.empty()) return false;
  p->clauses.push_back("2 with lines lc rgb 'gray40' dt 2 title \"±2\"");
  p->clauses.push_back("-2 with lines lc rgb 'gray40' dt 2 notitle");
  return true;
}

}  // namespace

std::vector<std::int32_t> exact_curve_sizes(const std::vector<ParameterSet>& sets, double q) {
  std::set<std::int32_t> ls;
  for (const ParameterSet& s : sets)
    if (s.params.q == q) ls.insert(s.params.l);
  if (ls.empty()) return {};
  // Between them a grid, where the exact values are quick (q = 1, 2: no
  // cluster laws of several groups to sum over).
  const double lo = *ls.begin(), hi = *ls.rbegin();
  // The same tolerance as in the exact lookup. The 25 grid sizes are evenly spaced in log L: from
  // 8 to 128, step 6 gives 16 and step 12 gives 32. Sizes that round to the same integer merge in
  // the set, and the measured ones stay in it.
  if (std::fabs(q - 2) <= 1e-6 || std::fabs(q - 1) <= 1e-6)
    for (int i = 0; i <= 24 && hi > lo; ++i)
      ls.insert(static_cast<std::int32_t>(std::lround(lo * std::pow(hi / lo, i / 24.0))));
  return {ls.begin(), ls.end()};
}

PlotsDrawn draw_plots(const fs::path& dir, const std::vector<ParameterSet>& sets, const std::vector<FitResult>& fits,
                      int series) {
  PlotsDrawn out;
  std::error_code ec;
  // Without the folder no figure can be written, so this failure ends the call; later ones concern
  // a single figure.
  fs::create_directories(dir, ec);
  if (ec) {
    out.failures.push_back("cannot make '" + dir.string() + "': " + ec.message());
    return out;
  }
  // p is taken by reference, so the builder called in the argument list has filled it before the
  // body runs.
  auto draw = [&](Plot& p, bool has_data, const std::string& why) {
    // Relies on builders setting p.name before they return false, as the name decides which old
    // files are removed.
    if (!has_data) {
      // What an earlier collect drew for it is gone too.
      for (const char* ext : {".dat", ".gp", ".png", ".svg"}) fs::remove(dir / (p.name + ext), ec);
      out.skipped.push_back(p.name + ": " + why);
      return;
    }
    std::string err;
    // Data and script must both be in place before gnuplot starts; the first step that fails stops
    // the rest and leaves its reason in err.
    if (!write_whole_file(dir / (p.name + ".dat"), p.data, &err) ||
        !write_whole_file(dir / (p.name + ".gp"), p.script(), &err) || !run_gnuplot(dir, p.name + ".gp", &err)) {
      out.failures.push_back(err);
      return;
    }
    // Only figures that gnuplot finished with status 0 are listed.
    out.names.push_back(p.name);
  };
  {
    Plot p;
    draw(p, binder_plot(sets, fits, &p), "no Binder ratios with errors (runs without a summary)");
  }
  // Series count from 1, as in kSeriesNames and tau_int.
  for (int c = 1; c <= kSeries; ++c) {
    Plot p;
    draw(p, tau_plot(sets, fits, c, &p), std::string("no tau_int of the ") + kSeriesNames[c] + " series");
  }
  {
    // Only the series chosen by the caller is drawn here, while the times above are drawn for
    // every series.
    Plot p;
    draw(p, rho_plot(sets, series, &p, &out.notes), "no readable autocorrelation files");
  }
  {
    Plot p;
    draw(p, m2_plot(sets, &p), "no values of m2");
  }
  {
    Plot p;
    draw(p, zscore_plot(sets, &p), "no exact values for these runs");
  }
  return out;
}

}  // namespace cgpotts::collect
