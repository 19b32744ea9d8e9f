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
#include "text/replace_file.h"

namespace cgpotts::collect {
namespace fs = std::filesystem;
namespace {

// A plot in the making: its data blocks (gnuplot's index 0, 1, ...) and
// its panels, each with its settings and plot clauses; more than one panel
// are stacked in a multiplot.
struct Panel {
  std::string settings;
  std::vector<std::string> clauses;
  int key_columns = 2;  // of a legend below the plot
};

struct Plot {
  std::string name, title, settings;  // settings common to every panel
  std::string data;
  int blocks = 0;
  std::vector<Panel> panels = {Panel{}};
  int width = kPlotWidth, panel_height = kPlotHeight;
  bool key_below = true;  // the legend under the plot, the image taller by its rows

  std::vector<std::string>& clauses() { return panels.back().clauses; }
  bool empty() const {
    for (const Panel& p : panels)
      if (!p.clauses.empty()) return false;
    return true;
  }

  using Rows = std::vector<std::vector<double>>;
  // Adds a data block (gnuplot's index) of rows, an empty row marking a gap
  // in a line; returns its index. Never called with no rows: an empty block
  // would merge with the next one.
  int add_block(const std::string& comment, const Rows& rows) {
    if (blocks) data += "\n\n";
    data += "# " + comment + "\n";
    for (const auto& xs : rows) {
      for (std::size_t i = 0; i < xs.size(); ++i) data += (i ? " " : "") + full_number_text(xs[i]);
      data += '\n';
    }
    return blocks++;
  }
  std::string index(int block) const { return "'" + name + ".dat' index " + std::to_string(block); }

  // The legend's rows below a panel: its titled clauses over its columns.
  static int key_rows(const Panel& p) {
    int titled = 0;
    for (const std::string& c : p.clauses) titled += c.find("notitle") == std::string::npos;
    return (titled + p.key_columns - 1) / p.key_columns;
  }
  // A legend below adds to the panel's height its rows (18 pixels each) and
  // again as much for the plot itself, so that the data keep more than half
  // of the image however long the legend; as much again for the x label's room.
  int height_of(const Panel& p) const { return panel_height + (key_below ? 36 * (key_rows(p) + 1) : 0); }
  int height() const {
    int h = 0;
    for (const Panel& p : panels) h += height_of(p);
    return h;
  }
  // gnuplot sets a legend below right under the x label, and with a label
  // of one plain line (no superscript to make it taller) the legend's box
  // covers the label's lower half: the label gets an empty second line.
  static std::string room_under_xlabel(std::string settings) {
    const std::string key = "set xlabel '";
    const std::size_t at = settings.find(key);
    if (at == std::string::npos) return settings;
    const std::size_t end = settings.find('\'', at + key.size());
    if (end != std::string::npos) settings.insert(end + 1, ".\"\\n\"");
    return settings;
  }
  std::string body() const {
    std::string s;
    const bool multi = panels.size() > 1;
    if (multi) s += "set multiplot\n";
    int top = 0;
    const double total = height();
    for (const Panel& p : panels) {
      if (multi) {
        const int h = height_of(p);
        s += "set origin 0," + full_number_text((total - top - h) / total) + "\nset size 1," +
             full_number_text(h / total) + "\n";
        top += h;
      }
      if (key_below)
        s += "set key below center box maxcols " + std::to_string(p.key_columns) + " spacing 1.0 height 1\n";
      s += p.settings + "plot ";
      for (std::size_t i = 0; i < p.clauses.size(); ++i) s += (i ? ", \\\n     " : "") + p.clauses[i];
      s += "\n";
    }
    if (multi) s += "unset multiplot\n";
    return s;
  }
  std::string script() const {
    const std::string size = std::to_string(width) + "," + std::to_string(height());
    std::string s = "# " + title + "\n# Data: " + name + ".dat. Draw again with: gnuplot " + name + ".gp\n";
    s += "set encoding utf8\n" + (key_below ? room_under_xlabel(settings) : settings);
    s += "set terminal pngcairo size " + size + " enhanced font 'Sans,11'\n";
    s += "set output '" + name + ".png'\n" + body();
    s += "set terminal svg size " + size + " dynamic enhanced font 'Sans,11' background rgb 'white'\n";
    s += "set output '" + name + ".svg'\n";
    s += panels.size() > 1 ? body() : "replot\n";
    s += "unset output\n";
    return s;
  }
};

std::string g(double x) { return full_number_text(x); }

// A title for gnuplot: numbers and fixed words only, in double quotes.
std::string title(const std::string& t) { return "title \"" + t + "\""; }

std::string q_text(double q) { return "q = " + short_number_text(q, 6); }

std::string pm(double v, double e) { return short_number_text(v, 4) + " ± " + short_number_text(e, 2); }

const FitResult* find_fit(const std::vector<FitResult>& fits, const FitGroup& g, const std::string& quantity) {
  for (const FitResult& f : fits)
    if (!f.effective && f.group == g.label && f.quantity == quantity) return &f;
  return nullptr;
}

const char* kPointStyle = "with yerrorbars pt 7 ps 0.8";

// The sets of a group with their combined value of quantity k: L, V, value, error, nw.
Plot::Rows measured_rows(const FitGroup& g, int k, double scale_power = 0) {
  Plot::Rows rows;
  for (const ParameterSet* s : g.sets) {
    const Combined& c = s->q[k];
    if (!c.mean || !c.error) continue;
    const double v = static_cast<double>(s->params.v);
    const double f = std::pow(v, scale_power);
    rows.push_back(
        {static_cast<double>(*s->params.l), v, f * *c.mean, f * *c.error, static_cast<double>(*s->params.nw)});
  }
  return rows;
}

// Tics at 1, 2 and 5 times the powers of ten over [lo, hi], for a log axis
// that spans too few decades for gnuplot's own tics; empty otherwise.
std::string log_tics(const char* axis, double lo, double hi) {
  if (!(lo > 0) || !(hi >= lo) || hi / lo > 1000) return {};
  // Denser where the range is narrower.
  static const std::vector<double> kFew = {1, 2, 5}, kSome = {1, 2, 3, 5, 7},
                                   kMany = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<double>& mantissas = hi / lo < 4 ? kMany : hi / lo < 30 ? kSome : kFew;
  std::string list;
  for (int e = static_cast<int>(std::floor(std::log10(lo))) - 1; e <= static_cast<int>(std::ceil(std::log10(hi))); ++e)
    for (double m : mantissas) {
      const double x = m * std::pow(10.0, e);
      if (x >= lo / 1.5 && x <= hi * 1.5) list += (list.empty() ? "" : ", ") + short_number_text(x, 6);
    }
  return std::string("set ") + axis + "tics (" + list + ")\nset format " + axis + " '%g'\n";
}

const char* kRanges =
    "set xrange [*:*] noextend\nset yrange [*:*] noextend\n"
    "set offsets graph 0.04, graph 0.04, graph 0.06, graph 0.06\n";

// The unit of tau_int on an axis: samples, nw sweeps apart.
std::string tau_unit(const std::vector<FitGroup>& groups) {
  std::set<std::int32_t> nws;
  for (const FitGroup& g : groups) nws.insert(*g.params.nw);
  if (nws.size() == 1 && *nws.begin() == 1) return "sweeps (one sample per sweep)";
  if (nws.size() == 1) return "samples of " + std::to_string(*nws.begin()) + " sweeps";
  return "samples of nw sweeps";
}

std::string lc_of(int colour) { return " lc " + std::to_string(colour); }

bool binder_plot(const std::vector<FitGroup>& groups, const std::vector<ParameterSet>& sets,
                 const std::vector<FitResult>& fits, Plot* p) {
  p->name = "binder";
  p->title = "Binder ratio <m4>/<m2>^2 against L";
  p->settings =
      std::string("set logscale x 2\nset xlabel 'L'\nset ylabel 'Binder ratio <m^4>/<m^2>^2'\nset grid\n") + kRanges;
  int colour = 1;
  std::set<double> exact_drawn;
  for (const FitGroup& gr : groups) {
    const Plot::Rows rows = measured_rows(gr, kBinderQuantity);
    if (rows.empty()) continue;
    const double q = *gr.params.q;
    const std::string lc = lc_of(colour++);
    p->clauses().push_back(p->index(p->add_block(gr.label + ": L, V, Binder ratio, its error, nw", rows)) +
                           " using 1:3:4 " + kPointStyle + lc + " " + title(gr.label));
    if (exact_drawn.insert(q).second) {
      Plot::Rows exact;
      for (std::int32_t l : exact_curve_sizes(sets, q))
        if (auto ex = exact_columns(l, q, 0); ex && ex->binder) exact.push_back({static_cast<double>(l), *ex->binder});
      if (!exact.empty())
        p->clauses().push_back(p->index(p->add_block(q_text(q) + ": L, exact Binder ratio at V = L^2", exact)) +
                               " using 1:2 with lines dt 1" + lc + " " + title(q_text(q) + ", exact at finite V"));
      if (auto lim = binder_limit(q))
        p->clauses().push_back(g(*lim) + " with lines dt 3 lw 1.5" + lc + " " +
                               title(q_text(q) + ", V → ∞ limit " + short_number_text(*lim, 7) + " (exact)"));
    }
    if (const FitResult* f = find_fit(fits, gr, "binder_ratio"))
      p->clauses().push_back("(x >= " + std::to_string(f->l_min) + " ? " + g(f->line.intercept) + " + " +
                             g(f->line.slope) + "/x : 1/0) with lines dt 2" + lc + " " +
                             title(gr.label + ", fit B_∞ + a/L: B_∞ = " + pm(f->value, f->error)));
  }
  return !p->empty();
}

bool tau_plot(const std::vector<FitGroup>& groups, const std::vector<FitResult>& fits, int c, Plot* p) {
  const std::string series = kSeriesNames[c];
  const int k = kRows + c;
  p->name = "tau_" + series;
  p->title = "tau_int of the " + series + " series against V, with its fit";
  p->settings = "set logscale xy\nset xlabel 'V = L^2 (vertices)'\nset ylabel 'τ_{int} (" + tau_unit(groups) +
                ")'\nset title '" + series + " series' noenhanced\nset grid\n" + kRanges;
  double lo_v = HUGE_VAL, hi_v = 0, lo_t = HUGE_VAL, hi_t = 0;
  int colour = 1;
  for (const FitGroup& gr : groups) {
    Plot::Rows rows = measured_rows(gr, k);
    std::erase_if(rows, [](const std::vector<double>& r) { return !(r[2] > 0); });
    if (rows.empty()) continue;
    const double q = *gr.params.q;
    const std::string lc = lc_of(colour++);
    p->clauses().push_back(p->index(p->add_block(gr.label + ": L, V, tau_int, its error, nw", rows)) + " using 2:3:4 " +
                           kPointStyle + lc + " " + title(gr.label));
    Plot::Rows exact;
    for (const auto& r : rows)
      if (auto t = exact_tau_int(static_cast<std::int32_t>(r[0]), q, static_cast<std::int32_t>(r[4]), c))
        exact.push_back({r[0], r[1], *t});
    if (!exact.empty())
      p->clauses().push_back(p->index(p->add_block(gr.label + ": L, V, exact tau_int", exact)) +
                             " using 2:3 with points pt 6 ps 1.5" + lc + " " + title(gr.label + ": exact"));
    for (const auto& r : rows) {
      lo_v = std::min(lo_v, r[1]);
      hi_v = std::max(hi_v, r[1]);
      lo_t = std::min(lo_t, r[2] - r[3] > 0 ? r[2] - r[3] : r[2]);
      hi_t = std::max(hi_t, r[2] + r[3]);
    }
    for (const auto& r : exact) {
      lo_t = std::min(lo_t, r[2]);
      hi_t = std::max(hi_t, r[2]);
    }
    if (const FitResult* f = find_fit(fits, gr, series + "_tau_int")) {
      const double vmin = static_cast<double>(f->l_min) * f->l_min;
      const double vmax = static_cast<double>(f->l_max) * f->l_max;
      const std::string curve = first_order(q) ? "exp(" + g(f->line.intercept) + " + " + g(f->line.slope) + " * x)"
                                               : "exp(" + g(f->line.intercept) + ") * x**" + g(f->line.slope);
      const std::string what = first_order(q) ? ": fit ln τ = c + s V, s = " + pm(f->value, f->error)
                                              : ": fit z = " + pm(f->value, f->error);
      p->clauses().push_back("(x >= " + g(vmin) + " && x <= " + g(vmax) + " ? " + curve + " : 1/0) with lines dt 2" +
                             lc + " " + title(gr.label + what));
    }
  }
  p->settings += log_tics("x", lo_v, hi_v) + log_tics("y", lo_t, hi_t);
  return !p->empty();
}

// The effective exponents between successive sizes, at the centre (the
// geometric mean) of each pair of volumes, for the groups of the critical
// point, with the asymptotic 1/4 of q = 2.
bool z_eff_plot(const std::vector<FitGroup>& groups, const std::vector<FitResult>& fits, Plot* p) {
  p->name = "z_eff";
  p->title = "effective exponents ln(tau_2/tau_1)/ln(V_2/V_1) between successive sizes against V";
  p->settings = std::string(
                    "set logscale x\nset xlabel 'V (vertices; the geometric mean of the two sizes)'\n"
                    "set ylabel 'z_{eff} = ln(τ_2/τ_1) / ln(V_2/V_1)'\nset grid\n") +
                kRanges;
  int colour = 1;
  bool q2 = false;
  std::set<double> xs;  // the tics: the pairs' volumes
  for (const FitGroup& gr : groups) {
    if (first_order(*gr.params.q)) continue;
    for (int c = 1; c <= kSeries; ++c) {
      // At q = 2 the energy is an affine function of m2: the same times.
      if (c == 2 && std::fabs(*gr.params.q - 2) <= 1e-6) continue;
      Plot::Rows rows, exact;
      for (const FitResult& f : fits) {
        if (!f.effective || f.group != gr.label || f.quantity != std::string(kSeriesNames[c]) + "_tau_int") continue;
        const double v = static_cast<double>(f.l_min) * f.l_max;  // sqrt(V1 V2) = L1 L2
        rows.push_back({v, f.value, f.error, static_cast<double>(f.l_min), static_cast<double>(f.l_max)});
        if (f.expected) exact.push_back({v, *f.expected});
      }
      if (rows.empty()) continue;
      for (const auto& r : rows) xs.insert(r[0]);
      const std::string label = gr.label + ", " + kSeriesNames[c];
      const std::string lc = lc_of(colour++);
      p->clauses().push_back(p->index(p->add_block(label + ": V (L1 L2), z_eff, its error, L1, L2", rows)) +
                             " using 1:2:3 with yerrorlines pt 7 ps 0.8" + lc + " " + title(label) + " noenhanced");
      if (!exact.empty())
        p->clauses().push_back(p->index(p->add_block(label + ": V (L1 L2), z_eff of the exact times", exact)) +
                               " using 1:2 with linespoints pt 6 ps 1.2 dt 2" + lc + " " +
                               title(label + ", exact times") + " noenhanced");
    }
    q2 = q2 || std::fabs(*gr.params.q - 2) <= 1e-6;
  }
  if (p->empty()) return false;
  std::string tics;
  for (const auto& v : xs) tics += (tics.empty() ? "" : ", ") + short_number_text(v, 6);
  p->settings += "set xtics (" + tics + ")\nset format x '%g'\n";
  if (q2) p->clauses().push_back("0.25 with lines lc rgb 'gray30' dt 3 lw 1.5 title \"q = 2, V → ∞: τ ∝ V^{1/4}\"");
  return true;
}

// At a first-order point: tau_int of the energy (and the time between
// tunnelling events, where the runs give it) on a log scale against V, where
// exponential growth is a straight line.
bool growth_plot(const std::vector<FitGroup>& groups, const std::vector<FitResult>& fits, Plot* p) {
  p->name = "tau_growth";
  p->title = "growth of tau_int and of the tunnelling time with V at the first-order point (q > 2)";
  std::vector<FitGroup> fo;
  for (const FitGroup& gr : groups)
    if (first_order(*gr.params.q)) fo.push_back(gr);
  if (fo.empty()) return false;
  p->settings = "set logscale y\nset xlabel 'V = L^2 (vertices)'\nset ylabel 'time (" + tau_unit(fo) +
                "; tunnelling: sweeps)'\nset title 'q > 2: ln τ against V; a straight line is exponential growth'\n"
                "set grid\n" +
                kRanges;
  int colour = 1;
  double lo_t = HUGE_VAL, hi_t = 0;
  for (const FitGroup& gr : fo) {
    for (int k : {kRows + 1, kTunnelQuantity}) {
      Plot::Rows rows = measured_rows(gr, k);
      std::erase_if(rows, [](const std::vector<double>& r) { return !(r[2] > 0); });
      if (rows.empty()) continue;
      const bool tunnel = k == kTunnelQuantity;
      for (const auto& r : rows) {
        lo_t = std::min(lo_t, r[2] - r[3] > 0 ? r[2] - r[3] : r[2]);
        hi_t = std::max(hi_t, r[2] + r[3]);
      }
      const std::string label = gr.label + (tunnel ? ", sweeps between tunnelling events" : ", τ_{int} of the energy");
      const std::string lc = lc_of(colour++);
      p->clauses().push_back(p->index(p->add_block(label + ": L, V, value, its error, nw", rows)) + " using 2:3:4 " +
                             (tunnel ? "with yerrorbars pt 5 ps 0.8" : kPointStyle) + lc + " " + title(label));
      if (const FitResult* f = find_fit(fits, gr, quantity_name(k))) {
        const double vmin = static_cast<double>(f->l_min) * f->l_min;
        const double vmax = static_cast<double>(f->l_max) * f->l_max;
        p->clauses().push_back("(x >= " + g(vmin) + " && x <= " + g(vmax) + " ? exp(" + g(f->line.intercept) + " + " +
                               g(f->line.slope) + " * x) : 1/0) with lines dt 2" + lc + " " +
                               title("fit: s = " + pm(f->value, f->error) + " per vertex"));
      }
    }
  }
  p->settings += log_tics("y", lo_t, hi_t);
  return !p->empty();
}

bool rho_plot(const std::vector<FitGroup>& groups, int c, Plot* p, std::vector<std::string>* notes) {
  const std::string series = kSeriesNames[c];
  p->name = "rho_" + series;
  p->title = "normalised autocorrelation function rho(t) of the " + series + " series, one curve per L";
  const bool several = groups.size() > 1;
  struct Curve {
    std::string label, key;  // the data block's comment, the legend's entry
    std::vector<double> rho;
    std::optional<double> tau;  // the seeds' tau_int, in samples
  };
  std::vector<std::pair<const FitGroup*, std::vector<Curve>>> panels;
  std::set<std::int32_t> nws;
  for (const FitGroup& gr : groups) {
    std::vector<Curve> curves;
    for (const ParameterSet* s : gr.sets) {
      std::vector<double> sum(MxLag + 1, 0.0);
      int n = 0;
      for (const RunRecord* r : s->runs) {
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
      std::string key = "L = " + std::to_string(*s->params.l);
      if (n > 1) key += " (" + std::to_string(n) + " seeds)";
      curves.push_back({several ? gr.label + ", " + key : key, key, sum, s->q[kRows + c].mean});
      nws.insert(*s->params.nw);
    }
    if (!curves.empty()) panels.push_back({&gr, std::move(curves)});
  }
  if (panels.empty()) return false;
  const std::string unit = nws.size() == 1 && *nws.begin() == 1 ? "samples, one per sweep"
                           : nws.size() == 1 ? "samples of " + std::to_string(*nws.begin()) + " sweeps"
                                             : "samples of nw sweeps";
  p->settings = "set logscale y\nset xlabel 'lag t (" + unit +
                ")'\nset ylabel 'ρ(t)'\n"
                "set grid\nset yrange [0.004:1.2]\nset format y '10^{%L}'\n";
  // One panel per group: several groups' curves in one would be a tangle.
  p->panels.clear();
  if (several) p->panel_height = 420;
  for (const auto& [gr, curves] : panels) {
    Panel panel;
    panel.key_columns = 3;
    // Up to the lag where the slowest curve has fallen to 1/100, with a
    // margin; but no further than 20 tau_int of it: beyond, a short run's
    // rho(t) is its noise (about sqrt(2 tau / N)), which may never fall to 1/100.
    int t_end = 5;
    for (const Curve& cv : curves) {
      int t = 0;
      while (t < MxLag && std::isfinite(cv.rho[t]) && cv.rho[t] > 0.01) ++t;
      if (cv.tau && *cv.tau > 0) t = std::min(t, static_cast<int>(std::ceil(20 * *cv.tau)));
      t_end = std::max(t_end, t);
    }
    t_end = std::min(MxLag, t_end + t_end / 2 + 1);
    panel.settings = "set title '" + (several ? gr->label + ": " : std::string()) +
                     "normalised autocorrelation function of the " + series +
                     " series' noenhanced\nset xrange [0:" + std::to_string(t_end) + "]\n";
    int colour = 1;
    for (const Curve& cv : curves) {
      Plot::Rows rows;
      for (int t = 0; t <= t_end; ++t) {
        if (std::isfinite(cv.rho[t]) && cv.rho[t] > 0) rows.push_back({static_cast<double>(t), cv.rho[t]});
        else if (!rows.empty() && !rows.back().empty()) rows.push_back({});  // a gap in the line
      }
      if (rows.empty()) {
        notes->push_back(cv.label + ": no positive rho(t) to draw; left out of " + p->name);
        continue;
      }
      // Eight colours, then the same with dashes.
      const int i = colour++ - 1;
      panel.clauses.push_back(
          p->index(p->add_block(cv.label + ": lag, rho (seeds averaged); non-positive values left out", rows)) +
          " using 1:2 with lines lw 1.5 lc " + std::to_string(1 + i % 8) + " dt " + std::to_string(1 + (i / 8) % 5) +
          " " + title(cv.key));
    }
    if (!panel.clauses.empty()) p->panels.push_back(std::move(panel));
  }
  if (p->panels.empty()) {
    p->panels.push_back(Panel{});
    return false;
  }
  return true;
}

bool m2_plot(const std::vector<FitGroup>& groups, const std::vector<ParameterSet>& sets, Plot* p) {
  p->name = "m2_scaled";
  p->title = "V^(1/2) <m2> against L";
  p->settings = std::string("set logscale x 2\nset xlabel 'L'\nset ylabel 'V^{1/2} <m^2>'\nset grid\n") + kRanges;
  int colour = 1;
  std::set<double> exact_drawn;
  for (const FitGroup& gr : groups) {
    const Plot::Rows rows = measured_rows(gr, kM2 - 1, 0.5);
    if (rows.empty()) continue;
    const double q = *gr.params.q;
    const std::string lc = lc_of(colour++);
    p->clauses().push_back(p->index(p->add_block(gr.label + ": L, V, V^(1/2) <m2>, its error, nw", rows)) +
                           " using 1:3:4 " + kPointStyle + lc + " " + title(gr.label));
    if (!exact_drawn.insert(q).second) continue;
    Plot::Rows exact;
    for (std::int32_t l : exact_curve_sizes(sets, q))
      if (auto ex = exact_columns(l, q, 0); ex && ex->mean[kM2])
        exact.push_back({static_cast<double>(l), static_cast<double>(l) * *ex->mean[kM2]});
    if (!exact.empty())
      p->clauses().push_back(p->index(p->add_block(q_text(q) + ": L, exact V^(1/2) <m2>", exact)) +
                             " using 1:2 with lines" + lc + " " + title(q_text(q) + ", exact at finite V"));
  }
  return !p->empty();
}

// One panel per group, each with its legend on the right: the quantities of
// a group are many, and one legend for all would crowd out the plot.
bool zscore_plot(const std::vector<FitGroup>& groups, Plot* p) {
  p->name = "zscore";
  p->title = "z-score (mean - exact) / error of each observable against its exact value, by L";
  p->settings =
      std::string("set logscale x 2\nset xlabel 'L'\nset ylabel 'z = (mean - exact) / error'\nset grid\n") + kRanges;
  p->key_below = false;
  p->width = 1100;
  p->panel_height = 440;
  p->panels.clear();
  for (const FitGroup& gr : groups) {
    Panel panel;
    panel.settings = "set key outside right top box spacing 0.9\nset title '" + gr.label + "'\n";
    int colour = 0;
    for (int k = 0; k < kQuantities; ++k) {
      Plot::Rows rows;
      for (const ParameterSet* s : gr.sets) {
        const Combined& cb = s->q[k];
        if (!cb.mean || !cb.error || !(*cb.error > 0)) continue;
        const auto ex = exact_columns(*s->params.l, *gr.params.q, *s->params.nw);
        const auto x = ex ? exact_of(*ex, k) : std::nullopt;
        if (x) rows.push_back({static_cast<double>(*s->params.l), (*cb.mean - *x) / *cb.error});
      }
      if (rows.empty()) continue;
      const std::string label = quantity_name(k);
      // Eight colours, then the same colours with other points and dashes.
      static const int kPoints[] = {7, 5, 9, 11, 13, 15};
      const int i = colour++;
      panel.clauses.push_back(p->index(p->add_block(gr.label + ", " + label + ": L, z-score", rows)) +
                              " using 1:2 with linespoints pt " + std::to_string(kPoints[(i / 8) % 6]) + " ps 0.8 dt " +
                              std::to_string(1 + (i / 8) % 5) + " lc " + std::to_string(1 + i % 8) + " " +
                              title(label) + " noenhanced");
    }
    if (panel.clauses.empty()) continue;
    panel.clauses.push_back("2 with lines lc rgb 'gray40' dt 2 title \"±2\"");
    panel.clauses.push_back("-2 with lines lc rgb 'gray40' dt 2 notitle");
    p->panels.push_back(std::move(panel));
  }
  if (p->panels.empty()) {
    p->panels.push_back(Panel{});
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::int32_t> exact_curve_sizes(const std::vector<ParameterSet>& sets, double q) {
  std::set<std::int32_t> ls;
  for (const ParameterSet& s : sets)
    if (*s.params.q == q) ls.insert(*s.params.l);
  if (ls.empty()) return {};
  // Between them a grid of 48 sizes. At q = 1, 2 every one is quick. At
  // q = 3, 4 the sums over the occupations of several groups grow fast with
  // V (at q = 3 about 0.3 s at L = 64 and 4 s at L = 128 on one core, with
  // the cluster rows up to V = 16384): the grid's sizes are taken from the
  // smallest up while their estimated cost stays within about 3 s.
  const double lo = *ls.begin(), hi = *ls.rbegin();
  std::set<std::int32_t> grid;
  for (int i = 0; i <= 48 && hi > lo; ++i)
    grid.insert(static_cast<std::int32_t>(std::lround(lo * std::pow(hi / lo, i / 48.0))));
  const bool quick = std::fabs(q - 2) <= 1e-6 || std::fabs(q - 1) <= 1e-6;
  double budget = 3.0;
  for (std::int32_t l : grid) {
    if (ls.count(l)) continue;
    if (!quick) {
      const double v = static_cast<double>(l) * l;
      const double cost = v <= 16384 ? 0.32 * std::pow(l / 64.0, 3.5) : 2.7 * std::pow(l / 256.0, 2.0);
      if (cost > budget) break;
      budget -= cost;
    }
    ls.insert(l);
  }
  return {ls.begin(), ls.end()};
}

PlotsDrawn draw_plots(const fs::path& dir, const std::vector<ParameterSet>& sets, const std::vector<FitResult>& fits,
                      int series) {
  PlotsDrawn out;
  std::error_code ec;
  if (fs::is_symlink(dir, ec)) {
    out.failures.push_back("'" + dir.string() + "' is a symbolic link; no plots are written through it");
    return out;
  }
  fs::create_directories(dir, ec);
  if (ec) {
    out.failures.push_back("cannot make '" + dir.string() + "': " + ec.message());
    return out;
  }
  auto draw = [&](Plot& p, bool has_data, const std::string& why) {
    if (!has_data) {
      // What an earlier collect drew for it is gone too.
      for (const char* ext : {".dat", ".gp", ".png", ".svg"}) fs::remove(dir / (p.name + ext), ec);
      out.skipped.push_back(p.name + ": " + why);
      return;
    }
    std::string err;
    if (!replace_file(dir / (p.name + ".dat"), p.data, &err) ||
        !replace_file(dir / (p.name + ".gp"), p.script(), &err) || !run_gnuplot(dir, p.name + ".gp", &err)) {
      // An image of an earlier collect would not show the data now beside it.
      for (const char* ext : {".png", ".svg"}) fs::remove(dir / (p.name + ext), ec);
      out.failures.push_back(err);
      return;
    }
    out.names.push_back(p.name);
  };
  const std::vector<FitGroup> groups = fit_groups(sets);
  {
    Plot p;
    draw(p, binder_plot(groups, sets, fits, &p), "no Binder ratios with errors (runs without a summary)");
  }
  for (int c = 1; c <= kSeries; ++c) {
    Plot p;
    draw(p, tau_plot(groups, fits, c, &p), std::string("no tau_int of the ") + kSeriesNames[c] + " series");
  }
  {
    Plot p;
    draw(p, z_eff_plot(groups, fits, &p), "no two sizes of the critical point (q <= 2) with tau_int");
  }
  if (std::any_of(groups.begin(), groups.end(), [](const FitGroup& gr) { return first_order(*gr.params.q); })) {
    Plot p;
    draw(p, growth_plot(groups, fits, &p), "no tau_int at q > 2");
  }
  {
    Plot p;
    draw(p, rho_plot(groups, series, &p, &out.notes), "no readable autocorrelation files");
  }
  {
    Plot p;
    draw(p, m2_plot(groups, sets, &p), "no values of m2");
  }
  {
    Plot p;
    draw(p, zscore_plot(groups, &p), "no exact values for these runs");
  }
  return out;
}

}  // namespace cgpotts::collect
