// The host's object-status news (the UUID status message and the object-status command of a
// user message) as queued for the UUID message thread, and the splitting of their UUID lists.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace razadur {

// One status change: the action's first character says what ('A' activate, 'I' deactivate,
// 'E' expire); the UUID text is one UUID or a comma-separated list.
struct TUUIDMessage {
  std::string Action;
  std::string UUIDs;
};

// The session's queue of messages for the UUID message thread, filled by the receive threads
// (or the caller's thread replaying held updates) and drained by the thread.
class TUUIDMessageQ {
 public:
  void Add(TUUIDMessage message);
  // The oldest message, taken out of the queue; none when it is empty.
  std::optional<TUUIDMessage> TakeFirst();
  bool Empty() const;
  std::size_t Count() const;

 private:
  mutable std::mutex lock_;
  std::deque<TUUIDMessage> messages_;
};

// Splits a text at a separator, one token at a time.
class TNORQToken {
 public:
  TNORQToken(std::string_view text, std::string_view separator) : rest_(text), separator_(separator) {}
  // The text before the next separator, the rest moving past it; without a separator the
  // whole rest, which is then left as it is (so a caller loops while the separator occurs).
  std::string NextToken();
  const std::string& Rest() const { return rest_; }
  bool HasSeparator() const;

 private:
  std::string rest_;
  std::string separator_;
};

}  // namespace razadur
