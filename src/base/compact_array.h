// A growable array of plain items held through one pointer: its size and capacity live in
// front of the items in the same block, so that an empty array costs eight bytes and no
// allocation (the owner lists of a hundred thousand contracts, nearly all empty).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace razadur {

template <class T>
class TCompactArray {
  // Items are moved as bytes.
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::max_align_t));

 public:
  TCompactArray() = default;
  TCompactArray(const TCompactArray&) = delete;
  TCompactArray& operator=(const TCompactArray&) = delete;
  ~TCompactArray() { ::operator delete(block_); }

  std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
  bool empty() const { return size() == 0; }
  T* begin() { return Items(); }
  T* end() { return Items() + size(); }
  const T* begin() const { return Items(); }
  const T* end() const { return Items() + size(); }
  T& operator[](std::size_t index) { return Items()[index]; }
  const T& operator[](std::size_t index) const { return Items()[index]; }
  T& back() { return Items()[size() - 1]; }

  void push_back(const T& item) {
    const T copy = item;  // `item` may live in the block that a growth frees
    if (size() == Capacity()) Grow();
    Items()[block_->size++] = copy;
  }
  // An array left empty frees its block.
  void pop_back() { Shrink(size() - 1); }
  // Keeps the first `count` items (never more than there are).
  void Shrink(std::size_t count) {
    if (block_ == nullptr || count >= block_->size) return;
    block_->size = static_cast<std::uint32_t>(count);
    if (count == 0) {
      ::operator delete(block_);
      block_ = nullptr;
    }
  }

 private:
  struct alignas(std::max_align_t) Header {
    std::uint32_t size;
    std::uint32_t capacity;
  };

  std::size_t Capacity() const { return block_ == nullptr ? 0 : block_->capacity; }
  T* Items() const { return block_ == nullptr ? nullptr : reinterpret_cast<T*>(block_ + 1); }
  void Grow() {
    const std::size_t capacity = std::max<std::size_t>(2, Capacity() * 2);
    if (capacity > UINT32_MAX) throw std::bad_alloc();
    auto* bigger = static_cast<Header*>(::operator new(sizeof(Header) + capacity * sizeof(T)));
    bigger->size = static_cast<std::uint32_t>(size());
    bigger->capacity = static_cast<std::uint32_t>(capacity);
    if (block_ != nullptr) {
      std::memcpy(static_cast<void*>(bigger + 1), Items(), block_->size * sizeof(T));
      ::operator delete(block_);
    }
    block_ = bigger;
  }

  Header* block_ = nullptr;
};

}  // namespace razadur
