// Progress of a run on standard error. On a terminal: one line that
// overwrites itself ("\r", the text, clear to the end of the screen, "\r":
// the cursor waits at its start, so that nothing of it is left when a
// shrinking terminal reflows it into two rows), fitted to
// the terminal's width (read again after SIGWINCH). Elsewhere (a batch log):
// plain lines, one every so many seconds, without control characters. The
// text says the phase, the sweeps done of the total, the speed and the time
// left, the speed being a moving average over the last half minute or so.
#pragma once

#include <cstdint>
#include <string>

#include "run/run_state.h"

namespace cgpotts {

// Sweeps done and the total of the run, counted over both sweeping phases.
std::int64_t sweeps_done(const Params& p, const Progress& pos);
std::int64_t sweeps_total(const Params& p);

// The text of the line, without "\r" and the clearing: the phase, the sweeps
// done of the total, and, when `rate` (sweeps per second) is above 0, the
// speed and the time left.
std::string progress_text(const Params& p, const Progress& pos, double rate);

// The same fitted to `width` columns (a terminal's last column is left free,
// so that the line never wraps): the less important parts are shortened or
// left out first: the program's name, the speed, the phase's words, the
// sweep counts; the share done and the time left go last.
std::string fitted_progress_text(const Params& p, const Progress& pos, double rate, int width);

// "12s", "3m05s", "2h07m".
std::string duration_text(double seconds);

// Sweeps per second over a recent window: an exponential moving average of
// the rate of each interval between two readings, each weighted by
// 1 - exp(-its length / window). A pause (SIGSTOP, a busy machine) weighs on
// it for about one window, not for the rest of the run.
class RateMeter {
 public:
  explicit RateMeter(double window = 30) : window_(window) {}
  void start(double now, std::int64_t sweeps);
  void update(double now, std::int64_t sweeps);
  double rate() const { return rate_; }  // 0 until an interval is known

 private:
  double window_;
  double last_time_ = 0, rate_ = 0;
  std::int64_t last_sweeps_ = 0;
  bool started_ = false;
};

// The columns of the terminal on fd, or 0 when it is not one or says none.
int terminal_width(int fd);

// Draws on a file descriptor (standard error).
class ProgressLine {
 public:
  // `terminal`: a line that redraws itself, fitted to the width; otherwise
  // each show() writes one plain line.
  explicit ProgressLine(int fd, bool terminal = true);
  void show(const std::string& text);
  // Shows the progress of rs, fitted to the terminal.
  void show(const Params& p, const Progress& pos, double rate);
  // Clears the line if it is shown, so that the next output starts on a clean line.
  void erase();
  bool shown() const { return shown_; }

 private:
  int width();
  int fd_;
  bool terminal_;
  bool shown_ = false;
  int width_ = -1;  // -1: to be read
};

}  // namespace cgpotts
