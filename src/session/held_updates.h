// Host messages held while the caller has locked updates, in arrival order; the receive path
// holds them and nqUnlockUpdates replays them through message processing.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/price_source.h"

namespace razadur {

class TLinkSession;

struct TUpdateObject {
  std::string Text;  // the message bytes, without the frame header
  TPriceSource Source = TPriceSource::psHost;
  std::uint16_t Length = 0;
};

class THeldUpdates {
 public:
  // The held updates of `session`, which replays them through its message processor.
  explicit THeldUpdates(TLinkSession& session) : session_(session) {}

  // nqLockUpdates: from now on host messages are held.
  void Lock();
  // nqUnlockUpdates: applies the held messages on this thread, in arrival order. Messages
  // that arrive meanwhile are held behind them; holding ends only when the list is empty, so
  // no message overtakes an older one. A message whose processing fails is dropped and traced.
  void UnloadUpdates();
  // The receive path, for every host message but the handshake reply: true when the message
  // was held, false when the caller is to process it now. One step under the list's lock.
  bool HoldIfLocked(std::string_view message, TPriceSource source);
  // True while messages are held: locked by the caller, or a replay still running.
  bool UpdatesLocked() const;
  std::size_t Count() const;
  // A copy of the oldest held message.
  std::optional<TUpdateObject> First() const;

 private:
  TLinkSession& session_;
  void ReplayHeld();

  mutable std::mutex lock_;
  std::deque<TUpdateObject> items_;
  bool lockedByCaller_ = false;
  bool replaying_ = false;
};

}  // namespace razadur
