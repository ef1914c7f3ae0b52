// A shared pointer that several threads read and replace: each reader takes its own copy
// under a small lock, and a replaced value is let go outside the lock, so that freeing it
// (which may join threads) never happens while the lock is held.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace razadur {

template <class T>
class TSharedSlot {
 public:
  TSharedSlot() = default;
  TSharedSlot(const TSharedSlot&) = delete;
  TSharedSlot& operator=(const TSharedSlot&) = delete;

  std::shared_ptr<T> load() const {
    std::lock_guard lock(lock_);
    return value_;
  }
  void store(std::shared_ptr<T> value) { exchange(std::move(value)); }
  TSharedSlot& operator=(std::shared_ptr<T> value) {
    store(std::move(value));
    return *this;
  }
  // The value held until now.
  std::shared_ptr<T> exchange(std::shared_ptr<T> value) {
    std::lock_guard lock(lock_);
    std::swap(value_, value);
    return value;
  }
  // Replaces the value only while it is still `expected`; else `expected` gets the value.
  bool compare_exchange_strong(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    std::shared_ptr<T> replaced;
    std::lock_guard lock(lock_);
    if (value_ != expected) {
      expected = value_;
      return false;
    }
    replaced = std::exchange(value_, std::move(desired));
    return true;
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<T> value_;
};

}  // namespace razadur
