// Wall-clock timing of the run's phases from the local time of day, with
// millisecond resolution. An interval is taken to be shorter than a day: when
// the hour of a read is below the hour of the read before, midnight has passed.
#pragma once

#include <cstdint>

namespace cgpotts {

// The local date and time as eight values: year, month, day, difference
// from UTC in minutes, hour, minute, second, millisecond.
struct ClockReading {
  std::int32_t tval[8] = {};
};

// Where the timer reads the time; tests replace it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
};

// The local wall clock.
class SystemClock : public Clock {
 public:
  ClockReading now() override;
};

struct Timer {
  std::int32_t tval[8] = {};            // the last reading, as ClockReading
  double t_curr = 0.0;                  // seconds since midnight at the last read
  double t_prev = 0.0;                  // the reference point
  double t_elap = 0.0;                  // seconds between the last two reads (time_elapse only)
  std::int32_t h_curr = 0, h_prev = 0;  // hour of the last read and of the reference point
};

// Sets the timer for time_elapse: makes the present the reference point.
void set_time_elapse(Timer& t, Clock& clock);
// Leaves in t_elap the seconds since the previous read and makes the present the reference.
void time_elapse(Timer& t, Clock& clock);

}  // namespace cgpotts
