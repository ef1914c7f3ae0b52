/*
 * Hands each batch to a worker thread that only clears it. A single thread object, guarded by one
 * lock, serves the batches in turn.
 */
#include "model/background_free.h"

#include <mutex>
#include <system_error>
#include <thread>

namespace razadur {
namespace {

class BackgroundFree {
 public:
  ~BackgroundFree() { Join(); }

  void Free(std::vector<std::unique_ptr<TStreamable>> items) {
    std::lock_guard lock(lock_);
    // Assigning to a std::thread that is still joinable ends the process, so the earlier batch is
    // joined first, even if it has finished.
    if (thread_.joinable()) thread_.join();
    try {
      thread_ = std::thread([batch = std::move(items)]() mutable { batch.clear(); });
    } catch (const std::system_error&) {
      // No thread to be had: the closure that held the batch has freed it already.
    }
  }

  void Join() {
    std::lock_guard lock(lock_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex lock_;
  std::thread thread_;
};

BackgroundFree& Instance() {
  static BackgroundFree instance;
  return instance;
}

}  // namespace

void FreeInBackground(std::vector<std::unique_ptr<TStreamable>> items) {
  if (items.empty()) return;
  Instance().Free(std::move(items));
}

void JoinBackgroundFrees() { Instance().Join(); }

}  // namespace razadur
