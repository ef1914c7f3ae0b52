/*
 * Hands owned chunks from one thread to another through a deque under a mutex, with a condition
 * variable for the waiting side.
 */
#include "link/receive_queue.h"

namespace razadur {

void TFIFOBufferList::Push(std::unique_ptr<TBufferData>&& chunk) {
  {
    std::lock_guard lock(lock_);
    chunks_.push_back(std::move(chunk));
  }
  // Notified after the lock is released, so the woken thread does not run straight into it.
  arrived_.notify_one();
}

std::unique_ptr<TBufferData> TFIFOBufferList::Pop() {
  std::lock_guard lock(lock_);
  if (chunks_.empty()) return nullptr;
  auto chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

std::unique_ptr<TBufferData> TFIFOBufferList::PopWaiting(std::chrono::milliseconds limit) {
  std::unique_lock lock(lock_);
  arrived_.wait_for(lock, limit, [this] { return !chunks_.empty() || woken_; });
  // The flag stays set until a PopWaiting clears it, so a Wake that comes before the wait is not
  // lost.
  woken_ = false;
  if (chunks_.empty()) return nullptr;
  auto chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

int TFIFOBufferList::Count() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(chunks_.size());
}

void TFIFOBufferList::Clear() {
  // Declared before the lock and so destroyed after it: the chunks are freed with the lock
  // released.
  std::deque<std::unique_ptr<TBufferData>> dropped;
  std::lock_guard lock(lock_);
  dropped.swap(chunks_);
}

void TFIFOBufferList::Wake() {
  {
    std::lock_guard lock(lock_);
    woken_ = true;
  }
  arrived_.notify_all();
}

}  // namespace razadur
