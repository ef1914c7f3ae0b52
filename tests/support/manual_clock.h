// A clock that moves only when a test advances it, installed for its lifetime. Sleepers wake
// when the time they asked for has been reached, or when their wake event is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace razadur::testing {

class ManualClock final : public platform::Clock {
 public:
  // 2023-03-15 12:00 local and UTC; the tick count starts at `startTick`.
  explicit ManualClock(std::uint32_t startTick = 1000);
  ~ManualClock() override;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  platform::DateTime NowLocal() override;
  platform::DateTime NowUtc() override;
  std::uint32_t TickMs() override;
  bool SleepFor(std::chrono::milliseconds duration, platform::Event* wake) override;
  int UtcOffsetSecondsAt(platform::DateTime utc) override;

  void Advance(std::chrono::milliseconds step);
  // Threads asleep in SleepFor right now.
  int Sleepers() const;
  // Every duration asked of SleepFor, in order, in milliseconds.
  std::vector<std::int64_t> SleepRequests() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable advanced_;
  std::int64_t elapsedMs_ = 0;
  const std::uint32_t startTick_;
  int sleepers_ = 0;
  std::vector<std::int64_t> requests_;
};

}  // namespace razadur::testing
