// A Windows-style event on a mutex and a condition variable: manual or automatic reset.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace razadur::platform {

class Event {
 public:
  Event(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_.store(true, std::memory_order_release);
    }
    if (manualReset_) {
      changed_.notify_all();
    } else {
      changed_.notify_one();
    }
  }

  void Reset() {
    std::lock_guard lock(mutex_);
    set_.store(false, std::memory_order_relaxed);
  }

  bool IsSet() const { return set_.load(std::memory_order_acquire); }

  // True when the event was set within the time; an automatic-reset event is then cleared.
  bool Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return IsSet(); })) return false;
    if (!manualReset_) set_.store(false, std::memory_order_relaxed);
    return true;
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return IsSet(); });
    if (!manualReset_) set_.store(false, std::memory_order_relaxed);
  }

  // Watches the event for up to `window` before it sleeps on it: a thread that is woken many
  // times a millisecond stays awake between the sets, and the setters never pay for waking it.
  void WaitSpinning(std::chrono::microseconds window) {
    const auto until = std::chrono::steady_clock::now() + window;
    for (int round = 0; !IsSet(); ++round) {
      // The clock is read every few rounds only.
      if (round % kRoundsPerClockRead == 0 && std::chrono::steady_clock::now() >= until) break;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    Wait();
  }

 private:
  static constexpr int kRoundsPerClockRead = 16;

  const bool manualReset_;
  // Written under the mutex, read without it by IsSet and the spinning wait.
  std::atomic<bool> set_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace razadur::platform
