/*
 * Queues host messages while updates are locked and later feeds them to the session's message
 * processor. HoldIfLocked appends at the back and ReplayHeld takes from the front. Two flags under
 * lock_ choose between holding and direct processing: lockedByCaller_ follows the caller's lock
 * and unlock, replaying_ covers a running replay.
 */
#include "session/held_updates.h"

#include <exception>

#include "base/trace.h"
#include "link/link_session.h"

namespace razadur {
namespace {

void Replay(TLinkSession& session, const TUpdateObject& item) {
  const MessageProcessor process = session.Services.Process.load();
  // Ends this message only: ReplayHeld catches the exception, traces it and goes on with the next.
  if (process == nullptr) throw std::runtime_error("no message processor");
  std::string codeText;
  process(session, reinterpret_cast<const std::uint8_t*>(item.Text.data()), item.Source, item.Length,
          codeText);
}

}  // namespace

void THeldUpdates::Lock() {
  std::lock_guard lock(lock_);
  lockedByCaller_ = true;
}

void THeldUpdates::UnloadUpdates() {
  std::size_t count = 0;
  {
    std::lock_guard lock(lock_);
    lockedByCaller_ = false;
    // A replay already running takes whatever is held.
    if (replaying_) return;
    // Set in the same locked step that clears lockedByCaller_; in a gap between the two, a new
    // message would be processed ahead of the held ones.
    replaying_ = true;
    count = items_.size();
  }
  try {
    TraceLine("Unloading " + std::to_string(count) + " updates");
    ReplayHeld();
  } catch (...) {
    std::lock_guard lock(lock_);
    // Left set, the flag would keep every later message held, and no further unlock would start a
    // replay.
    replaying_ = false;
    throw;
  }
}

void THeldUpdates::ReplayHeld() {
  for (;;) {
    TUpdateObject item;
    {
      std::lock_guard lock(lock_);
      // Locked again meanwhile: the rest stays held for the next unlock.
      if (lockedByCaller_ || items_.empty()) {
        replaying_ = false;
        return;
      }
      item = std::move(items_.front());
      items_.pop_front();
    }
    try {
      // Runs without lock_, so the receive path can go on adding messages during a slow one.
      Replay(session_, item);
    } catch (const std::exception& error) {
      TraceLine(std::string("Exception while processing UnloadUpdates - ") + error.what());
    } catch (...) {
      TraceLine("Exception while processing UnloadUpdates - Unknown exception");
    }
  }
}

bool THeldUpdates::HoldIfLocked(std::string_view message, TPriceSource source) {
  std::lock_guard lock(lock_);
  if (!lockedByCaller_ && !replaying_) return false;
  // Only a held message is copied: the many processed at once (a download) are read where
  // they were received.
  TUpdateObject item;
  item.Text.assign(message);
  item.Source = source;
  item.Length = static_cast<std::uint16_t>(message.size());
  items_.push_back(std::move(item));
  return true;
}

bool THeldUpdates::UpdatesLocked() const {
  std::lock_guard lock(lock_);
  return lockedByCaller_ || replaying_;
}

std::size_t THeldUpdates::Count() const {
  std::lock_guard lock(lock_);
  return items_.size();
}

std::optional<TUpdateObject> THeldUpdates::First() const {
  std::lock_guard lock(lock_);
  if (items_.empty()) return std::nullopt;
  return items_.front();
}

}  // namespace razadur
