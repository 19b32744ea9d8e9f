#include "collect/collect_command.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "collect/exact_lookup.h"
#include "collect/fits.h"
#include "collect/gnuplot_run.h"
#include "collect/plots.h"
#include "collect/report.h"
#include "collect/run_reader.h"
#include "collect/seeds.h"
#include "collect/tables.h"
#include "input/params.h"
#include "rundir/layout.h"
#include "text/replace_file.h"
#include "text/number_text.h"

namespace cgpotts::collect {
namespace fs = std::filesystem;
namespace {

struct CollectOptions {
  fs::path dir;
  fs::path out;  // where the outputs go: DIR unless --out
  std::int32_t min_l = 1;
  int series = 1;  // energy
};

// The values of the options, checked after the parse; false with the
// reason in *err.
bool check_args(const CLI::App& app, const std::string& dir, const std::string& out, const std::string& min_l,
                const std::string& series, CollectOptions* o, std::string* err) {
  o->dir = dir;
  if (app.count("--out") && out.empty()) {
    *err = "--out '': not a folder name";
    return false;
  }
  o->out = app.count("--out") ? fs::path(out) : o->dir;
  if (!min_l.empty() || app.count("--min-L")) {
    char* end = nullptr;
    errno = 0;
    const long l = std::strtol(min_l.c_str(), &end, 10);
    if (min_l.empty() || *end != '\0' || errno || l < 1 || l > MxL) {
      *err = "--min-L '" + min_l + "': not a size (a whole number from 1 to " + std::to_string(MxL) + ")";
      return false;
    }
    o->min_l = static_cast<std::int32_t>(l);
  }
  if (app.count("--series")) {
    o->series = 0;
    for (int c = 1; c <= kSeries; ++c)
      if (series == kSeriesNames[c]) o->series = c;
    if (!o->series) {
      *err = "--series '" + series + "': not one of energy, m2, bond_density, cluster_s2";
      return false;
    }
  }
  return true;
}

// A name for one line of the screen: control characters shown as '?'.
std::string one_line(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

// The command line as a shell would take it back: words with anything but
// plain characters in single quotes.
std::string command_text(const std::vector<std::string>& args) {
  std::string out = "cgpotts campaign collect";
  for (const std::string& a : args) {
    bool plain = !a.empty();
    for (char c : a) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./=:,+@%", c));
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += " " + (plain ? a : q + "'");
  }
  return one_line(out);
}

// Now, or SOURCE_DATE_EPOCH where it is set (for output that does not
// change from one collect to the next), as UTC to the minute.
std::string date_text() {
  std::time_t t = std::time(nullptr);
  if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e && *e) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(e, &end, 10);
    if (!*end && !errno && v >= 0) t = static_cast<std::time_t>(v);
  }
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

// Gives an empty string when the file cannot be opened; callers get no other sign of it.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

int collect_command(const std::vector<std::string>& args) {
  cli::CommandLine cmd("cgpotts campaign collect", kCollectArguments,
                       "Gathers every run below DIR (a campaign's runs/ or any folders of runs) and writes\n"
                       "  DIR/results.csv, DIR/summary.csv, DIR/fits.csv, DIR/plots/ and DIR/report.html.");
  CLI::App& app = cmd.app();
  std::string dir, min_l, series, out;
  app.add_option("DIR", dir, "the folder of the runs")->required();
  app.add_option("--out", out, "write them into DIR2 instead (made if needed; DIR may then be read-only)")
      ->type_name("DIR2");
  app.add_option("--min-L", min_l, "fit only sizes L >= L (default: all)")->type_name("L");
  app.add_option("--series", series, "the series whose rho(t) is drawn: energy (default), m2, bond_density, cluster_s2")
      ->type_name("NAME");
  if (int status = cmd.parse(args); status != cli::kGoOn) return status;
  CollectOptions o;
  std::string err;
  if (!check_args(app, dir, out, min_l, series, &o, &err)) return cmd.refuse(err, kCollectUsage);
  std::error_code ec;
  if (!fs::is_directory(o.dir, ec)) {
    std::fprintf(stderr, "cgpotts campaign collect: '%s' is not a folder\n", o.dir.string().c_str());
    return kCollectUsage;
  }
  fs::create_directories(o.out, ec);
  if (!fs::is_directory(o.out, ec)) {
    std::fprintf(stderr, "cgpotts campaign collect: --out '%s': cannot make the folder%s%s\n",
                 one_line(o.out.string()).c_str(), ec ? ": " : "", ec ? ec.message().c_str() : "");
    return kCollectOutput;
  }

  // Its tables never go into a run's own folder.
  if (looks_like_run(o.out)) {
    std::fprintf(stderr,
                 "cgpotts campaign collect: '%s' is itself a run folder; collect reads the run folders below the "
                 "folder it is given and writes its tables there: give the folder above it\n",
                 one_line(o.out.string()).c_str());
    return kCollectUsage;
  }
  const std::vector<RunRecord> runs = read_runs(o.dir);
  std::vector<ParameterSet> sets = parameter_sets(runs);
  std::vector<std::string> seed_notes;
  compare_seeds(&sets, &seed_notes);
  // The exact values of every size.
  std::vector<ExactKey> exact_keys;
  std::set<double> qs;
  for (const ParameterSet& s : sets) {
    exact_keys.push_back(
        {static_cast<std::int32_t>(*s.params.l), *s.params.q, static_cast<std::int32_t>(*s.params.nw)});
    qs.insert(*s.params.q);
  }
  for (double q : qs)
    for (std::int32_t l : exact_curve_sizes(sets, q)) exact_keys.push_back({l, q, 0});
  // Those an earlier collect computed are taken back from DIR/exact.csv.
  std::string exact_note;
  if (fs::is_regular_file(o.out / "exact.csv", ec)) load_exact_table(read_all(o.out / "exact.csv"), &exact_note);
  else if (fs::is_regular_file(o.dir / "exact.csv", ec)) load_exact_table(read_all(o.dir / "exact.csv"), &exact_note);
  prepare_exact(exact_keys);
  const std::vector<FitResult> fits = campaign_fits(sets, o.min_l);

  // The runs, one line each for those left out.
  std::map<RunStatus, int> counts;
  for (const RunRecord& r : runs) ++counts[r.status];
  std::string screen = "collect " + one_line(o.dir.string()) + ": " + std::to_string(runs.size()) + " runs";
  for (RunStatus s : {RunStatus::kComplete, RunStatus::kIncomplete, RunStatus::kMissing, RunStatus::kFailed,
                      RunStatus::kDuplicate, RunStatus::kCorrupt})
    if (counts[s]) screen += ", " + std::to_string(counts[s]) + " " + status_name(s);
  screen += "\n";
  for (const RunRecord& r : runs)
    if (r.status != RunStatus::kComplete) {
      char head[16];
      std::snprintf(head, sizeof head, "  %-10s ", status_name(r.status));
      screen += head + one_line(r.name) + ": " + one_line(r.reason) + "\n";
    }
  for (const ParameterSet& s : sets)
    for (int k = 0; k < kQuantities; ++k)
      if (s.q[k].flagged && !(s.q[k].chi2_dof && std::isfinite(*s.q[k].chi2_dof) && s.q[k].max_abs_z && s.q[k].mean &&
                              std::isfinite(*s.q[k].mean))) {
        screen += "  not a number: L=" + std::to_string(*s.params.l) + " q=" + short_number_text(*s.params.q, 6) + " " +
                  quantity_name(k) + ": the values of its " + std::to_string(s.q[k].seeds) +
                  " seeds are beyond what can be combined\n";
      } else if (s.q[k].flagged) {
        const Combined& c = s.q[k];
        screen += "  seeds disagree: L=" + std::to_string(*s.params.l) + " q=" + short_number_text(*s.params.q, 6) +
                  " " + quantity_name(k) + ": chi2/dof " + short_number_text(*c.chi2_dof, 3) + " over " +
                  std::to_string(c.seeds) + " seeds, p " + short_number_text(*c.p_value, 2) + ", largest |z| " +
                  short_number_text(*c.max_abs_z, 3) + " (Seed " + std::to_string(c.worst_seed) + ")\n";
      }

  // One line per parameter set whose runs carry warnings.
  std::map<const ParameterSet*, std::string> labels;
  for (const FitGroup& g : fit_groups(sets))
    for (const ParameterSet* s : g.sets) labels[s] = "L = " + std::to_string(*s->params.l) + ", " + g.label;
  for (const ParameterSet& s : sets)
    if (const int w = runs_with_warnings(s))
      screen += "  warnings: " + one_line(labels[&s]) + ": " + std::to_string(w) + " of " +
                std::to_string(s.runs.size()) + " runs (" + set_warning_codes(s) + ")\n";

  for (const std::string& n : seed_notes) screen += "  note: " + one_line(n) + "\n";
  for (const ParameterSet& s : sets) {
    std::string flagged, from;
    for (int c = 1; c <= kSeries; ++c)
      if (s.seeds[c].flagged) {
        flagged +=
            std::string(flagged.empty() ? "" : ", ") + kSeriesNames[c] + " " + short_number_text(*s.seeds[c].rhat, 4);
        from = s.seeds[c].from;
      }
    if (!flagged.empty())
      screen += "  R-hat above 1.01: " + one_line(labels[&s]) + ": " + flagged + " over " +
                std::to_string(s.runs.size()) + " seeds (from the " + from + ")\n";
  }

  int status = kCollectOk;
  std::set<std::string> written;
  auto write = [&](const std::string& name, const std::string& text) {
    if (!replace_file(o.out / name, text, &err)) {
      std::fprintf(stderr, "cgpotts campaign collect: %s\n", err.c_str());
      status = kCollectOutput;
    } else {
      written.insert(name);
    }
  };
  if (!exact_note.empty()) screen += "  note: exact.csv: " + exact_note + "\n";
  write("exact.csv", exact_table(exact_keys));
  write("results.csv", results_csv(runs));
  write("summary.csv", summary_csv(sets));
  write("fits.csv", fits_csv(fits));
  screen += fits_table(fits, o.min_l);

  const PlotsDrawn plots = draw_plots(o.out / "plots", sets, fits, o.series);
  for (const std::string& n : plots.notes) screen += "  note: " + one_line(n) + "\n";
  for (const std::string& s : plots.skipped) screen += "  plot not drawn: " + s + "\n";
  for (const std::string& f : plots.failures) {
    std::fprintf(stderr, "cgpotts campaign collect: %s\n", f.c_str());
    status = kCollectOutput;
  }

  ReportInput in;
  in.title = fs::weakly_canonical(fs::absolute(o.dir), ec).filename().string();
  if (in.title.empty()) in.title = o.dir.string();
  if (fs::exists(o.dir / rundir::kPlanFile, ec)) in.plan = read_all(o.dir / rundir::kPlanFile);
  in.min_l = o.min_l;
  in.series = kSeriesNames[o.series];
  in.runs = &runs;
  in.sets = &sets;
  in.fits = &fits;
  in.plots = &plots;
  in.plots_dir = o.out / "plots";
  in.version = CGPOTTS_VERSION;
  in.date = date_text();
  in.command = command_text(args);
  in.rhat = rhat_section(sets);
  write("report.html", report_html(in));

  // What was written, and only that.
  std::vector<std::string> wrote;
  for (const char* name : {"results.csv", "summary.csv", "fits.csv", "exact.csv", "report.html"})
    if (written.count(name)) wrote.push_back(name);
  if (wrote.size() == 5 || !plots.names.empty())
    wrote.push_back(std::to_string(plots.names.size()) + " plots in plots/");
  std::string list;
  for (std::size_t i = 0; i < wrote.size(); ++i)
    list += (i == 0 ? "" : i + 1 == wrote.size() ? " and " : ", ") + wrote[i];
  screen += "wrote " + (wrote.empty() ? std::string("nothing") : list) + "\n";
  std::fputs(screen.c_str(), stdout);
  std::fflush(stdout);
  if (status == kCollectOk && counts[RunStatus::kCorrupt]) {
    std::fprintf(stderr, "cgpotts campaign collect: %d run(s) could not be read (listed above)\n",
                 counts[RunStatus::kCorrupt]);
    status = kCollectUnreadable;
  }
  return status;
}

}  // namespace cgpotts::collect
