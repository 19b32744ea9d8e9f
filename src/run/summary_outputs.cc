#include "run/summary_outputs.h"

#include <memory>

#include "summary/run_summary.h"
#include "summary/series_file.h"

namespace cgpotts {

AfterFiles summary_outputs(const Options& opt, const RunState& rs) {
  if (opt.summary.empty() && opt.series.empty()) return {};
  struct Before {
    Params par;
    Stats blocks;
  };
  auto before = std::make_shared<Before>(Before{rs.par, rs.stats});
  return [before, summary = opt.summary, series = opt.series, tau_s = opt.tau_s](const RunState& done,
                                                                                 std::string* err) {
    const RunRecord run{before->par, before->blocks, done.stats, done.par.nblck, done.series, tau_s, series};
    std::string why;
    bool ok = true;
    if (!series.empty() && !write_series_file(run, series, &why)) {
      *err = why;
      ok = false;
    }
    RunRecord written = run;
    if (!ok) written.series_file.clear();
    if (!summary.empty() && !write_run_summary(written, summary, &why)) {
      *err = ok ? why : *err + "; " + why;
      ok = false;
    }
    return ok;
  };
}

}  // namespace cgpotts
