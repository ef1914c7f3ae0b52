#include "session/session_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "support/manual_clock.h"
#include "support/test_support.h"

namespace razadur {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;
using testing::WaitFor;

// The tick count starts 1.5 s before its 32-bit wrap, so the schedule crosses it.
constexpr std::uint32_t kStartTick = 0xFFFFFFFFu - 1499u;

class SessionTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timer.SetOnTimer([this] {
      const std::uint32_t at = clock.TickMs() - kStartTick;
      std::lock_guard lock(mutex);
      tickTimes.push_back(at);
      if (tickTimes.size() == 2) clock.Advance(2500ms);  // one heartbeat overruns its period
    });
  }

  std::size_t Ticks() {
    std::lock_guard lock(mutex);
    return tickTimes.size();
  }
  std::vector<std::uint32_t> TickTimes() {
    std::lock_guard lock(mutex);
    return tickTimes;
  }
  // The thread has ticked `count` times and sleeps towards the next tick.
  bool TickedAndAsleep(std::size_t count) {
    return WaitFor([&] { return Ticks() == count && clock.Sleepers() == 1; });
  }

  ManualClock clock{kStartTick};
  std::mutex mutex;
  std::vector<std::uint32_t> tickTimes;
  TNORQTimer timer;  // after the clock: joined before the clock goes
};

TEST_F(SessionTimerTest, TicksAtAFixedRateAndRunsMissedTicksBackToBack) {
  timer.SetEnabled(true);
  ASSERT_TRUE(TickedAndAsleep(0));
  clock.Advance(1000ms);
  ASSERT_TRUE(TickedAndAsleep(1));
  clock.Advance(1000ms);
  // The second tick takes 2.5 s: the two ticks that fell due follow at once, and the schedule
  // keeps its first phase (next tick at 5000, 500 ms away).
  ASSERT_TRUE(TickedAndAsleep(4));
  EXPECT_EQ(TickTimes(), (std::vector<std::uint32_t>{1000, 2000, 4500, 4500}));
  EXPECT_EQ(clock.SleepRequests().back(), 500);
  clock.Advance(500ms);
  ASSERT_TRUE(TickedAndAsleep(5));
  EXPECT_EQ(TickTimes().back(), 5000u);
}

TEST_F(SessionTimerTest, DisablingJoinsTheThreadAndNoTickFollows) {
  timer.SetEnabled(true);
  ASSERT_TRUE(TickedAndAsleep(0));
  timer.SetEnabled(false);
  EXPECT_EQ(clock.Sleepers(), 0);  // woken and joined before SetEnabled returned
  clock.Advance(5000ms);
  EXPECT_EQ(Ticks(), 0u);
  EXPECT_FALSE(timer.Enabled());
}

TEST_F(SessionTimerTest, IntervalZeroStopsTheTicksAndANewIntervalRestartsThem) {
  timer.SetEnabled(true);
  ASSERT_TRUE(TickedAndAsleep(0));
  timer.SetInterval(0);
  EXPECT_EQ(clock.Sleepers(), 0);
  EXPECT_TRUE(timer.Enabled());
  timer.SetInterval(300);
  ASSERT_TRUE(TickedAndAsleep(0));
  EXPECT_EQ(clock.SleepRequests().back(), 300);
  clock.Advance(300ms);
  ASSERT_TRUE(TickedAndAsleep(1));
  EXPECT_EQ(timer.Interval(), 300u);
}

TEST_F(SessionTimerTest, DestroyingARunningTimerWakesAndJoinsIt) {
  auto running = std::make_unique<TNORQTimer>();
  std::atomic<int> ticks{0};
  running->SetOnTimer([&] { ++ticks; });
  running->SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() == 1; }));
  running.reset();
  EXPECT_EQ(clock.Sleepers(), 0);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace razadur
