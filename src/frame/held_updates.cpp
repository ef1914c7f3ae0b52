/*
 * Keeps held messages in a queue behind one lock: Append adds at the back, First copies the front
 * and RemoveFirst drops it, so a reader can process a message before giving it up.
 */
#include "frame/held_updates.h"

#include "frame/session.h"

namespace razadur {

void THeldUpdates::Append(std::string_view message, TPriceSource source) {
  // The item is built before the lock is taken, so copying the text does not hold up readers.
  TUpdateObject item;
  item.Text.assign(message);
  item.Source = source;
  item.Length = static_cast<std::uint16_t>(message.size());
  std::lock_guard lock(lock_);
  items_.push_back(std::move(item));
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

void THeldUpdates::RemoveFirst() {
  std::lock_guard lock(lock_);
  if (!items_.empty()) items_.pop_front();
}

void HoldUpdate(TClassAPI& session, std::string_view message, TPriceSource source) {
  session.HeldUpdates.Append(message, source);
}

}  // namespace razadur
