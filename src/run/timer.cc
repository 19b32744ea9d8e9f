/*
 * Turns clock readings into seconds since midnight and their differences into intervals.
 * set_time_elapse must come first, since time_elapse measures from the reference point that either
 * call leaves behind.
 */
#include "run/timer.h"

#include <ctime>

namespace cgpotts {
namespace {

void read_clock(Timer& t, Clock& clock) {
  ClockReading r = clock.now();
  for (int i = 0; i < 8; ++i) t.tval[i] = r.tval[i];
  // 01:02:03.004 gives 3600 + 120 + 3 + 0.004 = 3723.004.
  t.t_curr = ((3600.0 * t.tval[4] + 60.0 * t.tval[5]) + t.tval[6]) + 0.001 * t.tval[7];
  t.h_curr = t.tval[4];
}

}  // namespace

ClockReading SystemClock::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  ClockReading r;
  r.tval[0] = local.tm_year + 1900;
  r.tval[1] = local.tm_mon + 1;
  r.tval[2] = local.tm_mday;
  r.tval[3] = static_cast<std::int32_t>(local.tm_gmtoff / 60);
  r.tval[4] = local.tm_hour;
  r.tval[5] = local.tm_min;
  r.tval[6] = local.tm_sec;
  r.tval[7] = static_cast<std::int32_t>(ts.tv_nsec / 1000000);
  return r;
}

void set_time_elapse(Timer& t, Clock& clock) {
  read_clock(t, clock);
  t.t_prev = t.t_curr;
  t.h_prev = t.h_curr;
}

void time_elapse(Timer& t, Clock& clock) {
  read_clock(t, clock);
  t.t_elap = t.t_curr - t.t_prev;
  // From 23:59:50 (86390) to 00:00:10 (10) the difference is -86380; adding a day gives 20.
  if (t.h_curr < t.h_prev) t.t_elap = t.t_elap + 86400.0;
  t.t_prev = t.t_curr;
  t.h_prev = t.h_curr;
}

}  // namespace cgpotts
