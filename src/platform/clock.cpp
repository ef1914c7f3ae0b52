/*
 * Supplies the time through a replaceable Clock. GetClock returns the clock installed by SetClock,
 * or else the system clock, which reads UTC from the wall clock, derives local time from it by
 * adding the zone offset, and takes ticks from the steady clock.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>
#include <thread>

#include "platform/event.h"
#include "platform/process_state.h"

namespace razadur::platform {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// 1970-01-01 as days since 1899-12-30.
constexpr double kUnixEpochDays = 25569.0;

DateTime FromUnix(std::chrono::system_clock::time_point point) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(point.time_since_epoch()).count();
  // Six hours after the epoch is 21,600,000,000 microseconds, or 0.25 day, and gives 25569.25.
  return kUnixEpochDays + static_cast<double>(micros) / (kSecondsPerDay * 1e6);
}

class SystemClock final : public Clock {
 public:
  DateTime NowLocal() override {
    const DateTime utc = NowUtc();
    return utc + UtcOffsetSecondsAt(utc) / kSecondsPerDay;
  }

  DateTime NowUtc() override { return FromUnix(std::chrono::system_clock::now()); }

  std::uint32_t TickMs() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // Keeps the low 32 bits, so the count wraps after about 49.7 days. Unsigned subtraction of two
    // ticks still gives the right span across one wrap.
    return static_cast<std::uint32_t>(ms);
  }

  bool SleepFor(std::chrono::milliseconds duration, Event* wake) override {
    if (wake != nullptr) return wake->Wait(duration);
    std::this_thread::sleep_for(duration);
    return false;
  }

  int UtcOffsetSecondsAt(DateTime utc) override {
    const double seconds = (utc - kUnixEpochDays) * kSecondsPerDay;
    const auto when = static_cast<std::time_t>(seconds);
    // Offsets change only at quarter hours of UTC: each thread keeps the last quarter's, so
    // the many stamps of a busy second do not each ask the time zone.
    constexpr std::time_t kQuarter = 15 * 60;
    struct Cached {
      std::time_t quarter = -1;
      int offset = 0;
    };
    thread_local Cached cached;
    // Second 3600 falls in quarter 4, which lasts to 4499. Moments before 1970 get -1 and bypass
    // the cache; the test for quarter >= 0 also stops them matching the cache's initial -1.
    const std::time_t quarter = when >= 0 ? when / kQuarter : -1;
    if (quarter >= 0 && quarter == cached.quarter) return cached.offset;
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return 0;
    cached = Cached{quarter, static_cast<int>(local.tm_gmtoff)};
    return cached.offset;
  }
};

constinit ProcessState<SystemClock> systemClock;

SystemClock& TheSystemClock() { return systemClock.Get(); }

std::atomic<Clock*> installed{nullptr};

}  // namespace

Clock& GetClock() {
  // Pairs with the release store in SetClock: a thread that sees the pointer also sees the clock
  // as it was set up before the call.
  Clock* clock = installed.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : TheSystemClock();
}

// Only the pointer is kept, so an installed clock must outlive its use by other threads.
void SetClock(Clock* clock) { installed.store(clock, std::memory_order_release); }

void ReleaseSystemClock() { systemClock.Release(); }

}  // namespace razadur::platform
