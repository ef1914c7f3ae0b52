// A shared pointer that several threads read and replace: each reader takes its own copy
// under a small lock, and a replaced value is let go outside the lock, so that freeing it
// (which may join threads) never happens while the lock is held.
//
// The copies a reader takes share one lease per stored value, so the thread that retires a
// value can wait for every reader to let go of it and then free it itself.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/event.h"

namespace razadur {

template <class T>
class TSharedSlot {
 public:
  // A value taken out of the slot by Retire.
  struct Retired {
    std::shared_ptr<T> value;
    // Every reader had let go of it in time, so `value` is its last owner (unless somebody
    // held it apart from the slot).
    bool unused = true;
  };

  TSharedSlot() = default;
  TSharedSlot(const TSharedSlot&) = delete;
  TSharedSlot& operator=(const TSharedSlot&) = delete;

  std::shared_ptr<T> load() const {
    std::lock_guard lock(lock_);
    if (!value_) return nullptr;
    return std::shared_ptr<T>(lease_, value_.get());
  }
  void store(std::shared_ptr<T> value) { exchange(std::move(value)); }
  TSharedSlot& operator=(std::shared_ptr<T> value) {
    store(std::move(value));
    return *this;
  }
  // The value held until now; readers' copies keep it alive as long as they hold them.
  std::shared_ptr<T> exchange(std::shared_ptr<T> value) {
    std::shared_ptr<Lease> replacedLease = value ? std::make_shared<Lease>(value) : nullptr;
    std::lock_guard lock(lock_);
    std::swap(value_, value);
    std::swap(lease_, replacedLease);
    return value;
  }
  // Empties the slot (only while it holds `expected`'s value, when one is given; `expected`
  // is let go either way) and waits up to `limit` for every reader's copy to be let go.
  // The caller must have let go of its own copies.
  Retired Retire(std::chrono::milliseconds limit, std::shared_ptr<T> expected = nullptr) {
    Retired retired;
    std::shared_ptr<Lease> lease;
    {
      std::lock_guard lock(lock_);
      if (expected && value_.get() != expected.get()) return retired;
      retired.value = std::move(value_);
      lease = std::move(lease_);
    }
    expected.reset();
    if (!lease) return retired;
    const std::shared_ptr<platform::Event> released = lease->released;
    lease.reset();
    retired.unused = released->Wait(limit);
    return retired;
  }

 private:
  // Shared by the readers' copies of one stored value; the last to let go lets the event know.
  struct Lease {
    explicit Lease(std::shared_ptr<T> value) : held(std::move(value)) {}
    ~Lease() {
      held.reset();
      released->Set();
    }
    std::shared_ptr<T> held;
    std::shared_ptr<platform::Event> released = std::make_shared<platform::Event>(true, false);
  };

  mutable std::mutex lock_;
  std::shared_ptr<T> value_;
  std::shared_ptr<Lease> lease_;
};

}  // namespace razadur
