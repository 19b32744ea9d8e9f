#include "run/progress_line.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "input/checks.h"
#include "text/write_all.h"

namespace cgpotts {
namespace {

constexpr int kDefaultWidth = 80;  // when the terminal does not say

// The handler does nothing but set this flag, a type a signal handler may write; the ioctl waits
// until width() is next called.
volatile sig_atomic_t resized = 0;
extern "C" void on_resize(int) { resized = 1; }

// The line is a courtesy: a failure to draw it is not an error of the run.
void draw(int fd, const std::string& s) { (void)write_all(fd, s.data(), s.size()); }

// total must not be 0, which the caller checks. 12 of 416 gives "2.9%".
std::string percent_text(std::int64_t done, std::int64_t total) {
  char pct[32];
  std::snprintf(pct, sizeof pct, "%.1f%%", 100.0 * static_cast<double>(done) / static_cast<double>(total));
  return pct;
}

// From 100 up whole sweeps are shown, below that three significant digits: 250.4 gives "250",
// 12.345 gives "12.3".
std::string rate_text(double rate) {
  char r[48];
  std::snprintf(r, sizeof r, rate >= 100 ? "%.0f sweeps/s" : "%.3g sweeps/s", rate);
  return r;
}

// The parts of the line, from which each of its forms is put together.
struct Parts {
  bool analysis = false;
  std::string phase, phase_short;    // "block 3 of 100" / "b3/100"
  std::string sweeps, sweeps_short;  // "sweep 12 of 416" / "12/416"
  std::string percent;               // "" when the total is 0
  std::string rate, left;            // "" when the rate is unknown
};

Parts parts_of(const Params& p, const Progress& pos, double rate) {
  Parts s;
  if (pos.phase == Progress::kAnalysis) {
    s.analysis = true;
    return s;
  }
  if (pos.phase == Progress::kThermalisation) {
    s.phase = "thermalisation";
    s.phase_short = "therm";
  } else {
    s.phase = "block " + std::to_string(pos.block) + " of " + std::to_string(p.nblck);
    s.phase_short = "b" + std::to_string(pos.block) + "/" + std::to_string(p.nblck);
  }
  const std::int64_t done = sweeps_done(p, pos), total = sweeps_total(p);
  s.sweeps = "sweep " + std::to_string(done) + " of " + std::to_string(total);
  s.sweeps_short = std::to_string(done) + "/" + std::to_string(total);
  if (total > 0) s.percent = percent_text(done, total);
  // rate and left are filled together, so testing rate for empty covers both. With 12 of 416 done
  // at 2 sweeps/s, 404 / 2 = 202 seconds gives "3m22s left".
  if (rate > 0) {
    s.rate = rate_text(rate);
    s.left = duration_text(static_cast<double>(total - done) / rate) + " left";
  }
  return s;
}

// The full form: "cgpotts: PHASE, SWEEPS (PCT), RATE, LEFT".
std::string full_form(const Parts& s) {
  std::string out = "cgpotts: ";
  if (s.analysis) return out + "analysis";
  out += s.phase + ", " + s.sweeps;
  if (!s.percent.empty()) out += " (" + s.percent + ")";
  if (!s.rate.empty()) out += ", " + s.rate + ", " + s.left;
  return out;
}

// The forms from the longest to the shortest.
std::vector<std::string> forms(const Parts& s) {
  if (s.analysis) return {"cgpotts: analysis", "analysis", "anal."};
  const std::string pct = s.percent.empty() ? "" : " (" + s.percent + ")";
  const std::string tail = s.rate.empty() ? "" : ", " + s.left;
  std::vector<std::string> out;
  out.push_back(full_form(s));
  std::string no_name = s.phase + ", " + s.sweeps + pct + (s.rate.empty() ? "" : ", " + s.rate) + tail;
  out.push_back(no_name);
  out.push_back(s.phase + ", " + s.sweeps + pct + tail);
  out.push_back(s.phase_short + " " + s.sweeps_short + pct + tail);
  out.push_back(s.phase_short + pct + tail);
  // With a total of 0 there is no percentage, so the sweep counts take its place in the two
  // shortest forms.
  const std::string core = s.percent.empty() ? s.sweeps_short : s.percent;
  out.push_back(core + (s.rate.empty() ? "" : " " + s.left));
  out.push_back(core);
  return out;
}

}  // namespace

std::int64_t sweeps_total(const Params& p) {
  // A negative count is taken as 0 here and in sweeps_done, so that the two agree.
  return std::max<std::int64_t>(toss_sweeps(p), 0) + std::max<std::int64_t>(simulation_sweeps(p), 0);
}

std::int64_t sweeps_done(const Params& p, const Progress& pos) {
  const std::int64_t toss = std::max<std::int64_t>(toss_sweeps(p), 0);
  if (pos.phase == Progress::kThermalisation) return pos.toss_done;
  if (pos.phase == Progress::kAnalysis) return sweeps_total(p);
  const std::int64_t nw = std::max(p.nw, 0);
  // Blocks count from 1, samples and sweeps from 0. With toss 16, nsamp 10 and nw 4, block 3,
  // sample 2, sweep 1 gives 16 + (2 * 10 + 2) * 4 + 1 = 105. The cast comes before the products,
  // which are thus 64-bit.
  return toss + ((static_cast<std::int64_t>(pos.block - 1) * p.nsamp + pos.sample) * nw + pos.sweep);
}

std::string duration_text(double seconds) {
  if (!(seconds >= 0) || seconds > 1e9) return "?";
  const auto s = static_cast<std::int64_t>(std::llround(seconds));
  char buf[48];
  if (s < 60) std::snprintf(buf, sizeof buf, "%llds", static_cast<long long>(s));
  else if (s < 3600)
    std::snprintf(buf, sizeof buf, "%lldm%02llds", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  else
    std::snprintf(buf, sizeof buf, "%lldh%02lldm", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60));
  return buf;
}

std::string progress_text(const Params& p, const Progress& pos, double rate) {
  return full_form(parts_of(p, pos, rate));
}

std::string fitted_progress_text(const Params& p, const Progress& pos, double rate, int width) {
  // A width of 1 or less leaves no room, and the result is then an empty string.
  const std::size_t room = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
  const std::vector<std::string> all = forms(parts_of(p, pos, rate));
  for (const std::string& f : all)
    if (f.size() <= room) return f;
  // Not even the shortest form fits, so it is cut.
  return all.back().substr(0, room);
}

void RateMeter::start(double now, std::int64_t sweeps) {
  last_time_ = now;
  last_sweeps_ = sweeps;
  rate_ = 0;
  started_ = true;
}

void RateMeter::update(double now, std::int64_t sweeps) {
  if (!started_) {
    start(now, sweeps);
    return;
  }
  const double dt = now - last_time_;
  // Without elapsed time the reading is dropped and the baseline kept, so its sweeps count in the
  // next interval.
  if (!(dt > 0)) return;
  const double inst = static_cast<double>(sweeps - last_sweeps_) / dt;
  // The first interval is taken whole; averaging it in would make the speed climb slowly from 0.
  // Later, with a window of 30 and dt 30, the weight is about 0.63, so a rate of 10 meeting 20
  // moves to about 16.3.
  if (rate_ <= 0) rate_ = inst;
  else rate_ += (1.0 - std::exp(-dt / window_)) * (inst - rate_);
  last_time_ = now;
  last_sweeps_ = sweeps;
}

int terminal_width(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

ProgressLine::ProgressLine(int fd, bool terminal) : fd_(fd), terminal_(terminal) {
  if (fd_ >= 0 && terminal_ && isatty(fd_)) {
    struct sigaction sa {};
    sa.sa_handler = on_resize;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by a resize are restarted where the system supports it, rather than
    // failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
  }
}

int ProgressLine::width() {
  if (width_ < 0 || resized) {
    // Cleared before the width is read: a resize arriving in between sets it again and the next
    // call reads afresh.
    resized = 0;
    const int w = terminal_width(fd_);
    width_ = w > 0 ? w : kDefaultWidth;
  }
  return width_;
}

// The cursor is left at the line's first column, not at its end: a terminal
// that shrinks reflows the line into rows below that column (tmux, VTE and
// most others do), and clearing from there to the end of the screen removes
// every row of it, at the next drawing as at the end. A terminal that cuts
// lines instead has nothing below to clear.
void ProgressLine::show(const std::string& text) {
  if (!terminal_) {
    draw(fd_, text + "\n");
    return;
  }
  draw(fd_, "\r" + text + "\x1b[J\r");
  shown_ = true;
}

void ProgressLine::show(const Params& p, const Progress& pos, double rate) {
  if (!terminal_) show(progress_text(p, pos, rate));
  else show(fitted_progress_text(p, pos, rate, width()));
}

void ProgressLine::erase() {
  if (!shown_) return;
  draw(fd_, "\r\x1b[J");
  shown_ = false;
}

}  // namespace cgpotts
