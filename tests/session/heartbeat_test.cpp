/*
 * Runs the session's heartbeat against a manual clock and a made-up memory status, and checks what
 * a tick does: warn about memory, count down waiting orders and parked changes, act on a close
 * request, and log a step that fails. The tests mostly call HeartbeatTimer themselves and then
 * drain the callback queue to see what the tick raised. The last test lets the session's own timer
 * make the ticks.
 */
#include "session/heartbeat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "base/client_path.h"
#include "model/order_queue.h"
#include "session/session.h"
#include "platform/memory_status.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

namespace razadur {
namespace {

using namespace std::chrono_literals;
using testing::ManualClock;

constexpr std::uint64_t kMiB = 1024 * 1024;

class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClientPath(folder.clientPath());
    ClearCallbacks();
    // Installed before the session exists, so that no tick reads the real machine's memory. The
    // reader may run on the timer thread, which is why the status is guarded by a lock and the
    // failure count is atomic.
    platform::SetMemoryStatusReader([this] {
      if (failReads > 0) {
        --failReads;
        throw std::runtime_error("memory status unreadable");
      }
      std::lock_guard lock(statusLock);
      return status;
    });
    session = std::make_unique<TClassAPI>();
  }
  void TearDown() override {
    // The session goes first, which stops its timer. Only then can the reader be removed, as it
    // uses this fixture's members.
    session.reset();
    platform::SetMemoryStatusReader({});
    ClearCallbacks();
    SetClientPath("");
  }

  void SetStatus(platform::MemoryStatus next) {
    std::lock_guard lock(statusLock);
    status = next;
  }
  // Takes every queued record; the number of memory warnings among them.
  int MemoryWarnings() {
    // Taking the records empties the queue, other kinds included, so the next call counts only
    // what was raised since.
    int count = 0;
    while (auto record = TakeCallback()) count += record->kind == nqMemoryWarning ? 1 : 0;
    return count;
  }

  testing::TempFolder folder;
  ManualClock clock;
  std::mutex statusLock;
  platform::MemoryStatus status{1000 * kMiB, 10 * kMiB, 0, 0};  // 99% in use, no swap
  std::atomic<int> failReads{0};
  std::unique_ptr<TClassAPI> session;  // after the clock: its timer is joined first
};

TEST_F(HeartbeatTest, MemoryWarningIsRaisedAtMostOnceInSixtySeconds) {
  // With level 0 the memory condition is met at every tick, so only the elapsed time decides
  // whether a warning is raised.
  session->MemoryWarningLevel = 0;
  session->HeartbeatTimer();
  EXPECT_EQ(MemoryWarnings(), 0) << "the last warning counts from the session's start";
  clock.Advance(59'999ms);
  session->HeartbeatTimer();
  EXPECT_EQ(MemoryWarnings(), 0);
  // Exactly 60,000 ms since the start is enough; 59,999 ms was not.
  clock.Advance(1ms);
  session->HeartbeatTimer();
  EXPECT_EQ(MemoryWarnings(), 1);
  clock.Advance(1s);
  session->HeartbeatTimer();
  EXPECT_EQ(MemoryWarnings(), 0);
  clock.Advance(59s);
  session->HeartbeatTimer();
  EXPECT_EQ(MemoryWarnings(), 1);
}

TEST_F(HeartbeatTest, MemoryFigureKeepsItsFractionAndNeedsNoSwap) {
  struct Case {
    platform::MemoryStatus status;
    int level;
    int warnings;
  };
  // Reaching the level is enough to warn. In the swap cases 400 of 1000 MiB are free, which is 60%
  // in use: level 60 warns and level 61 does not. Without any figures there is no warning even at
  // level 0.
  const Case cases[] = {
      {{1000 * kMiB, 55 * kMiB, 0, 0}, 95, 0},  // 94.5% in use
      {{1000 * kMiB, 55 * kMiB, 0, 0}, 94, 1},
      {{600 * kMiB, 0, 400 * kMiB, 400 * kMiB}, 61, 0},  // swap counts as free space
      {{600 * kMiB, 0, 400 * kMiB, 400 * kMiB}, 60, 1},
      {{0, 0, 0, 0}, 0, 0},                    // no figure at all
      {{100 * kMiB, 200 * kMiB, 0, 0}, 0, 1},  // more free than total: 0%
  };
  for (const auto& c : cases) {
    SetStatus(c.status);
    session->MemoryWarningLevel = c.level;
    // Moves past the sixty-second limit, so that a warning in one case cannot suppress the one in
    // the next.
    clock.Advance(60s);
    session->HeartbeatTimer();
    EXPECT_EQ(MemoryWarnings(), c.warnings)
        << "total " << c.status.totalPhysical << " level " << c.level;
  }
}

TEST_F(HeartbeatTest, WatchListsCountDownOnlyWhileLoggedOnOutsideADownload) {
  session->OrderQ = std::make_unique<TOrderQ>(session->OrderModel.get());
  // One counted tick is enough to report the order. The two ticks before the logon and during the
  // download must therefore leave the count untouched, or the failure would come too early.
  session->QueuedFailureDelay = 1;
  auto entry = std::make_unique<TOrderItem>();
  entry->ID = "N1";
  entry->OrderStatus = TOrderStatus::osQueued;
  session->OrderQ->Add(std::move(entry));
  ClearCallbacks();
  auto queuedFailures = [] {
    int count = 0;
    while (auto record = TakeCallback()) count += record->kind == nqOrderQueuedFailure ? 1 : 0;
    return count;
  };
  session->HeartbeatTimer();
  EXPECT_EQ(queuedFailures(), 0);
  session->LoggedOn = true;
  session->Downloading = true;
  session->HeartbeatTimer();
  EXPECT_EQ(queuedFailures(), 0);
  session->Downloading = false;
  session->HeartbeatTimer();
  EXPECT_EQ(queuedFailures(), 1);
  EXPECT_EQ(session->OrderQ->WatchLists().Queued.Count(), 0u);
}

TEST_F(HeartbeatTest, ParkedChangeFailsWithTheAmendFailureOnTheFifthTick) {
  session->AmendingOrders.AddEntry(MakeAmendingEntry("812", TAmendAction::Amend, nullptr, "TRADER"));
  session->LoggedOn = true;
  auto failures = [] {
    std::vector<std::string> ids;
    while (auto record = TakeCallback()) {
      if (record->kind == nqAmendFailureCallback) {
        ids.emplace_back(reinterpret_cast<const char*>(record->payload.data()));
      }
    }
    return ids;
  };
  // Four ticks leave the entry parked and raise nothing; the fifth reports it and removes it.
  for (int tick = 0; tick < 4; ++tick) session->HeartbeatTimer();
  EXPECT_TRUE(failures().empty());
  EXPECT_EQ(session->AmendingOrders.Count(), 1u);
  session->HeartbeatTimer();
  EXPECT_EQ(failures(), std::vector<std::string>{"812"});
  EXPECT_EQ(session->AmendingOrders.Count(), 0u);
}

TEST_F(HeartbeatTest, CloseRequestEndsOneTickAndIsClearedOnceActedOn) {
  session->MemoryWarningLevel = 0;
  // Makes a memory warning due, so that its absence shows the tick ended at the close request. It
  // is still due in the next tick.
  clock.Advance(60s);
  session->RequestCloseConnections();
  session->HeartbeatTimer();
  EXPECT_FALSE(session->CloseRequested);
  EXPECT_EQ(MemoryWarnings(), 0) << "nothing else happens in the tick that closes";
  session->HeartbeatTimer();
  EXPECT_EQ(MemoryWarnings(), 1) << "later ticks run normally";
}

TEST_F(HeartbeatTest, FailedStepEndsTheTickInTheErrorLogAndTheNextTickRuns) {
  session->MemoryWarningLevel = 0;
  clock.Advance(60s);
  // Only the next read throws. The failed tick does not use up the sixty-second allowance: the
  // following tick warns without the clock moving.
  failReads = 1;
  session->HeartbeatTimer();
  EXPECT_EQ(MemoryWarnings(), 0);
  const std::string log = testing::ReadWholeFile(folder.file("NORQDLLerror.log"));
  EXPECT_NE(log.find("memory status unreadable"), std::string::npos) << log;
  session->HeartbeatTimer();
  EXPECT_EQ(MemoryWarnings(), 1);
}

TEST_F(HeartbeatTest, SessionTimerDrivesTheHeartbeatAndStopsWithTheSession) {
  session->SessionTimer.SetEnabled(true);
  // The timer thread must already be sleeping on the manual clock, so that the advance below
  // covers its wait.
  ASSERT_TRUE(testing::WaitFor([&] { return clock.Sleepers() == 1; }));
  session->MemoryWarningLevel = 0;  // written while the timer thread reads it
  // Sixty missed ticks run back to back; only the first may warn.
  clock.Advance(60s);
  // Waiting for the thread to sleep again shows that it has worked through the missed ticks.
  // Checking the queue alone could miss a second warning raised a moment later.
  ASSERT_TRUE(testing::WaitFor([&] { return QueuedCallbackCount() == 1 && clock.Sleepers() == 1; }));
  EXPECT_EQ(MemoryWarnings(), 1);
  session.reset();
  EXPECT_EQ(clock.Sleepers(), 0);
}

}  // namespace
}  // namespace razadur
