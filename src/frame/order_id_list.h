// A list of order-ID texts in arrival order: the host's pre-allocated IDs, or the local IDs of
// orders waiting for a host ID. It has no lock of its own: the session's OrderIDLock guards it.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace razadur {

class TOrderIDList {
 public:
  void Add(std::string_view id) { ids_.emplace_back(id); }
  // The first ID, removed from the list; nothing when the list is empty.
  std::optional<std::string> TakeFirst() {
    if (ids_.empty()) return std::nullopt;
    std::string first = std::move(ids_.front());
    ids_.pop_front();
    return first;
  }
  std::size_t Count() const { return ids_.size(); }
  bool Empty() const { return ids_.empty(); }
  const std::string& At(std::size_t index) const { return ids_[index]; }
  void Clear() { ids_.clear(); }

 private:
  std::deque<std::string> ids_;
};

}  // namespace razadur
