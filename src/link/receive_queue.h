// Received chunks on their way from the socket's event thread to the receive thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace razadur {

// One received chunk; it owns its bytes.
struct TBufferData {
  TBufferData(std::unique_ptr<std::uint8_t[]> data, int size) : Data(std::move(data)), Size(size) {}
  std::unique_ptr<std::uint8_t[]> Data;
  int Size;
};

// Oldest first; every operation takes the list's lock.
class TFIFOBufferList {
 public:
  // On a failure to append (out of memory) the chunk stays with the caller.
  void Push(std::unique_ptr<TBufferData>&& chunk);
  // The oldest chunk, or nullptr when there is none.
  std::unique_ptr<TBufferData> Pop();
  // The oldest chunk, waiting up to `limit` for one to arrive.
  std::unique_ptr<TBufferData> PopWaiting(std::chrono::milliseconds limit);
  int Count() const;
  // Frees every queued chunk.
  void Clear();
  // Wakes a waiting PopWaiting without a chunk.
  void Wake();

 private:
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::unique_ptr<TBufferData>> chunks_;
  bool woken_ = false;
};

}  // namespace razadur
