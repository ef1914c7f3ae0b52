/*
 * Calls a function at a fixed rate from a thread that exists only while the timer is enabled and
 * its interval is not zero. A change of either value joins the old thread before another starts,
 * so two never tick at once. The thread waits on an event rather than plainly sleeping, so that
 * stopping it need not sit out the interval.
 */
#include "session/session_timer.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "base/trace.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace razadur {

class TNORQTimer::TTimerThread {
 public:
  TTimerThread(std::uint32_t interval, TimerEvent onTimer)
      : interval_(interval), onTimer_(std::move(onTimer)), thread_([this] { Execute(); }) {}

  ~TTimerThread() {
    TraceLine("Timer thread ending...");
    terminated_ = true;
    // Set after the flag, so that the thread this wakes finds terminated_ true and leaves its
    // loop.
    wake_.Set();
    thread_.join();
  }

  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

 private:
  void Execute() {
    platform::Clock& clock = platform::GetClock();
    std::uint32_t next = clock.TickMs() + interval_;
    while (!terminated_) {
      // A signed difference, so the wrap of the 32-bit tick count is harmless.
      const auto delay = static_cast<std::int32_t>(next - clock.TickMs());
      if (delay > 0) clock.SleepFor(std::chrono::milliseconds(delay), &wake_);
      if (terminated_) break;
      // Sleeping may end early (a wake or a spurious return): tick only once due.
      if (static_cast<std::int32_t>(next - clock.TickMs()) > 0) continue;
      if (onTimer_) onTimer_();
      // Counted from the due time, not from now: at 100 ms, a tick due at 1100 whose callback
      // returns at 1350 is followed at once by those of 1200 and 1300, then by a wait for 1400.
      next += interval_;
    }
  }

  const std::uint32_t interval_;
  const TimerEvent onTimer_;
  std::atomic<bool> terminated_{false};
  platform::Event wake_{false, false};
  // Declared last, because the thread starts during construction and uses the fields above it.
  std::thread thread_;
};

TNORQTimer::TNORQTimer() = default;

TNORQTimer::~TNORQTimer() { SetEnabled(false); }

void TNORQTimer::SetEnabled(bool enabled) {
  std::lock_guard lock(changeLock_);
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TNORQTimer::SetInterval(std::uint32_t milliseconds) {
  std::lock_guard lock(changeLock_);
  if (interval_ == milliseconds) return;
  interval_ = milliseconds;
  UpdateTimer();
}

bool TNORQTimer::Enabled() const { return enabled_; }

std::uint32_t TNORQTimer::Interval() const { return interval_; }

void TNORQTimer::SetOnTimer(TimerEvent onTimer) {
  std::lock_guard lock(changeLock_);
  // A running thread keeps the copy it was started with; the new callback is used from the next
  // thread on.
  onTimer_ = std::move(onTimer);
}

void TNORQTimer::UpdateTimer() {
  KillTimerThread();
  if (enabled_ && interval_ != 0) thread_ = std::make_unique<TTimerThread>(interval_, onTimer_);
}

void TNORQTimer::KillTimerThread() { thread_.reset(); }

}  // namespace razadur
