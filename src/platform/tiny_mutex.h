// A mutex of four bytes, for the many small objects that each carry a lock of their own (a
// contract's delta list): a free lock is taken with one exchange; a held one is spun on
// briefly, then waited for on the word itself.
#pragma once

#include <atomic>
#include <cstdint>

namespace razadur::platform {

class TinyMutex {
 public:
  TinyMutex() = default;
  TinyMutex(const TinyMutex&) = delete;
  TinyMutex& operator=(const TinyMutex&) = delete;

  void lock() {
    std::uint32_t expected = kFree;
    if (state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) return;
    LockContended();
  }

  bool try_lock() {
    std::uint32_t expected = kFree;
    return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
  }

  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kWaited) state_.notify_one();
  }

 private:
  // Free, held, or held with a thread waiting (whose release must wake it).
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kWaited = 2;

  void LockContended() {
    for (int spin = 0; spin < 100; ++spin) {
      std::uint32_t expected = kFree;
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
        return;
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    while (state_.exchange(kWaited, std::memory_order_acquire) != kFree) state_.wait(kWaited, std::memory_order_relaxed);
  }

  std::atomic<std::uint32_t> state_{kFree};
};

// The same, taken again by the thread that holds it (each lock needs its unlock): sixteen
// bytes where the standard one takes forty.
class TinyRecursiveMutex {
 public:
  TinyRecursiveMutex() = default;
  TinyRecursiveMutex(const TinyRecursiveMutex&) = delete;
  TinyRecursiveMutex& operator=(const TinyRecursiveMutex&) = delete;

  void lock() {
    const std::uintptr_t self = ThisThread();
    if (holder_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    mutex_.lock();
    holder_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }

  bool try_lock() {
    const std::uintptr_t self = ThisThread();
    if (holder_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return true;
    }
    if (!mutex_.try_lock()) return false;
    holder_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
  }

  void unlock() {
    if (--depth_ != 0) return;
    holder_.store(0, std::memory_order_relaxed);
    mutex_.unlock();
  }

 private:
  // A tag of the calling thread, never 0: only the holder ever finds its own tag stored.
  static std::uintptr_t ThisThread() {
    thread_local const char tag = 0;
    return reinterpret_cast<std::uintptr_t>(&tag);
  }

  TinyMutex mutex_;
  std::uint32_t depth_ = 0;
  std::atomic<std::uintptr_t> holder_{0};
};

}  // namespace razadur::platform
