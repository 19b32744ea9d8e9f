#include "collect/run_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "collect/results_text.h"
#include "collect/summary_extras.h"
#include "corr/autocorr.h"
#include "input/param_line.h"
#include "rundir/folder_name.h"
#include "rundir/layout.h"
#include "rundir/run_files.h"
#include "rundir/run_folder.h"
#include "summary/run_summary.h"
#include "text/read_text.h"

namespace cgpotts::collect {
namespace fs = std::filesystem;
namespace {

constexpr const char* kParams = rundir::kParamsFile;
constexpr const char* kSummary = rundir::kSummaryFile;
constexpr const char* kBigCor = "dat.big_cor";

bool is_results_name(const std::string& n) {
  // q<q with two decimals>_Cluster.txt, e.g. q2.00_Cluster.txt
  return n == kBigCor || (n.size() == 17 && n[0] == 'q' && n.compare(5, 12, "_Cluster.txt") == 0);
}

// A folder that cannot be opened gives no names, because the error goes to ec.
std::vector<std::string> results_files_in(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (is_results_name(n) && e.is_regular_file(ec)) names.push_back(n);
  }
  // Directory order is unspecified. Sorting fixes which file read_results_for tries first and how
  // read_hand_made numbers its records.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // The q file before dat.big_cor, then by name.
    return std::make_tuple(a == kBigCor, a) < std::make_tuple(b == kBigCor, b);
  });
  return names;
}

RunParams run_params(const Params& p) { return {known_params(p), p.v, p.totsamp, p.pb}; }

std::string param_text(const Params& p) {
  std::ostringstream s;
  for_each_param([&](const char* name, const auto& v) { s << (s.tellp() ? " " : "") << name << "=" << v; }, p);
  return s.str();
}

void set_autocorr_names(const Params& p, RunRecord* r) {
  // Names already taken from summary.json are kept; only empty slots get the default name.
  for (int c = 1; c <= kSeries; ++c)
    if (r->autocorr_files[c].empty()) r->autocorr_files[c] = autocorr_file_name(c, p.ident, p.seedtag);
}

std::optional<double> opt_number(const nlohmann::json& j, const char* key) {
  // A missing key and a null both mean not measured. A value of another type throws, which
  // read_summary turns into a reason.
  if (!j.is_object() || !j.contains(key) || j.at(key).is_null()) return std::nullopt;
  return j.at(key).get<double>();
}

// Empty when every number of the summary is one a run writes: finite, a
// mean within 1e100 of 0, an error 0 or from 1e-100 to 1e100 (so that the
// weights 1/error^2 of the seeds and their sums stay finite), a tau_int
// above 0. Otherwise what is wrong, naming the value.
std::string absurd_value(const RunRecord& r) {
  auto number = [](double x) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return std::string(buf);
  };
  auto mean_bad = [](double x) { return !std::isfinite(x) || std::fabs(x) > 1e100; };
  auto error_bad = [](double e) { return !std::isfinite(e) || e < 0 || (e != 0 && (e < 1e-100 || e > 1e100)); };
  for (int i = 1; i <= kRows; ++i) {
    if (r.mean[i] && mean_bad(*r.mean[i]))
      return "row " + std::to_string(i) + "'s mean " + number(*r.mean[i]) + " is no value a run writes";
    if (r.error[i] && error_bad(*r.error[i]))
      return "row " + std::to_string(i) + "'s error " + number(*r.error[i]) + " is no value a run writes";
  }
  for (int c = 1; c <= kSeries; ++c) {
    const SeriesTau& t = r.series[c];
    if (t.tau_int && !(std::isfinite(*t.tau_int) && *t.tau_int > 0 && *t.tau_int < 1e100))
      return std::string(kSeriesNames[c]) + "'s tau_int " + number(*t.tau_int) + " is no value a run writes";
    if (t.tau_int_err && error_bad(*t.tau_int_err))
      return std::string(kSeriesNames[c]) + "'s tau_int_error " + number(*t.tau_int_err) + " is no value a run writes";
    if (t.window && *t.window < 0) return std::string(kSeriesNames[c]) + "'s window is negative";
  }
  if (r.binder && mean_bad(*r.binder)) return "the Binder ratio " + number(*r.binder) + " is no value a run writes";
  if (r.binder_err && error_bad(*r.binder_err))
    return "the Binder ratio's error " + number(*r.binder_err) + " is no value a run writes";
  return std::string();
}

// Reads summary.json into r. With a params file (have_params) its values
// must agree with the summary's; without one they are taken from it.
bool read_summary(const fs::path& dir, bool have_params, Params* p, RunRecord* r) {
  std::string text;
  if (!read_text(dir / kSummary, &text)) {
    r->reason = "summary.json: cannot be read";
    return false;
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    r->reason = "summary.json: truncated or not JSON (at byte " + std::to_string(e.byte) + ")";
    return false;
  } catch (const nlohmann::json::exception&) {
    r->reason = "summary.json: holds a number beyond the range of a double";
    return false;
  }
  try {
    const auto& format = j.at("format");
    const auto& version = j.at("version");
    if (format != kSummaryFormat || version != kSummaryVersion) {
      r->reason = "summary.json: format " + format.dump() + " version " + version.dump() +
                  " is not one this program reads (\"" + kSummaryFormat + "\" version " +
                  std::to_string(kSummaryVersion) + ")";
      return false;
    }
    const auto& jp = j.at("parameters");
    Params s;
    for_each_param([&](const char* name, auto& v) { v = jp.at(name).get<std::decay_t<decltype(v)>>(); }, s);
    derive(s);
    stamp_names(s);
    if (have_params) {
      if (!same_parameters(s, *p)) {
        r->reason = "summary.json is of another run (" + param_text(s) + ") than params (" + param_text(*p) + ")";
        return false;
      }
    } else {
      *p = s;
    }
    const auto& rows = j.at("rows");
    if (!rows.is_array() || rows.size() != static_cast<std::size_t>(kRows)) {
      r->reason = "summary.json: \"rows\" does not hold the 14 table rows";
      return false;
    }
    for (int i = 1; i <= kRows; ++i) {
      const auto& row = rows.at(i - 1);
      if (row.at("row").get<int>() != i || row.at("name").get<std::string>() != kRowNames[i]) {
        r->reason = "summary.json: row " + std::to_string(i) + " is not " + kRowNames[i];
        return false;
      }
      r->mean[i] = opt_number(row, "mean");
      r->error[i] = opt_number(row, "error");
    }
    const auto& series = j.at("series");
    for (int c = 1; c <= kSeries; ++c) {
      const auto& s = series.at(kSeriesNames[c]);
      if (s.is_null()) continue;
      r->series[c].tau_int = opt_number(s, "tau_int");
      r->series[c].tau_int_err = opt_number(s, "tau_int_error");
      if (s.contains("window") && !s.at("window").is_null()) r->series[c].window = s.at("window").get<std::int64_t>();
    }
    const auto& binder = j.at("derived").at("binder_ratio");
    if (!binder.is_null()) {
      r->binder = opt_number(binder, "value");
      r->binder_err = opt_number(binder, "error");
    }
    read_summary_extras(j, r);
    if (j.contains("files") && j.at("files").is_object()) {
      const auto& f = j.at("files");
      if (f.contains("results") && f.at("results").is_string()) r->results_file = f.at("results").get<std::string>();
      if (f.contains("autocorrelation") && f.at("autocorrelation").is_array() &&
          f.at("autocorrelation").size() == static_cast<std::size_t>(kSeries))
        for (int c = 1; c <= kSeries; ++c) {
          const auto& n = f.at("autocorrelation").at(c - 1);
          // Only plain names within the run's folder.
          if (n.is_string() && n.get<std::string>().find('/') == std::string::npos)
            r->autocorr_files[c] = n.get<std::string>();
        }
    }
  } catch (const nlohmann::json::exception& e) {
    r->reason = std::string("summary.json: a key is missing or of the wrong type (") + e.what() + ")";
    return false;
  }
  if (const std::string why = absurd_value(*r); !why.empty()) {
    r->reason = "summary.json: " + why;
    return false;
  }
  return true;
}

// Whether x read from summary.json is the value the results file printed as
// y: within half a unit of its last printed digit (the table's 12 digits
// of mantissa, 0.xxxxxxxxxxxxE+yy). A zero printed is a zero.
bool within_printed(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::isnan(x) == std::isnan(y) && (std::isnan(x) || x == y);
  if (y == 0) return std::fabs(x) <= 1e-300;
  const double e = std::floor(std::log10(std::fabs(y))) + 1;
  return std::fabs(x - y) <= 0.5 * std::pow(10.0, e - 12) * (1 + 1e-9);
}

// The first row where the summary's mean or error is not what the results
// file printed, as a reason; empty when they agree.
std::string summary_disagrees(const RunRecord& summary, const RunRecord& file) {
  for (int i = 1; i <= kRows; ++i)
    for (int part = 0; part < 2; ++part) {
      const auto& x = part ? summary.error[i] : summary.mean[i];
      const auto& y = part ? file.error[i] : file.mean[i];
      if (!x || !y || within_printed(*x, *y)) continue;
      char text[64];
      std::snprintf(text, sizeof text, "%.17g", *x);
      char printed[64];
      std::snprintf(printed, sizeof printed, "%.12g", *y);
      return std::string("summary.json: row ") + std::to_string(i) + " (" + kRowNames[i] + ") " +
             (part ? "error " : "mean ") + text + " is not the " + file.results_file + "'s " + printed +
             " to its printed precision";
    }
  return {};
}

// Fills only means and errors. An addition has no Binder ratio and no autocorrelation times with
// errors, so those stay unset for a run read from its results file alone.
void take_addition(const ResultsAddition& a, RunRecord* r) {
  for (int i = 1; i <= kRows; ++i) {
    r->mean[i] = a.ave[i];
    r->error[i] = a.dev[i];
  }
}

// A campaign run folder: the results addition whose header is the one the
// params file's run writes; the last one if the run was repeated.
bool read_results_for(const fs::path& dir, const Params& p, RunRecord* r) {
  const std::vector<std::string> files = results_files_in(dir);
  if (files.empty()) {
    r->reason = "no results file";
    return false;
  }
  const std::string header = expected_header(p);
  std::string err;
  std::string seen;
  // The q files come first, so dat.big_cor is consulted only when they hold no matching addition.
  // A file that cannot be read or parsed ends the search, even if a later one would match.
  for (const std::string& f : files) {
    std::string text;
    if (!read_text(dir / f, &text)) {
      r->reason = f + ": cannot be read";
      return false;
    }
    std::vector<ResultsAddition> adds;
    if (!parse_results_text(text, &adds, &err)) {
      r->reason = f + ": " + err;
      return false;
    }
    for (auto it = adds.rbegin(); it != adds.rend(); ++it)
      if (it->header == header) {
        take_addition(*it, r);
        r->results_file = f;
        return true;
      }
    // Remembers one header that was found, so the message can show which run the file belongs to.
    if (!adds.empty() && seen.empty()) seen = f + " holds \"" + adds.back().header + "\"";
  }
  r->reason = "results file does not match params (" + param_text(p) + "): " + (seen.empty() ? "no addition" : seen);
  return false;
}

// The last line of a file, cut to 200 characters.
std::string last_line_of(const fs::path& path) {
  std::string last = rundir::last_line_of_file(path);
  if (last.size() > 200) last = last.substr(0, 200) + "...";
  return last;
}

// A folder with a params file (a campaign's run, or one made like it). Its
// exit status says whether it ended well; its values come from its summary
// when there is one, else from its results file, whose addition must be the
// one this run writes.
RunRecord read_campaign_run(const fs::path& dir, const std::string& name) {
  RunRecord r;
  r.name = name;
  r.dir = dir;
  // In a campaign's runs/ the campaign's failure records count too.
  const bool in_runs = dir.parent_path().filename() == rundir::kRunsFolder;
  const rundir::RunFolder f =
      in_runs ? rundir::read_run_folder(dir.parent_path().parent_path().string(), dir.filename().string())
              : rundir::read_loose_run_folder(dir.string());
  if (f.params_ok) r.params = run_params(f.params);
  std::error_code ec;
  const bool have_summary = fs::exists(dir / kSummary, ec);
  switch (f.cause) {
    case rundir::Cause::kParamsUnreadable: r.reason = "params: cannot be read"; return r;
    case rundir::Cause::kParamsNotOneLine: r.reason = "params: not one parameter line"; return r;
    case rundir::Cause::kParamsRefused: r.reason = "params: " + f.detail; return r;
    case rundir::Cause::kNameMismatch:
      r.reason = "params is not the run the folder's name says (" + f.detail + ")";
      return r;
    case rundir::Cause::kBadExitStatus:
      r.reason = "exit_status: not an exit status (\"" + f.detail.substr(0, 40) + "\")";
      return r;
    case rundir::Cause::kFailureRecord:
      r.status = RunStatus::kFailed;
      r.reason = "failed, as recorded in failed/" + dir.filename().string();
      if (!f.detail.empty()) r.reason += ": " + f.detail;
      return r;
    case rundir::Cause::kExitStatus:
      r.status = RunStatus::kFailed;
      r.reason = "exit status " + std::to_string(*f.exit_status);
      if (const std::string last = last_line_of(dir / rundir::kStderrFile); !last.empty()) r.reason += ": " + last;
      return r;
    case rundir::Cause::kStoppedNoCheckpoint:
    case rundir::Cause::kCheckpointBad:
    case rundir::Cause::kKilled:
      r.status = RunStatus::kFailed;
      r.reason = f.reason;
      return r;
    case rundir::Cause::kCrashed:  // continued from its last save by the next campaign run
      r.status = RunStatus::kIncomplete;
      r.reason = f.reason;
      return r;
    case rundir::Cause::kNone: break;
  }
  switch (f.state) {
    case rundir::RunState::kPending:
      // A folder made like a campaign's by hand: its values, if it has them.
      if (have_summary) break;
      r.status = RunStatus::kMissing;
      r.reason = "not started";
      return r;
    case rundir::RunState::kRunning:
      r.status = RunStatus::kIncomplete;
      r.reason = "not finished (no exit status yet)";
      return r;
    case rundir::RunState::kStopped:
      r.status = RunStatus::kIncomplete;
      r.reason = f.exit_status ? "stopped at a checkpoint (exit status " + std::to_string(*f.exit_status) + ")"
                               : "stopped at a checkpoint (no exit status)";
      return r;
    case rundir::RunState::kFailed:  // every failure has its cause, handled above
    case rundir::RunState::kComplete: break;
  }
  Params p = f.params;
  stamp_names(p);
  if (have_summary && !read_summary(dir, true, &p, &r)) return r;
  // The results file is checked even when the summary gives the values.
  RunRecord from_file = r;
  if (!read_results_for(dir, p, &from_file)) {
    r.reason = from_file.reason;
    return r;
  }
  if (have_summary) {
    const std::string clash = summary_disagrees(r, from_file);
    if (!clash.empty()) {
      r.reason = clash;
      return r;
    }
  }
  if (!have_summary) r = from_file;
  r.results_file = from_file.results_file;
  r.from_summary = have_summary;
  r.status = RunStatus::kComplete;
  set_autocorr_names(p, &r);
  return r;
}

// The parameters a results file's addition states: L, q, nw, Seed and the
// number of samples (Ntoss, Nsamp and NBlck are not in it). False with the
// reason when the header is not one this program writes.
bool params_of_addition(const ResultsAddition& a, const std::string& file, Params* p, RunParams* rp,
                        std::string* reason) {
  const std::string what = file + ": header \"" + a.header + "\"";
  if (!a.l || !a.totsamp || !a.nw || !a.seed || a.label.size() < 6) {
    *reason = what + " has a field filled with asterisks";
    return false;
  }
  char* end = nullptr;
  const std::string q_text = a.label.substr(1, 4);
  p->q = std::strtod(q_text.c_str(), &end);
  if (end != q_text.c_str() + q_text.size() || !(p->q >= 1 && p->q <= Mxq + 1e-6) || *a.l < 2 || *a.l > MxL ||
      *a.totsamp < 1 || *a.totsamp > MxSamp) {
    *reason = what + " is not of a run of this program";
    return false;
  }
  p->l = static_cast<std::int32_t>(*a.l);
  p->nw = static_cast<std::int32_t>(*a.nw);
  p->seed = static_cast<std::int32_t>(*a.seed);
  p->nsamp = static_cast<std::int32_t>(*a.totsamp);
  p->nblck = 1;
  derive(*p);
  stamp_names(*p);
  // The label, pb and the fields as this program writes them for L and q.
  if (expected_header(*p) != a.header) {
    *reason = what + " does not match the line a run of L " + std::to_string(p->l) + ", q " + q_text + " writes (\"" +
              expected_header(*p) + "\")";
    return false;
  }
  *rp = run_params(*p);
  rp->ntoss.reset();
  rp->nsamp.reset();
  rp->nblck.reset();
  return true;
}

// A folder made by hand: every addition of its results files is a run (of
// repeated identical ones the last counts, the earlier are noted as
// duplicates), and summary.json gives the values of the one run it
// describes (several runs in one folder each rewrite it).
std::vector<RunRecord> read_hand_made(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  struct Found {
    std::string file;
    ResultsAddition add;
    std::vector<std::string> earlier;  // files of the earlier identical additions
  };
  std::vector<Found> runs;
  for (const std::string& f : results_files_in(dir)) {
    std::string text, err;
    std::vector<ResultsAddition> adds;
    if (!read_text(dir / f, &text) || !parse_results_text(text, &adds, &err)) {
      RunRecord r;
      r.name = name;
      r.dir = dir;
      r.reason = f + ": " + (err.empty() ? "cannot be read" : err);
      return {r};
    }
    for (auto& a : adds) {
      auto same = std::find_if(runs.begin(), runs.end(), [&](const Found& g) { return g.add.header == a.header; });
      if (same == runs.end()) {
        runs.push_back({f, std::move(a), {}});
      } else {
        same->earlier.push_back(same->file);
        same->file = f;
        same->add = std::move(a);
      }
    }
  }
  std::optional<RunRecord> summary;
  std::string summary_header;
  if (fs::exists(dir / kSummary, ec)) {
    RunRecord r;
    r.name = name;
    r.dir = dir;
    Params p;
    if (!read_summary(dir, false, &p, &r)) return {r};
    r.params = run_params(p);
    if (const std::string diff = rundir::folder_name_mismatch(name, *r.params); !diff.empty()) {
      r.reason = "summary.json is not the run the folder's name says (" + diff + ")";
      return {r};
    }
    r.status = RunStatus::kComplete;
    r.from_summary = true;
    set_autocorr_names(p, &r);
    summary = r;
    summary_header = expected_header(p);
  }
  const bool summary_alone =
      summary && std::none_of(runs.begin(), runs.end(), [&](const Found& f) { return f.add.header == summary_header; });
  const std::size_t count = runs.size() + (summary_alone ? 1 : 0);
  auto name_of = [&](std::size_t k) { return count == 1 ? name : name + "#" + std::to_string(k + 1); };
  std::vector<RunRecord> out, duplicates;
  if (summary_alone) {
    summary->name = name_of(0);
    out.push_back(*summary);
  }
  for (const Found& f : runs) {
    const ResultsAddition& a = f.add;
    RunRecord r;
    r.name = name_of(out.size());
    r.dir = dir;
    r.results_file = f.file;
    Params p;
    RunParams rp;
    if (summary && a.header == summary_header) {
      r = *summary;
      r.name = name_of(out.size());
      if (r.results_file.empty()) r.results_file = f.file;
    } else if (!params_of_addition(a, f.file, &p, &rp, &r.reason)) {
      out.push_back(r);
      continue;
    } else if (const std::string diff = rundir::folder_name_mismatch(name, rp); !diff.empty()) {
      r.params = rp;
      r.reason = f.file + " is not the run the folder's name says (" + diff + ")";
      out.push_back(r);
      continue;
    } else {
      r.params = rp;
      take_addition(a, &r);
      r.status = RunStatus::kComplete;
      set_autocorr_names(p, &r);
    }
    for (const std::string& file : f.earlier) {
      RunRecord d;
      d.dir = dir;
      d.params = r.params;
      d.results_file = file;
      d.status = RunStatus::kDuplicate;
      d.reason = "an earlier addition of the same run in " + file + "; the last one counts, as " + r.name;
      duplicates.push_back(d);
    }
    out.push_back(r);
  }
  // The summary's run and the runs known from the results files alone
  // with its L, q, nw and number of samples are one parameter set, that of
  // what the results files tell: its Ntoss, Nsamp and NBlck are not known
  // for the others, which are pooled with each other all the same.
  for (RunRecord& s : out) {
    if (!s.from_summary || s.status != RunStatus::kComplete) continue;
    const RunParams& p = *s.params;
    for (const RunRecord& r : out)
      if (!r.from_summary && r.status == RunStatus::kComplete && r.params->l == p.l && r.params->q == p.q &&
          r.params->nw == p.nw && r.params->totsamp == p.totsamp)
        s.pooled_by_results_file = true;
  }
  for (std::size_t k = 0; k < duplicates.size(); ++k) {
    duplicates[k].name = name + "#" + std::to_string(count + k + 1);
    out.push_back(duplicates[k]);
  }
  return out;
}

}  // namespace

// The report uses these names as keys of its counts, so they must stay distinct. The switch has no
// default, which lets a compiler warn about a status that is not handled.
const char* status_name(RunStatus s) {
  switch (s) {
    case RunStatus::kComplete: return "complete";
    case RunStatus::kIncomplete: return "incomplete";
    case RunStatus::kMissing: return "missing";
    case RunStatus::kFailed: return "failed";
    case RunStatus::kDuplicate: return "duplicate";
    case RunStatus::kCorrupt: return "corrupt";
  }
  return "?";
}

bool looks_like_run(const fs::path& dir) {
  std::error_code ec;
  // A params file alone is enough, so a run that has not started yet is listed too.
  return fs::exists(dir / kParams, ec) || fs::exists(dir / kSummary, ec) || !results_files_in(dir).empty();
}

std::vector<RunRecord> read_run_dir(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(dir / kParams, ec)) return {read_campaign_run(dir, name)};
  return read_hand_made(dir, name);
}

std::vector<RunRecord> read_runs(const fs::path& root) {
  std::vector<std::string> names;
  // Depth-first, not into run folders, not into the plots this command writes.
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    const fs::path d = stack.back();
    stack.pop_back();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d, ec)) {
      if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
      if (d == root && e.path().filename() == "plots") continue;
      if (looks_like_run(e.path())) names.push_back(fs::relative(e.path(), root, ec).generic_string());
      else stack.push_back(e.path());
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<RunRecord> all;
  for (const std::string& n : names)
    for (RunRecord& r : read_run_dir(root / n, n)) all.push_back(std::move(r));
  // The same run found twice (a copied folder, say) counts once; so does
  // the same stream under the other sign of its seed (the generator starts
  // from |Seed|), in a campaign, a folder made by hand or another campaign.
  // A run pooled by its results file's fields is checked by those too:
  // one stream is never counted twice in a set.
  std::map<RunKey, const RunRecord*> first;
  for (RunRecord& r : all) {
    if (r.status != RunStatus::kComplete) continue;
    const RunParams& p = *r.params;
    RunParams stream = p, pooled = pooling_params(r);
    stream.seed = random_stream(*p.seed);
    pooled.seed = stream.seed;
    const RunKey keys[2] = {run_key(stream), run_key(pooled)};
    const RunRecord* earlier = nullptr;
    for (const RunKey& key : keys)
      if (auto it = first.find(key); it != first.end() && !earlier) earlier = it->second;
    if (!earlier) {
      for (const RunKey& key : keys) first.emplace(key, &r);
      continue;
    }
    r.status = RunStatus::kDuplicate;
    const std::int64_t other = *earlier->params->seed;
    r.reason = other == *p.seed
                   ? "same parameters and Seed as " + earlier->name + "; counted once"
                   : "same parameters and random stream as " + earlier->name + " (Seed " + std::to_string(other) +
                         " and " + std::to_string(*p.seed) + " start the generator alike); counted once";
  }
  // By parameters (Seed last), then by name; runs without parameters at the end.
  std::stable_sort(all.begin(), all.end(), [](const RunRecord& a, const RunRecord& b) {
    if (!a.params || !b.params) return a.params.has_value() > b.params.has_value();
    return listing_order(*a.params) < listing_order(*b.params);
  });
  return all;
}

}  // namespace cgpotts::collect
