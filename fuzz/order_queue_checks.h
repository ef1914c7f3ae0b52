// The checks the order fuzz targets make of the order queue after each message: every order
// kept has a status within the enumeration, an ID of at most ten characters, a reference of at
// most 25 and finite prices, each entry knows its history, and the watch lists hold only live
// entries. A failed check aborts.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/order_queue.h"

namespace razadur {

inline void CheckOrderQueue(TOrderQ& orders) {
  std::size_t entries = 0;
  for (std::int32_t i = 0; i < orders.Count(); ++i) {
    const TOrderList* history = orders.HistoryAt(i);
    if (history->ID().size() > kOrderIDLength) std::abort();
    for (std::int32_t j = 0; j < history->Count(); ++j) {
      const TOrderItem* entry = history->At(j);
      if (static_cast<std::int32_t>(entry->OrderStatus) > kMaxOrderStatus) std::abort();
      if (entry->Reference().size() > kReferenceLength) std::abort();
      if (entry->History() != history) std::abort();
      if (!std::isfinite(entry->Price) || !std::isfinite(entry->Price2) || !std::isfinite(entry->AveragePrice)) {
        std::abort();
      }
      ++entries;
    }
  }
  TOrderWatchLists& watches = orders.WatchLists();
  if (watches.Cancel.Count() + watches.Sent.Count() + watches.Queued.Count() > 3 * entries) std::abort();
  // Every watched entry is alive: a tick reads each one.
  watches.Tick();
}

}  // namespace razadur
