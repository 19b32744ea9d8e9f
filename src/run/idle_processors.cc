/*
 * Turns the kernel's growing idle counters into a mean number of idle processors. The constructor
 * fixes the set and takes a baseline; sample() reads /proc/stat again through read() and
 * idle_seconds() and divides the growth in idle time by the steady-clock time that passed. Each
 * reading becomes the base of the next, so one object serves one caller: a second would cut the
 * first one's window short.
 */
#include "run/idle_processors.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace cgpotts {
namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

IdleProcessors::IdleProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // If this fails, mine_ stays empty, no cpu line matches and sample() answers NaN.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) {
        if (mine_.size() <= static_cast<std::size_t>(c)) mine_.resize(c + 1, false);
        mine_[c] = true;
      }
  }
  const long t = sysconf(_SC_CLK_TCK);
  if (t > 0) ticks_ = static_cast<double>(t);
  known_ = read(&last_idle_);
  last_time_ = steady_seconds();
}

bool IdleProcessors::idle_seconds(const char* text, const std::vector<bool>& mine, double ticks_per_second,
                                  double* seconds) {
  double ticks = 0.0;
  bool any = false;
  for (const char* line = text; *line;) {
    // The digit test passes over the total line, "cpu" and a blank, which would count the
    // processors twice.
    if (std::strncmp(line, "cpu", 3) == 0 && line[3] >= '0' && line[3] <= '9') {
      char* at;
      const long c = std::strtol(line + 3, &at, 10);
      unsigned long long f[5] = {};
      for (int k = 0; k < 5; ++k) f[k] = std::strtoull(at, &at, 10);
      if (c >= 0 && static_cast<std::size_t>(c) < mine.size() && mine[c]) {
        ticks += static_cast<double>(f[3] + f[4]);
        any = true;
      }
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  *seconds = ticks / ticks_per_second;
  return any;
}

bool IdleProcessors::read(double* seconds) const {
  // The cpu lines come first; the rest of the file (interrupt counts) is
  // not needed.
  const int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[16384];
  std::size_t have = 0;
  for (;;) {
    const ssize_t n = ::read(fd, text + have, sizeof text - 1 - have);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
    if (have == sizeof text - 1) break;
  }
  close(fd);
  text[have] = '\0';
  return idle_seconds(text, mine_, ticks_, seconds);
}

double IdleProcessors::sample() {
  const double now = steady_seconds();
  double idle = 0.0;
  const bool known = read(&idle);
  double out = std::numeric_limits<double>::quiet_NaN();
  // After an unreadable sample this one gives NaN too and just renews the base. Otherwise 0.5 idle
  // seconds gained in 0.25 s make 2.0 idle processors.
  if (known && known_ && now > last_time_) {
    out = (idle - last_idle_) / (now - last_time_);
    double count = 0;
    for (bool b : mine_) count += b;
    // Counters that move in whole ticks can put a short window slightly above the size of the set.
    out = std::fmin(std::fmax(out, 0.0), count);
  }
  known_ = known;
  last_idle_ = idle;
  last_time_ = now;
  return out;
}

}  // namespace cgpotts
