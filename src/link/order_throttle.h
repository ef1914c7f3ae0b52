// The order-rate throttle: every order message passes it before it goes to the host. Its
// state is shared by all sending threads; the check and update run under its lock, the wait
// itself outside it.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/clock.h"

namespace razadur {

namespace platform {
class Event;
}

struct ThrottleSettings {
  // False for the application ID "NORQGUI" or with the throttle right cleared.
  bool enabled = true;
  std::int32_t maxOrders = 2;
  // Seconds.
  std::int32_t window = 1;
  // Tenths of a second.
  std::int32_t minGap = 5;
};

// Threads that must never stall (the price receive thread firing synthetic orders, the
// heartbeat) pass without waiting; their order still counts and opens a new window when it
// would have waited.
enum class ThrottleWait { Allowed,
                          Never };

class TOrderThrottle {
 public:
  // Waits as the throttle asks (woken early by `wake`), then records the send. Gives the
  // milliseconds it asked to wait, 0 when none.
  std::int64_t Pass(const ThrottleSettings& settings, ThrottleWait mode, platform::Event* wake = nullptr);
  // A new session starts from zero.
  void Reset();

 private:
  // The wait in milliseconds as of `now`; updates the window. The caller holds lock_.
  std::int64_t WaitMs(const ThrottleSettings& settings, platform::DateTime now);

  std::mutex lock_;
  platform::DateTime lastOrderSent_ = 0;
  platform::DateTime windowStart_ = 0;
  std::int32_t windowCount_ = 0;
};

}  // namespace razadur
