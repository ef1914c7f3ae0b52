// A fixed set of items, for dropping every link to many items in one pass over each list
// that refers to them (a queue being emptied) rather than one pass per item.
#pragma once

#include <algorithm>
#include <vector>

#include "model/streamable.h"

namespace razadur {

class TItemSet {
 public:
  TItemSet() = default;
  explicit TItemSet(std::vector<const TUUIDStreamable*> items) : items_(std::move(items)) {
    std::sort(items_.begin(), items_.end());
  }

  bool Contains(const TUUIDStreamable* item) const {
    return item != nullptr && std::binary_search(items_.begin(), items_.end(), item);
  }
  bool Empty() const { return items_.empty(); }

 private:
  std::vector<const TUUIDStreamable*> items_;
};

}  // namespace razadur
