// The session timer: one thread that calls OnTimer at a fixed rate. A tick that overruns its
// period does not shift the schedule; the ticks that fell due meanwhile follow back to back.
// Time and sleeping come from platform::GetClock(), so tests drive it without real seconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace razadur {

class TNORQTimer {
 public:
  using TimerEvent = std::function<void()>;

  // Interval 1000 ms, disabled, no thread.
  TNORQTimer();
  // Disables and joins the tick thread. Never destroy the timer from its own OnTimer.
  ~TNORQTimer();
  TNORQTimer(const TNORQTimer&) = delete;
  TNORQTimer& operator=(const TNORQTimer&) = delete;

  // A change replaces the tick thread: the old one is stopped and joined first.
  void SetEnabled(bool enabled);
  void SetInterval(std::uint32_t milliseconds);
  bool Enabled() const;
  std::uint32_t Interval() const;
  // Called on the tick thread; set it before enabling.
  void SetOnTimer(TimerEvent onTimer);

 private:
  class TTimerThread;

  void UpdateTimer();
  void KillTimerThread();

  // Serialises changes, and is held while an old thread is joined: OnTimer may read the
  // timer's state but must not change it.
  std::mutex changeLock_;
  std::atomic<bool> enabled_{false};
  std::atomic<std::uint32_t> interval_{1000};
  TimerEvent onTimer_;
  std::unique_ptr<TTimerThread> thread_;
};

}  // namespace razadur
