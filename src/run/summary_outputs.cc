#include "run/summary_outputs.h"

#include <cstdio>

#include "corr/autocorr.h"
#include "meas/results_file.h"
#include "run/tools_module.h"
#include "text/replace_file.h"
#include "text/fixed_field.h"

namespace cgpotts {
namespace {

// The run's own files that the summary and series files must not replace.
std::vector<std::pair<std::string, std::string>> own_files(const Params& p, const std::string& checkpoint) {
  std::vector<std::pair<std::string, std::string>> files = {{"results file", trimmed(p.datafile)},
                                                            {"results file", trimmed(p.datafile1)}};
  for (int c = 1; c <= kSeries; ++c)
    files.push_back({"autocorrelation file", autocorr_file_name(c, p.ident, p.seedtag)});
  if (!checkpoint.empty()) files.push_back({"checkpoint", checkpoint});
  return files;
}

}  // namespace

// Existing files are compared by device and inode, so a link to the results file under another
// name is refused too; a name with no file behind it matches by its text only.
bool not_own_file(const std::string& path, const Params& p, const std::string& checkpoint, std::string* err) {
  for (const auto& [what, name] : own_files(p, checkpoint))
    if (same_file(path, name)) {
      *err = "cannot write '" + path + "': it is the run's " + what + " '" + name + "'";
      return false;
    }
  return true;
}

int check_summary_paths(const Options& opt, std::string* err) {
  const std::pair<const char*, const std::string*> files[] = {
      {"--summary", &opt.summary}, {"--series", &opt.series}, {"--progress-file", &opt.progress_file}};
  for (const auto& [option, path] : files) {
    if (path->empty()) continue;
    if (!opt.checkpoint.empty() && same_file(*path, opt.checkpoint)) {
      *err = std::string(option) + " '" + *path + "' names the checkpoint file";
      return kExitInput;
    }
    if (!can_replace(*path, err)) return kExitOutput;
  }
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t k = i + 1; k < 3; ++k)
      if (!files[i].second->empty() && !files[k].second->empty() && same_file(*files[i].second, *files[k].second)) {
        *err =
            std::string(files[i].first) + " and " + files[k].first + " name the same file '" + *files[i].second + "'";
        return kExitInput;
      }
  // Known before the run rather than after its hours of sweeps: the tools
  // module that writes both files, and the HDF5 writer module it opens.
  if (opt.summary.empty() && opt.series.empty()) return kExitOk;
  std::string why;
  const ToolsModule* tools = tools_module(&why);
  if (tools == nullptr) {
    *err = opt.summary.empty() ? "--series '" + opt.series + "' cannot be written: " + why
                               : "--summary '" + opt.summary + "' cannot be written: " + why;
    return kExitOutput;
  }
  if (!opt.series.empty() && !tools->series_writer_loads(&why)) {
    *err = "--series '" + opt.series + "' cannot be written: " + why;
    return kExitOutput;
  }
  return kExitOk;
}

AfterFiles summary_outputs(const Options& opt) {
  if (opt.summary.empty() && opt.series.empty()) return {};
  return [summary = opt.summary, series = opt.series, tau_s = opt.tau_s, checkpoint = opt.checkpoint](
             const RunState& rs, const Stats& analysed, std::int32_t final_blocks, std::string* err) {
    const FinishedRun run{rs.par, rs.stats, analysed, final_blocks, rs.series, tau_s, series};
    std::string why;
    const ToolsModule* tools = tools_module(&why);
    if (tools == nullptr) {
      *err = "cannot write '" + (summary.empty() ? series : summary) + "': " + why;
      return false;
    }
    bool ok = true;
    if (!series.empty() &&
        !(not_own_file(series, run.par, checkpoint, &why) && tools->write_series_file(run, series, &why))) {
      *err = why;
      ok = false;
    }
    // The one warning of the summary that standard error repeats: with
    // --summary only, so that a run without options prints what it always
    // has.
    if (!summary.empty() && run.par.nw <= 0)
      std::fprintf(stderr,
                   "cgpotts: warning: no sweeps between two samples (nw = %d): every sample measures the same "
                   "configuration; no error or autocorrelation time in the summary is one of the equilibrium\n",
                   static_cast<int>(run.par.nw));
    FinishedRun written = run;
    if (!ok) written.series_file.clear();
    if (!summary.empty() &&
        !(not_own_file(summary, run.par, checkpoint, &why) && tools->write_run_summary(written, summary, &why))) {
      *err = ok ? why : *err + "; " + why;
      ok = false;
    }
    return ok;
  };
}

}  // namespace cgpotts
