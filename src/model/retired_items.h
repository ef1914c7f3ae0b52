// Items taken out of their queue by a delete message while other lists may still point at
// them (commodities, contract dates, and the exchanges, accounts and rates whose owners and
// caches hold raw links). They stay alive, unlisted, until the session ends.
#pragma once

#include <memory>
#include <vector>

#include "model/streamable.h"

namespace razadur {

class TRetiredItems {
 public:
  void Keep(std::unique_ptr<TStreamable> item) {
    if (item) items_.push_back(std::move(item));
  }
  std::size_t Count() const { return items_.size(); }
  bool Holds(const TStreamable* item) const {
    for (const auto& held : items_) {
      if (held.get() == item) return true;
    }
    return false;
  }

 private:
  std::vector<std::unique_ptr<TStreamable>> items_;
};

}  // namespace razadur
