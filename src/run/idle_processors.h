// How many of the processors this process may run on are left idle by
// everything running on the machine, measured from the kernel's idle time of
// each processor (/proc/stat) between two samples.
#pragma once

#include <cstdint>
#include <vector>

namespace cgpotts {

class IdleProcessors {
 public:
  // Reads the processors of this process's affinity set and a first sample.
  IdleProcessors();
  // The mean number of idle processors of the set since the previous
  // sample (or the construction), from 0 to the size of the set; NaN when
  // it cannot be measured (no /proc/stat, or no time has passed).
  double sample();

  // The idle seconds of the processors marked in mine, summed, from the
  // text of /proc/stat (cpuN lines: user nice system idle iowait ...; idle
  // and iowait count as idle); false when the text has no such line.
  static bool idle_seconds(const char* text, const std::vector<bool>& mine, double ticks_per_second, double* seconds);

 private:
  bool read(double* seconds) const;

  std::vector<bool> mine_;  // by processor number: in the affinity set
  double ticks_ = 100.0;    // clock ticks per second of /proc/stat
  double last_idle_ = 0.0;  // idle seconds at the last sample
  double last_time_ = 0.0;  // and its time on the steady clock
  bool known_ = false;      // whether the last sample could be read
};

}  // namespace cgpotts
