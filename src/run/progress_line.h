// The progress line: one line on standard error that overwrites itself
// ("\r", the text, clear to the end of the line), saying the phase, the
// sweeps done of the total, the speed and the time left.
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

// "12s", "3m05s", "2h07m".
std::string duration_text(double seconds);

// Draws on a file descriptor (standard error).
class ProgressLine {
 public:
  explicit ProgressLine(int fd) : fd_(fd) {}
  void show(const std::string& text);
  // Clears the line if it is shown, so that the next output starts on a clean line.
  void erase();
  bool shown() const { return shown_; }

 private:
  int fd_;
  bool shown_ = false;
};

}  // namespace cgpotts
