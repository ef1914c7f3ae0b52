/*
 * Stores bytes between a read and a write position. Consumed space is not reused until everything
 * has been read, so the free room is just what lies behind the write position.
 */
#include "link/buffer.h"

#include <algorithm>
#include <cstring>

namespace razadur {

TBuffer::TBuffer()
    : data_(std::make_unique<std::byte[]>(kInitialCapacity)), capacity_(kInitialCapacity) {}

int TBuffer::Write(const void* source, int count) {
  const int free = capacity_ - writeIndex_;
  if (free < 1 || count < 1 || source == nullptr) return 0;
  const int copied = std::min(count, free);
  std::memcpy(data_.get() + writeIndex_, source, static_cast<std::size_t>(copied));
  writeIndex_ += copied;
  return copied;
}

const std::byte* TBuffer::Peek(int& count) const {
  count = writeIndex_ - readIndex_;
  if (count > 0) return data_.get() + readIndex_;
  count = 0;
  return nullptr;
}

int TBuffer::Remove(int count) {
  const int available = writeIndex_ - readIndex_;
  if (available < 1 || count < 1) return 0;
  const int consumed = std::min(count, available);
  readIndex_ += consumed;
  if (readIndex_ == writeIndex_) {
    readIndex_ = 0;
    writeIndex_ = 0;
  }
  return consumed;
}

int TDynamicBuffer::Write(const void* source, int count) {
  const int free = capacity_ - writeIndex_;
  // With capacity 1514 and 1500 bytes written, 14 are free; 100 more need 86 extra, so the new
  // block holds 1600.
  if (count > free) {
    const int grown = capacity_ + (count - free);
    auto block = std::make_unique<std::byte[]>(static_cast<std::size_t>(grown));
    // The whole old block is copied, read bytes included, so both positions stay valid; a pointer
    // from an earlier Peek does not.
    std::memcpy(block.get(), data_.get(), static_cast<std::size_t>(capacity_));
    data_ = std::move(block);
    capacity_ = grown;
  }
  return TBuffer::Write(source, count);
}

}  // namespace razadur
