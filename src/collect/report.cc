#include "collect/report.h"

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "collect/tables.h"
#include "text/number_text.h"

namespace cgpotts::collect {
namespace {

// A file that cannot be opened gives an empty string; inline_svg then returns nothing and the
// plot's block keeps only its links.
std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // matched again and the loop ends. The pattern must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The <svg> element of a file gnuplot wrote, without the XML prolog, its ids
// (the same in every plot gnuplot draws) made unique to the plot so that
// several can stand in one page.
std::string inline_svg(const std::string& text, const std::string& plot) {
  const std::size_t start = text.find("<svg");
  if (start == std::string::npos) return {};
  std::string svg = text.substr(start);
  // Attributes may be quoted either way. For the plot binder, id="a" becomes id="binder-a",
  // href="#a" becomes href="#binder-a", and url(#a) below becomes url(#binder-a). All three must
  // change together, or a reference no longer finds its target.
  for (const char* q : {"'", "\""}) {
    svg = replace_all(svg, std::string("id=") + q, std::string("id=") + q + plot + "-");
    svg = replace_all(svg, std::string("href=") + q + "#", std::string("href=") + q + "#" + plot + "-");
  }
  return replace_all(svg, "url(#", "url(#" + plot + "-");
}

// The width in pixels of a gnuplot SVG (from its viewBox), 800 if unknown.
std::string svg_width(const std::string& svg) {
  const std::size_t at = svg.find("viewBox=\"0 0 ");
  if (at == std::string::npos) return "800";
  std::string digits;
  for (std::size_t i = at + 13; i < svg.size() && std::isdigit(static_cast<unsigned char>(svg[i])); ++i)
    digits += svg[i];
  return digits.empty() || digits.size() > 5 ? "800" : digits;
}

std::string value_cell(const Combined& c) {
  if (!c.mean) return "<td></td>";
  // The error under the value: the columns stay narrow.
  std::string s = html_escape(short_number_text(*c.mean, 6));
  if (c.error) s += "<br>± " + html_escape(short_number_text(*c.error, 2));
  return std::string(c.flagged ? "<td class=flag>" : "<td>") + s + "</td>";
}

// A list of numbers; a long one as its first and last few.
std::string set_list(const std::set<std::int64_t>& xs) {
  std::string s;
  std::size_t i = 0;
  for (std::int64_t x : xs) {
    ++i;
    // Up to 24 values are listed in full. Of 30, the first 10 are listed, the 11th writes the
    // ellipsis, 11 to 20 are skipped because i + 10 is at most 30, and 21 to 30 are listed. The
    // text already holds an HTML entity, so it must not be escaped again.
    if (xs.size() > 24 && i > 10 && i + 10 <= xs.size()) {
      if (i == 11) s += ", &hellip; (" + std::to_string(xs.size()) + " values)";
      continue;
    }
    s += (s.empty() ? "" : ", ") + std::to_string(x);
  }
  return s;
}

}  // namespace

// Goes character by character, so the ampersand of an inserted entity is not itself escaped. The
// single quote is left as it is, so in an attribute the result belongs between double quotes.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string rhat_section(const std::vector<ParameterSet>& sets) {
  std::string rows;
  for (const ParameterSet& s : sets) {
    bool any = false;
    for (int c = 1; c <= kSeries; ++c) any = any || s.seeds[c].rhat || s.seeds[c].ess_pooled;
    if (!any || s.runs.size() < 2) continue;
    const RunParams& p = s.params;
    rows += "<tr><td>" + short_number_text(*p.q, 6) + "</td><td>" + std::to_string(*p.l) + "</td><td>" +
            std::to_string(*p.nw) + "</td><td>" + std::to_string(s.runs.size()) + "</td>";
    std::string from;
    for (int c = 1; c <= kSeries; ++c) {
      const SeedsCompared& x = s.seeds[c];
      rows += std::string(x.flagged ? "<td class=flag>" : "<td>") + (x.rhat ? short_number_text(*x.rhat, 4) : "") +
              "</td><td>" + (x.ess_pooled ? short_number_text(*x.ess_pooled, 4) : "") + "</td>";
      if (!x.from.empty()) from = x.from;
    }
    rows += "<td class=l>" + from + "</td></tr>\n";
  }
  if (rows.empty()) return {};
  std::string h =
      "<h2>Seeds compared by R-hat</h2>\n<p>The seeds of each parameter set as chains of one law: the "
      "rank-normalised split R-hat of each series (Vehtari et al. 2021, as R's posterior computes it) from the "
      "runs' series files, or, without them, the classic between/within ratio from the means and variances in "
      "their summaries; a red cell is above 1.01. ESS is the pooled effective sample size, the sum of the seeds' "
      "N/(2 tau_int).</p>\n<table>\n<tr><th>q</th><th>L</th><th>nw</th><th>seeds</th>";
  for (int c = 1; c <= kSeries; ++c)
    h += "<th>" + replace_all(std::string(kSeriesNames[c]), "_", "_<wbr>") + " R-hat</th><th>ESS</th>";
  return h + "<th>from</th></tr>\n" + rows + "</table>\n";
}

std::string report_html(const ReportInput& in) {
  const auto& runs = *in.runs;
  const auto& sets = *in.sets;
  std::string h =
      "<!DOCTYPE html>\n<html lang=en>\n<head>\n<meta charset=utf-8>\n"
      "<meta name=viewport content=\"width=device-width, initial-scale=1\">\n<title>" +
      html_escape(in.title) +
      ": collected runs</title>\n<style>\n"
      "body{font-family:sans-serif;margin:1em;max-width:1400px;overflow-wrap:anywhere}\n"
      ".scroll{overflow-x:auto;max-width:100%;margin:0.5em 0 1.5em}\n"
      "table{border-collapse:collapse;overflow-wrap:normal}\n"
      "td,th{border:1px solid #bbb;padding:2px "
      "6px;text-align:right;font-size:90%;white-space:nowrap}\ntd.l,th{white-space:normal}\ntd.g{text-align:left}\n"
      "th{background:#eee}\ntd.l{text-align:left}\ntd.flag{background:#fcc}\ntd.warn{background:#ffe8b0;min-width:15em}"
      "\n"
      ".plot{display:inline-block;vertical-align:top;margin:0 1em 1em 0;max-width:100%;overflow-x:auto}\n"
      ".plot svg{width:100%;height:auto;display:block}\n"
      // On a phone a plot scaled to the width has text of 5 px: there it
      // keeps 620 px and scrolls sideways in its box.
      "@media (max-width:700px){.plot svg{width:620px;max-width:none}}\n"
      "pre{background:#f6f6f6;padding:0.5em;overflow-x:auto}\n.caveat{border-left:4px solid #c80;padding-left:0.6em}\n"
      "</style>\n</head>\n<body>\n";
  h += "<h1>" + html_escape(in.title) + ": collected runs</h1>\n";
  h += "<p>Made by cgpotts " + html_escape(in.version) + " on " + html_escape(in.date) + " with <code>" +
       html_escape(in.command) +
       "</code>. Tables: <a href=\"results.csv\">results.csv</a> (one row per run), "
       "<a href=\"summary.csv\">summary.csv</a> (one per parameter set), <a href=\"fits.csv\">fits.csv</a>, "
       "<a href=\"exact.csv\">exact.csv</a>.</p>\n";

  // Parameters.
  std::set<double> qs;
  std::set<std::int64_t> ls, seeds, ntoss, nsamp, nw, nblck;
  for (const RunRecord& r : runs) {
    if (!r.params) continue;
    const RunParams& p = *r.params;
    qs.insert(*p.q);
    ls.insert(*p.l);
    seeds.insert(*p.seed);
    if (p.ntoss) ntoss.insert(*p.ntoss);
    if (p.nsamp) nsamp.insert(*p.nsamp);
    nw.insert(*p.nw);
    if (p.nblck) nblck.insert(*p.nblck);
  }
  std::string q_list;
  for (double q : qs) q_list += (q_list.empty() ? "" : ", ") + short_number_text(q, 6);
  h += "<h2>Parameters</h2>\n<table>\n";
  h += "<tr><th>q</th><td class=l>" + q_list + "</td></tr>\n";
  for (const auto& [name, xs] : std::vector<std::pair<std::string, std::set<std::int64_t>*>>{
           {"L", &ls}, {"Ntoss", &ntoss}, {"Nsamp", &nsamp}, {"nw", &nw}, {"NBlck", &nblck}, {"Seed", &seeds}})
    h += "<tr><th>" + name + "</th><td class=l>" + set_list(*xs) + "</td></tr>\n";
  h += "</table>\n<p>Fits over " + (in.min_l > 1 ? "L &ge; " + std::to_string(in.min_l) : std::string("every L")) +
       "; autocorrelation functions of the " + html_escape(in.series) + " series.</p>\n";
  if (!in.plan.empty()) h += "<details><summary>plan.toml</summary><pre>" + html_escape(in.plan) + "</pre></details>\n";

  // Status counts and the runs left out.
  std::map<std::string, int> counts;
  for (const RunRecord& r : runs) ++counts[status_name(r.status)];
  h += "<h2>Runs</h2>\n<table>\n<tr><th>status</th><th>runs</th></tr>\n";
  for (RunStatus s : {RunStatus::kComplete, RunStatus::kIncomplete, RunStatus::kMissing, RunStatus::kFailed,
                      RunStatus::kDuplicate, RunStatus::kCorrupt})
    h += "<tr><td class=l>" + std::string(status_name(s)) + "</td><td>" + std::to_string(counts[status_name(s)]) +
         "</td></tr>\n";
  h += "<tr><td class=l>all</td><td>" + std::to_string(runs.size()) + "</td></tr>\n</table>\n";
  bool left_out = false;
  for (const RunRecord& r : runs)
    if (r.status != RunStatus::kComplete) {
      if (!left_out) h += "<p>Left out:</p>\n<table>\n<tr><th>run</th><th>status</th><th>reason</th></tr>\n";
      left_out = true;
      h += "<tr><td class=l>" + html_escape(r.name) + "</td><td class=l>" + status_name(r.status) +
           "</td><td class=l>" + html_escape(r.reason) + "</td></tr>\n";
    }
  if (left_out) h += "</table>\n";
  // The runs' own warnings.
  int warned = 0;
  for (const RunRecord& r : runs) warned += r.status == RunStatus::kComplete && !r.warning_codes.empty();
  if (warned) {
    h += "<h2>Runs with warnings</h2>\n<p>" + std::to_string(warned) +
         " complete run(s) carry warnings of their own (their summary.json's <code>checks</code>); their values are "
         "in the tables, and the warnings say what to distrust.</p>\n"
         "<table>\n<tr><th>run</th><th>codes</th><th>warnings</th></tr>\n";
    for (const RunRecord& r : runs) {
      if (r.status != RunStatus::kComplete || r.warning_codes.empty()) continue;
      std::string codes, texts;
      for (const std::string& c : r.warning_codes) codes += (codes.empty() ? "" : "; ") + c;
      for (const std::string& w : r.warnings) texts += (texts.empty() ? "" : "<br>") + html_escape(w);
      h += "<tr><td class=l>" + html_escape(r.name) + "</td><td class=l>" + html_escape(codes) +
           "</td><td class=l><details><summary>" + std::to_string(r.warnings.size()) + " warning(s)</summary>" + texts +
           "</details></td></tr>\n";
    }
    h += "</table>\n";
  }
  for (const std::string& n : in.plots->notes) h += "<p>" + html_escape(n) + "</p>\n";

  // Summary: the main quantities; all of them are in summary.csv.
  h += "<h2>Summary over seeds</h2>\n<p>Weighted means over the seeds of each parameter set, with their errors; a "
       "red cell is a quantity whose seeds disagree (p &lt; 0.01). Every quantity, with chi<sup>2</sup>/dof, "
       "p-values and z-scores, is in summary.csv.</p>\n<table>\n<tr><th>q</th><th>L</th><th>Ntoss</th><th>Nsamp</th>"
       "<th>nw</th><th>NBlck</th><th>seeds</th>";
  const std::vector<int> shown = {kBinderQuantity, kM2 - 1,   kEnergy - 1, kSpecificHeatPairs - 1,
                                  kRows + 1,       kRows + 2, kRows + 3,   kRows + 4};
  // Long names may break after their underscores.
  for (int k : shown) h += "<th>" + replace_all(html_escape(quantity_name(k)), "_", "_<wbr>") + "</th>";
  h += "<th>runs with warnings</th><th>seeds disagree on</th></tr>\n";
  auto opt = [](const std::optional<std::int64_t>& x) { return x ? std::to_string(*x) : std::string(); };
  for (const ParameterSet& s : sets) {
    const RunParams& p = s.params;
    h += "<tr><td>" + short_number_text(*p.q, 6) + "</td><td>" + std::to_string(*p.l) + "</td><td>" + opt(p.ntoss) +
         "</td><td>" + opt(p.nsamp) + "</td><td>" + std::to_string(*p.nw) + "</td><td>" + opt(p.nblck) + "</td><td>" +
         std::to_string(s.runs.size()) + "</td>";
    std::string flagged;
    for (int k : shown) h += value_cell(s.q[k]);
    const int w = runs_with_warnings(s);
    // The codes under the count, each on a line of its own if need be.
    h += std::string(w ? "<td class=\"l warn\">" : "<td>") + std::to_string(w) +
         (w ? "<br>" + replace_all(html_escape(set_warning_codes(s)), ";", "; ") : std::string()) + "</td>";
    for (int k = 0; k < kQuantities; ++k)
      if (s.q[k].flagged) flagged += (flagged.empty() ? "" : ", ") + quantity_name(k);
    h += "<td class=l>" + html_escape(flagged) + "</td></tr>\n";
  }
  h += "</table>\n";

  // Fits.
  h += "<h2>Fits</h2>\n";
  auto o = [](const std::optional<double>& x) { return x ? short_number_text(*x, 6) : std::string(); };
  bool any_fit = false, any_first_order = false, any_effective = false;
  for (const FitResult& f : *in.fits) {
    (f.effective ? any_effective : any_fit) = true;
    any_first_order = any_first_order || first_order(f.q);
  }
  if (!any_fit) {
    h += "<p>None: a fit needs two sizes or more with values and errors.</p>\n";
  } else {
    h += "<p>One fit per group: the parameter sets that differ only in L (and Seed).</p>\n";
    h += "<table>\n<tr><th>group</th><th>quantity</th><th>model</th><th>parameter</th><th>value</th><th>error</th>"
         "<th>chi<sup>2</sup>/dof</th><th>p</th><th>sizes</th><th>L</th><th>expected</th><th>z vs expected</th></tr>\n";
    for (const FitResult& f : *in.fits) {
      if (f.effective) continue;
      h += "<tr><td class=g>" + html_escape(f.group) + "</td><td class=l>" + html_escape(f.quantity) +
           "</td><td class=l>" + html_escape(f.model) + "</td><td class=l>" + html_escape(f.parameter) + "</td><td>" +
           short_number_text(f.value, 6) + "</td><td>" + short_number_text(f.error, 3) + "</td><td>" +
           o(f.line.chi2_dof) + "</td><td>" + o(f.line.p_value) + "</td><td>" + std::to_string(f.line.points) +
           "</td><td>" + std::to_string(f.l_min) + "&ndash;" + std::to_string(f.l_max) + "</td><td>" + o(f.expected) +
           "</td><td>" + o(f.expected_z) + "</td></tr>\n";
    }
    h += "</table>\n<p>Errors of the fitted parameters follow from the points' errors alone; where "
         "chi<sup>2</sup>/dof is well above 1, multiply them by its square root. tau_int is in samples (nw sweeps "
         "apart), as in the runs' summaries.</p>\n";
  }
  if (any_first_order)
    h += "<p class=caveat><b>q &gt; 2 is a first-order point.</b> There the chain tunnels between an ordered and a "
         "disordered phase, and its autocorrelation times grow exponentially with V. The power laws of the critical "
         "point (tau_int = A V<sup>z</sup>, B = B<sub>&infin;</sub> + a V<sup>-1/2</sup>, V<sup>1/2</sup> &lt;m2&gt; "
         "tending to a constant) do not apply there and are not fitted: instead ln tau_int (and ln of the time "
         "between tunnelling events, where the runs give it) is fitted against V, its slope s the growth per "
         "vertex. Sizes whose runs saw too few tunnelling events, or give no tunnelling figures where other sizes "
         "do, are left out of these fits: their tau_int is the time within one phase.</p>\n";
  if (any_effective) {
    h += "<h3>Effective exponents</h3>\n<p>z<sub>eff</sub> = ln(tau<sub>2</sub>/tau<sub>1</sub>) / "
         "ln(V<sub>2</sub>/V<sub>1</sub>) between successive sizes, with the same of the exact times where they are "
         "known; at q = 2 they tend to 1/4 as V grows (tau ~ V<sup>1/4</sup>).</p>\n<table>\n<tr><th>group</th>"
         "<th>quantity</th><th>L<sub>1</sub>&ndash;L<sub>2</sub></th><th>z<sub>eff</sub></th><th>error</th>"
         "<th>exact times</th><th>z vs exact</th></tr>\n";
    for (const FitResult& f : *in.fits) {
      if (!f.effective) continue;
      h += "<tr><td class=g>" + html_escape(f.group) + "</td><td class=l>" + html_escape(f.quantity) + "</td><td>" +
           std::to_string(f.l_min) + "&ndash;" + std::to_string(f.l_max) + "</td><td>" + short_number_text(f.value, 4) +
           "</td><td>" + short_number_text(f.error, 2) + "</td><td>" + o(f.expected) + "</td><td>" + o(f.expected_z) +
           "</td></tr>\n";
    }
    h += "</table>\n";
  }
  h += in.rhat;

  // Plots.
  h += "<h2>Plots</h2>\n<p>Each plot is in plots/ as PNG and SVG, with the gnuplot script and the data file it was "
       "drawn from.</p>\n";
  for (const std::string& n : in.plots->names) {
    const std::string svg = read_all(in.plots_dir / (n + ".svg"));
    h += "<div class=plot style=\"width:" + svg_width(svg) + "px\">\n" + inline_svg(svg, n) + "\n<br><a href=\"plots/" +
         n + ".png\">" + n + ".png</a> &middot; <a href=\"plots/" + n + ".gp\">" + n +
         ".gp</a> &middot; <a href=\"plots/" + n + ".dat\">" + n + ".dat</a>\n</div>\n";
  }
  for (const std::string& s : in.plots->skipped) h += "<p>Not drawn: " + html_escape(s) + "</p>\n";
  h += "</body>\n</html>\n";
  // Every table in a box of its own that scrolls sideways on a narrow window.
  h = replace_all(h, "<table>", "<div class=scroll><table>");
  return replace_all(h, "</table>", "</table></div>");
}

}  // namespace cgpotts::collect
