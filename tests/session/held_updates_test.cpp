/*
 * Checks that messages arriving between nqLockUpdates and nqUnlockUpdates are kept and then
 * processed in arrival order before the unlock returns. The tests play the receive path by calling
 * HoldIfLocked: true means the message was kept, false that the caller has to process it now.
 * Replayed messages go through the session's Process function, which the fixture points at
 * RecordingProcessor, and that writes to the shared record named processed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/callback_fixture.h"
#include "session/held_updates.h"
#include "link/link_services.h"

namespace razadur::testing {
namespace {

// What the installed message processing received, in order.
struct Processed {
  // Guards the lists below, which are written both by the thread that unlocks and by receiving
  // threads.
  std::mutex lock;
  std::vector<std::string> messages;
  std::vector<TPriceSource> sources;
  // The answers HoldIfLocked gave to messages that arrived in the middle of a replay.
  std::vector<bool> arrivalsHeld;
  void Add(std::string message, TPriceSource source) {
    std::lock_guard guard(lock);
    messages.push_back(std::move(message));
    sources.push_back(source);
  }
  std::vector<std::string> Messages() {
    std::lock_guard guard(lock);
    return messages;
  }
};
// Global because RecordingProcessor is a free function with no fixture to reach, so SetUp has to
// empty it for each test.
Processed processed;

// "FAIL" throws; "ARRIVE" makes another thread deliver "late" as the receive path would.
void RecordingProcessor(TLinkSession&, const std::uint8_t* buffer, TPriceSource source, int length,
                        std::string& codeText) {
  // The buffer is read by its length and not up to a terminating zero.
  const std::string message(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  codeText = message;
  // Thrown before the message is recorded, so a failed message is missing from the list.
  if (message == "FAIL") throw std::runtime_error("bad message");
  processed.Add(message, source);
  if (message == "ARRIVE") {
    // Joined before the processor returns, so HoldIfLocked has to finish while the replay is still
    // inside this call. A replay that kept the lock HoldIfLocked needs would hang here.
    std::thread receiver([] {
      const bool held = Session()->HeldUpdates.HoldIfLocked("late", TPriceSource::psHost);
      std::lock_guard guard(processed.lock);
      processed.arrivalsHeld.push_back(held);
    });
    receiver.join();
  }
}

class HeldUpdates : public CallbackAreaTest {
 protected:
  void SetUp() override {
    CallbackAreaTest::SetUp();
    {
      std::lock_guard guard(processed.lock);
      processed.messages.clear();
      processed.sources.clear();
      processed.arrivalsHeld.clear();
    }
    Initialise();
    // Set after Initialise, as the function belongs to the session which that creates.
    Session()->Services.Process = &RecordingProcessor;
  }
  void TearDown() override {
    CallbackAreaTest::TearDown();
  }
  THeldUpdates& held() { return Session()->HeldUpdates; }
};

TEST(HeldUpdatesWithoutSession, ExportsAnswerOne) {
  ReplaceSession(nullptr);
  EXPECT_EQ(nqLockUpdates(), NQ_NOT_INITIALISED);
  EXPECT_EQ(nqUnlockUpdates(), NQ_NOT_INITIALISED);
}

TEST_F(HeldUpdates, ReplayedInArrivalOrderBeforeUnlockReturns) {
  // Without a lock the message is refused and not kept, so "before" must not turn up in the
  // replay.
  EXPECT_FALSE(held().HoldIfLocked("before", TPriceSource::psHost));
  EXPECT_EQ(nqLockUpdates(), NQ_SUCCESS);
  EXPECT_TRUE(held().UpdatesLocked());
  for (const char* message : {"one", "two", "three"}) {
    EXPECT_TRUE(held().HoldIfLocked(message, TPriceSource::psHost));
  }
  EXPECT_EQ(held().Count(), 3u);
  EXPECT_TRUE(processed.Messages().empty());
  EXPECT_EQ(nqUnlockUpdates(), NQ_SUCCESS);
  EXPECT_EQ(processed.Messages(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(processed.sources.front(), TPriceSource::psHost);
  EXPECT_FALSE(held().UpdatesLocked());
  EXPECT_FALSE(held().HoldIfLocked("after", TPriceSource::psHost));
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Locking Updates"), std::string::npos);
  EXPECT_NE(trace.find("Unlocking Updates"), std::string::npos);
  EXPECT_NE(trace.find("Unloading 3 updates"), std::string::npos);
}

TEST_F(HeldUpdates, MessagesArrivingDuringTheReplayQueueBehind) {
  nqLockUpdates();
  held().HoldIfLocked("ARRIVE", TPriceSource::psHost);
  held().HoldIfLocked("two", TPriceSource::psHost);
  nqUnlockUpdates();
  // "late" arrives while "two" is still waiting. It has to join the queue although the unlock has
  // begun, or it would be processed ahead of "two". The lock is lifted only after "late" has been
  // replayed as well.
  EXPECT_EQ(processed.Messages(), (std::vector<std::string>{"ARRIVE", "two", "late"}));
  EXPECT_EQ(processed.arrivalsHeld, std::vector<bool>{true});
  EXPECT_FALSE(held().UpdatesLocked());
}

TEST_F(HeldUpdates, FailingMessageIsDroppedWithATrace) {
  nqLockUpdates();
  for (const char* message : {"one", "FAIL", "three"}) {
    held().HoldIfLocked(message, TPriceSource::psHost);
  }
  // A message that throws is neither tried again nor allowed to stop the ones behind it, and the
  // unlock still reports success.
  EXPECT_EQ(nqUnlockUpdates(), NQ_SUCCESS);
  EXPECT_EQ(processed.Messages(), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(held().Count(), 0u);
  EXPECT_NE(TraceText().find("Exception while processing UnloadUpdates - bad message"),
            std::string::npos);
}

TEST_F(HeldUpdates, LocksDoNotNest) {
  nqLockUpdates();
  nqLockUpdates();
  held().HoldIfLocked("one", TPriceSource::psHost);
  // The lock is a state and not a count: one unlock releases both calls and replays what was held.
  nqUnlockUpdates();
  EXPECT_FALSE(held().UpdatesLocked());
  EXPECT_EQ(processed.Messages(), std::vector<std::string>{"one"});
}

// A receive thread numbers its messages, processing each at once unless it is held; the
// caller locks and unlocks meanwhile. No message may overtake an older one.
TEST_F(HeldUpdates, NoMessageOvertakesAnotherUnderLockAndUnlock) {
  constexpr int kMessages = 3000;
  std::atomic<bool> done{false};
  nqLockUpdates();
  std::thread receiver([this, &done] {
    for (int i = 0; i < kMessages; ++i) {
      const std::string message = std::to_string(i);
      // A refused message is processed here, on the receiving thread. If the refusal came while
      // the other thread was still replaying older messages, this one could be recorded ahead of
      // them.
      if (!held().HoldIfLocked(message, TPriceSource::psHost)) {
        std::string codeText;
        RecordingProcessor(*Session(), reinterpret_cast<const std::uint8_t*>(message.data()),
                           TPriceSource::psHost, static_cast<int>(message.size()), codeText);
      }
    }
    done = true;
  });
  while (!done) {
    nqUnlockUpdates();
    nqLockUpdates();
  }
  receiver.join();
  // Each pass of the loop ends with updates locked, so messages may still be held. This last
  // unlock replays them before the count is checked.
  nqUnlockUpdates();
  const auto messages = processed.Messages();
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) ASSERT_EQ(messages[i], std::to_string(i));
}

}  // namespace
}  // namespace razadur::testing
