// Host messages held while the caller has locked updates, in arrival order; the receive path
// appends to them and nqUnlockUpdates replays them through message processing.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "frame/price_source.h"

namespace razadur {

class TClassAPI;

struct TUpdateObject {
  std::string Text;  // the message bytes, without the frame header
  TPriceSource Source = TPriceSource::psHost;
  std::uint16_t Length = 0;
};

class THeldUpdates {
 public:
  void Append(std::string_view message, TPriceSource source);
  std::size_t Count() const;
  // A copy of the oldest held message; it stays held until RemoveFirst.
  std::optional<TUpdateObject> First() const;
  void RemoveFirst();

 private:
  mutable std::mutex lock_;
  std::deque<TUpdateObject> items_;
};

// The one way the receive path holds a message: appended to the session's HeldUpdates.
void HoldUpdate(TClassAPI& session, std::string_view message, TPriceSource source);

}  // namespace razadur
