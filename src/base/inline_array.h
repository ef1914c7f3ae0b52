// A growable array of plain items whose first N live inside the object, so that a small
// collection built and dropped at a high rate (the fields of one message) costs no allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

namespace razadur {

template <class T, std::size_t N>
class TInlineArray {
  // Items are moved as bytes, and the ones kept in place are left unset until written.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  TInlineArray() = default;
  TInlineArray(const TInlineArray&) = delete;
  TInlineArray& operator=(const TInlineArray&) = delete;
  TInlineArray(TInlineArray&& other) noexcept { TakeFrom(other); }
  TInlineArray& operator=(TInlineArray&& other) noexcept {
    if (this != &other) TakeFrom(other);
    return *this;
  }
  ~TInlineArray() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t index) { return data_[index]; }
  const T& operator[](std::size_t index) const { return data_[index]; }

  void push_back(const T& item) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = item;
  }
  // Adds `count` items left for the caller to write and returns the first.
  T* Extend(std::size_t count) {
    if (count > capacity_ - size_) Grow(size_ + count);
    T* first = data_ + size_;
    size_ += count;
    return first;
  }
  // Makes room for `count` items in all, so that adding up to them does not move the array.
  void Reserve(std::size_t count) {
    if (count > capacity_) Grow(count);
  }
  // Sets the size, growing the storage when needed; items past the old size are left unset for
  // the caller to write.
  void ResizeForOverwrite(std::size_t size) {
    if (size > capacity_) Grow(size);
    size_ = size;
  }
  // Drops the items from `size` on; the storage stays for reuse.
  void Truncate(std::size_t size) { size_ = std::min(size, size_); }
  void clear() { size_ = 0; }
  // True when `item` points into the array's storage.
  bool Holds(const T* item) const {
    const std::less<const T*> before;
    return !before(item, data_) && before(item, data_ + capacity_);
  }

 private:
  void Grow(std::size_t wanted) {
    const std::size_t capacity = std::max(wanted, capacity_ * 2);
    auto bigger = std::make_unique_for_overwrite<T[]>(capacity);
    if (size_ != 0) std::memcpy(bigger.get(), data_, size_ * sizeof(T));
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ = capacity;
  }
  void TakeFrom(TInlineArray& other) {
    heap_ = std::move(other.heap_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    if (heap_ != nullptr) {
      data_ = heap_.get();
    } else {
      data_ = inline_;
      if (size_ != 0) std::memcpy(inline_, other.inline_, size_ * sizeof(T));
    }
    other.data_ = other.inline_;
    other.size_ = 0;
    other.capacity_ = N;
  }

  T inline_[N];
  T* data_ = inline_;
  std::unique_ptr<T[]> heap_;
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace razadur
