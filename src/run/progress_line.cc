#include "run/progress_line.h"

#include <cmath>
#include <cstdio>

#include "input/checks.h"
#include "text/write_all.h"

namespace cgpotts {
std::int64_t sweeps_total(const Params& p) {
  return std::max<std::int64_t>(toss_sweeps(p), 0) + std::max<std::int64_t>(simulation_sweeps(p), 0);
}

std::int64_t sweeps_done(const Params& p, const Progress& pos) {
  const std::int64_t toss = std::max<std::int64_t>(toss_sweeps(p), 0);
  if (pos.phase == Progress::kThermalisation) return pos.toss_done;
  if (pos.phase == Progress::kAnalysis) return sweeps_total(p);
  const std::int64_t nw = std::max(p.nw, 0);
  return toss + ((static_cast<std::int64_t>(pos.block - 1) * p.nsamp + pos.sample) * nw + pos.sweep);
}

std::string duration_text(double seconds) {
  if (!(seconds >= 0) || seconds > 1e9) return "?";
  const auto s = static_cast<std::int64_t>(std::llround(seconds));
  char buf[48];
  if (s < 60) std::snprintf(buf, sizeof buf, "%llds", static_cast<long long>(s));
  else if (s < 3600) std::snprintf(buf, sizeof buf, "%lldm%02llds", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  else std::snprintf(buf, sizeof buf, "%lldh%02lldm", static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60));
  return buf;
}

std::string progress_text(const Params& p, const Progress& pos, double rate) {
  std::string out = "cgpotts: ";
  if (pos.phase == Progress::kAnalysis) return out + "analysis";
  if (pos.phase == Progress::kThermalisation) out += "thermalisation";
  else out += "block " + std::to_string(pos.block) + " of " + std::to_string(p.nblck);
  const std::int64_t done = sweeps_done(p, pos), total = sweeps_total(p);
  out += ", sweep " + std::to_string(done) + " of " + std::to_string(total);
  if (total > 0) {
    char pct[32];
    std::snprintf(pct, sizeof pct, " (%.1f%%)", 100.0 * static_cast<double>(done) / static_cast<double>(total));
    out += pct;
  }
  if (rate > 0) {
    char r[48];
    std::snprintf(r, sizeof r, rate >= 100 ? ", %.0f sweeps/s" : ", %.3g sweeps/s", rate);
    out += r;
    out += ", " + duration_text(static_cast<double>(total - done) / rate) + " left";
  }
  return out;
}

void ProgressLine::show(const std::string& text) {
  // The line is a courtesy: a failure to draw it is not an error of the run.
  const std::string line = "\r" + text + "\x1b[K";
  (void)write_all(fd_, line.data(), line.size());
  shown_ = true;
}

void ProgressLine::erase() {
  if (!shown_) return;
  static constexpr char kErase[] = "\r\x1b[K";
  (void)write_all(fd_, kErase, sizeof kErase - 1);
  shown_ = false;
}

}  // namespace cgpotts
