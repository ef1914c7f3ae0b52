// Wall clock, monotonic milliseconds and sleeping, replaceable in tests so that heartbeat,
// reconnect and throttle behaviour can be driven without waiting real seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace razadur::platform {

class Event;

// Days since 1899-12-30 with the time of day as the fraction.
using DateTime = double;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime NowLocal() = 0;
  virtual DateTime NowUtc() = 0;
  // Milliseconds of a monotonic clock; wraps like a 32-bit tick count.
  virtual std::uint32_t TickMs() = 0;
  // Sleeps for the time or until `wake` is set; true when woken.
  virtual bool SleepFor(std::chrono::milliseconds duration, Event* wake) = 0;
  // Seconds east of UTC in force at the given UTC moment.
  virtual int UtcOffsetSecondsAt(DateTime utc) = 0;
};

Clock& GetClock();
// Tests install their own clock; nullptr restores the system clock.
void SetClock(Clock* clock);
// Frees the system clock (unload).
void ReleaseSystemClock();

inline DateTime Now() { return GetClock().NowLocal(); }

}  // namespace razadur::platform
