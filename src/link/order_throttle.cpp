/*
 * Works out how long an order must wait to keep within the rate, from the time of the last send
 * and a count of orders in the current window. Pass asks WaitMs under the lock, sleeps with it
 * released, then takes it again to record the send. A thread that may not wait skips only the
 * sleep.
 */
#include "link/order_throttle.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/number_text.h"
#include "base/trace.h"

namespace razadur {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kMinuteMs = 60'000;

std::int64_t ElapsedMs(platform::DateTime from, platform::DateTime to) {
  // Times are in days, so a difference of 0.00001 is 864 ms. The absolute value keeps a clock set
  // back from giving a negative age.
  const double ms = std::fabs(to - from) * static_cast<double>(kMsPerDay);
  // Anything past a minute is treated alike; this also keeps an unset moment (0) in range.
  if (!(ms < static_cast<double>(kMinuteMs))) return kMinuteMs;
  return static_cast<std::int64_t>(std::llround(ms));
}

// Whole seconds times ten plus the milliseconds in tenths: fractions of a tenth count.
double Tenths(std::int64_t ms) { return static_cast<double>(ms / 1000 * 10) + static_cast<double>(ms % 1000) / 100.0; }

}  // namespace

std::int64_t TOrderThrottle::WaitMs(const ThrottleSettings& settings, platform::DateTime now) {
  const std::int64_t sinceLast = ElapsedMs(lastOrderSent_, now);
  double gap = 0;
  if (sinceLast < kMinuteMs) gap = std::max(0.0, settings.minGap - Tenths(sinceLast));

  const std::int64_t sinceWindow = ElapsedMs(windowStart_, now);
  if (sinceWindow >= kMinuteMs || sinceWindow / 1000 > settings.window) {
    windowStart_ = now;
    windowCount_ = 0;
  } else {
    windowCount_ += 1;
  }
  // The order that opens a window counts as 0. With maxOrders 2, window 1 and minGap 5, a fourth
  // order 300 ms into the window and 100 ms after the last waits max(4, 7) tenths, 700 ms.
  if (windowCount_ <= settings.maxOrders) return 0;
  const double wait = std::max(gap, settings.window * 10.0 - Tenths(sinceWindow));
  if (wait <= 0) return 0;
  return static_cast<std::int64_t>(RoundHalfEven(wait * 100.0));
}

std::int64_t TOrderThrottle::Pass(const ThrottleSettings& settings, ThrottleWait mode, platform::Event* wake) {
  const bool applies = settings.enabled && (settings.maxOrders > 0 || settings.window > 0 || settings.minGap > 0);
  std::int64_t wait = 0;
  if (applies) {
    std::lock_guard lock(lock_);
    wait = WaitMs(settings, platform::Now());
    if (wait > 0 && mode == ThrottleWait::Never) {
      windowStart_ = platform::Now();
      windowCount_ = 0;
    }
  }
  if (wait > 0 && mode == ThrottleWait::Allowed) {
    platform::GetClock().SleepFor(std::chrono::milliseconds(wait), wake);
    // The new window starts at the wake-up, early or not, with the released order as its first.
    std::lock_guard lock(lock_);
    windowStart_ = platform::Now();
    windowCount_ = 0;
  } else if (wait > 0) {
    TraceLine("Order throttle: no wait on this thread, " + IntToText(wait) + " ms skipped");
  }
  // Recorded even when the throttle is off, so the gap is right once it applies.
  std::lock_guard lock(lock_);
  lastOrderSent_ = platform::Now();
  return mode == ThrottleWait::Allowed ? wait : 0;
}

void TOrderThrottle::Reset() {
  std::lock_guard lock(lock_);
  lastOrderSent_ = 0;
  windowStart_ = 0;
  windowCount_ = 0;
}

}  // namespace razadur
