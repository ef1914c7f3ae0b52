// Process-wide state of the library. At exit the library's unload runs after static
// destruction, so such state must not be a static object; it is created on first use and
// freed by the unload itself, so that loading and unloading the library leaks nothing.
#pragma once

#include <atomic>
#include <mutex>

namespace razadur::platform {

template <class T>
class ProcessState {
 public:
  constexpr ProcessState() = default;

  T& Get() {
    T* state = state_.load(std::memory_order_acquire);
    if (state != nullptr) return *state;
    std::lock_guard lock(creating_);
    state = state_.load(std::memory_order_relaxed);
    if (state == nullptr) {
      state = new T();
      state_.store(state, std::memory_order_release);
    }
    return *state;
  }

  // Unload only, once no thread uses the state any more.
  void Release() { delete state_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<T*> state_{nullptr};
  std::mutex creating_;
};

}  // namespace razadur::platform
