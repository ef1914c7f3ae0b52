// Byte buffers with a read and a write position: TBuffer has a fixed capacity and truncates,
// TDynamicBuffer grows by exactly the shortfall and never truncates.
#pragma once

#include <cstddef>
#include <memory>

namespace razadur {

class TBuffer {
 public:
  static constexpr int kInitialCapacity = 1514;

  TBuffer();
  virtual ~TBuffer() = default;
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Copies as much of `count` bytes as fits; returns the number copied.
  virtual int Write(const void* source, int count);
  // The unread bytes, or nullptr and 0 when there are none.
  const std::byte* Peek(int& count) const;
  // Consumes up to `count` unread bytes; both positions return to 0 once all are read.
  int Remove(int count);

  int Capacity() const { return capacity_; }
  int ReadIndex() const { return readIndex_; }
  int WriteIndex() const { return writeIndex_; }

 protected:
  std::unique_ptr<std::byte[]> data_;
  int capacity_;
  int writeIndex_ = 0;
  int readIndex_ = 0;
};

class TDynamicBuffer final : public TBuffer {
 public:
  int Write(const void* source, int count) override;
  int DataLength() const { return writeIndex_ - readIndex_; }
};

}  // namespace razadur
