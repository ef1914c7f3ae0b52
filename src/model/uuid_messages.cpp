/*
 * Passes status messages between threads through a locked first-in, first-out queue, and cuts
 * their UUID lists into tokens. The queue's methods each take lock_; a TNORQToken has no lock and
 * belongs to one thread at a time.
 */
#include "model/uuid_messages.h"

#include <utility>

namespace razadur {

void TUUIDMessageQ::Add(TUUIDMessage message) {
  std::lock_guard lock(lock_);
  messages_.push_back(std::move(message));
}

std::optional<TUUIDMessage> TUUIDMessageQ::TakeFirst() {
  std::lock_guard lock(lock_);
  if (messages_.empty()) return std::nullopt;
  TUUIDMessage first = std::move(messages_.front());
  messages_.pop_front();
  return first;
}

bool TUUIDMessageQ::Empty() const {
  std::lock_guard lock(lock_);
  return messages_.empty();
}

std::size_t TUUIDMessageQ::Count() const {
  std::lock_guard lock(lock_);
  return messages_.size();
}

bool TNORQToken::HasSeparator() const {
  // An empty separator would be found at position 0 of every text, and a loop on HasSeparator
  // would never end.
  return !separator_.empty() && rest_.find(separator_) != std::string::npos;
}

std::string TNORQToken::NextToken() {
  const std::size_t at = separator_.empty() ? std::string::npos : rest_.find(separator_);
  if (at == std::string::npos) return rest_;
  std::string token = rest_.substr(0, at);
  rest_.erase(0, at + separator_.size());
  return token;
}

}  // namespace razadur
