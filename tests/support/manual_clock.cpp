/*
 * Derives both the date and the tick from one count of elapsed milliseconds, and serves as the
 * platform clock from construction to destruction. Advance raises the count, while SleepFor notes
 * its request and polls until the count reaches its deadline or the wake event is set. One mutex
 * guards the count, the sleeper tally and the requests.
 */
#include "support/manual_clock.h"

#include "platform/event.h"

namespace razadur::testing {
namespace {

constexpr platform::DateTime kStartDay = 45000.5;
constexpr double kMillisecondsPerDay = 86'400'000.0;
constexpr std::chrono::milliseconds kPoll{1};

}  // namespace

ManualClock::ManualClock(std::uint32_t startTick) : startTick_(startTick) {
  platform::SetClock(this);
}

ManualClock::~ManualClock() { platform::SetClock(nullptr); }

platform::DateTime ManualClock::NowLocal() { return NowUtc(); }

platform::DateTime ManualClock::NowUtc() {
  std::lock_guard lock(mutex_);
  // Twelve hours advanced are 43,200,000 ms, half a day, so 45000.5 becomes 45001.0.
  return kStartDay + static_cast<double>(elapsedMs_) / kMillisecondsPerDay;
}

std::uint32_t ManualClock::TickMs() {
  std::lock_guard lock(mutex_);
  // Unsigned, so the tick wraps: a start of 4294967290 advanced by 10 ms reads 4.
  return startTick_ + static_cast<std::uint32_t>(elapsedMs_);
}

bool ManualClock::SleepFor(std::chrono::milliseconds duration, platform::Event* wake) {
  std::unique_lock lock(mutex_);
  const std::int64_t deadline = elapsedMs_ + duration.count();
  requests_.push_back(duration.count());
  ++sleepers_;
  bool woken = false;
  while (elapsedMs_ < deadline && !woken) {
    if (wake != nullptr) {
      // Released during the wait, or Advance could not take the mutex and the deadline would never
      // be reached.
      lock.unlock();
      woken = wake->Wait(kPoll);
      lock.lock();
    } else {
      advanced_.wait_for(lock, kPoll);
    }
  }
  --sleepers_;
  return woken;
}

int ManualClock::UtcOffsetSecondsAt(platform::DateTime) { return 0; }

void ManualClock::Advance(std::chrono::milliseconds step) {
  {
    std::lock_guard lock(mutex_);
    elapsedMs_ += step.count();
  }
  advanced_.notify_all();
}

int ManualClock::Sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_;
}

std::vector<std::int64_t> ManualClock::SleepRequests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace razadur::testing
