// A fixed set of items, for dropping every link to many items in one pass over each list
// that refers to them (a queue being emptied) rather than one pass per item.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "model/streamable.h"

namespace razadur {

class TItemSet {
 public:
  TItemSet() = default;
  explicit TItemSet(std::vector<const TUUIDStreamable*> items) {
    if (items.size() <= kScanned) {
      slots_ = std::move(items);
      count_ = slots_.size();
      return;
    }
    // At most half the slots taken, so that a look-up mostly reads one slot.
    const std::size_t size = std::bit_ceil(items.size() * 2);
    shift_ = 64 - std::countr_zero(size);
    slots_.assign(size, nullptr);
    for (const TUUIDStreamable* item : items) {
      if (item == nullptr) continue;
      std::size_t at = Home(item);
      while (slots_[at] != nullptr && slots_[at] != item) at = (at + 1) & (size - 1);
      if (slots_[at] == nullptr) ++count_;
      slots_[at] = item;
    }
  }

  bool Contains(const TUUIDStreamable* item) const {
    if (item == nullptr || count_ == 0) return false;
    if (shift_ == 0) {
      for (const TUUIDStreamable* held : slots_) {
        if (held == item) return true;
      }
      return false;
    }
    for (std::size_t at = Home(item); slots_[at] != nullptr; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == item) return true;
    }
    return false;
  }
  bool Empty() const { return count_ == 0; }

 private:
  // Sets of up to this many items are scanned rather than hashed.
  static constexpr std::size_t kScanned = 8;
  std::size_t Home(const TUUIDStreamable* item) const {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(item) * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  std::vector<const TUUIDStreamable*> slots_;
  std::size_t count_ = 0;
  int shift_ = 0;  // 0 while the items are scanned
};

}  // namespace razadur
