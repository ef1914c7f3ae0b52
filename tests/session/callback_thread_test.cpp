/*
 * Queues callback records from the test's own threads and checks what the registered procedures
 * receive on the separate thread that delivers them. Recorder and Notifier procedures write each
 * call into the shared Deliveries list, which the tests read only after waiting for delivery to
 * catch up. Queueing returns before delivery, so a test often queues a last record as a fence:
 * once that has arrived, everything queued ahead of it has been dealt with. One test calls
 * DeliverCallback directly, and another checks only the text that the trace gives for a record.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/callback_fixture.h"
#include "base/callback_builders.h"
#include "session/callback_delivery.h"

namespace razadur::testing {
namespace {

using CallbackThread = CallbackAreaTest;

// Both conditions are needed: the count shows that the expected calls were recorded, the empty
// queue that nothing is still waiting. A record without a procedure, or whose procedure throws,
// adds nothing to the count, so callers pass the number of recorded calls and not of queued
// records. The count is a lower bound; a test that needs the exact number checks it afterwards.
bool AllDelivered(std::size_t count) {
  return WaitFor([count] {
    return Deliveries::Instance().Count() >= count && QueuedCallbackCount() == 0;
  });
}

TEST_F(CallbackThread, DeliversInQueueOrderOnItsOwnThread) {
  Initialise();
  ASSERT_TRUE(CallbackThreadRunning());
  nqRegisterOrderCallback(nqOrder, Recorder<nqOrder>());
  nqRegisterExchangeRateCallback(nqExchangeRate, Recorder<nqExchangeRate>());
  nqRegisterCallback(nqDataDLComplete, Notifier<nqDataDLComplete>());
  for (int i = 0; i < 50; ++i) {
    QueueExchangeRateCallback("C" + std::to_string(i));
    QueueOrderCallback(nqOrder, std::to_string(i), std::to_string(i), 3, i);
  }
  // Queued last, so it must also arrive last. With 50 rates and 50 orders ahead of it, 101
  // deliveries are expected.
  AddCallback(nqDataDLComplete);
  ASSERT_TRUE(AllDelivered(101));
  const auto delivered = Deliveries::Instance().Entries();
  int nextOrder = 0;
  int nextRate = 0;
  for (const auto& entry : delivered) {
    // Each entry keeps the id of the thread its procedure ran on: never the test's thread, and the
    // same one for the whole run.
    EXPECT_NE(entry.thread, std::this_thread::get_id());
    EXPECT_EQ(entry.thread, delivered.front().thread);
    // The two kinds alternate in the queue, so each has its own counter, which advances only on an
    // entry of that kind. A lost, repeated or swapped record makes the text differ from the
    // counter.
    if (entry.kind == nqOrder) {
      EXPECT_EQ(entry.text(0), std::to_string(nextOrder++));
    }
    if (entry.kind == nqExchangeRate) {
      EXPECT_EQ(entry.text(0), "C" + std::to_string(nextRate++));
    }
  }
  EXPECT_EQ(nextOrder, 50);
  EXPECT_EQ(nextRate, 50);
  EXPECT_EQ(delivered.back().kind, nqDataDLComplete);
}

// Atomic because the delivery thread increments it while the test thread reads it.
std::atomic<int> throwingCalls{0};
void NQ_CALL ThrowingProcedure(const void*) {
  // Counted before the throw, so that a call which never returns normally is still seen.
  throwingCalls += 1;
  throw std::runtime_error("caller's procedure failed");
}

TEST_F(CallbackThread, ThrowingProcedureDoesNotStopDelivery) {
  throwingCalls = 0;
  Initialise();
  EnableDebugSwitches(kTraceAppCalls);
  nqRegisterExchangeRateCallback(nqExchangeRate,
                                 reinterpret_cast<nqCallbackProcedure>(&ThrowingProcedure));
  nqRegisterMsgCallback(nqMessage, Recorder<nqMessage>());
  for (int i = 0; i < 3; ++i) QueueExchangeRateCallback("USD");
  // Queued behind the three failing records. Its arrival shows that the thread outlived the
  // exceptions and that all three calls are over, so throwingCalls can be read without another
  // wait.
  QueueMessageCallback("after");
  ASSERT_TRUE(AllDelivered(1));
  EXPECT_EQ(throwingCalls, 3);
  EXPECT_EQ(Deliveries::Instance().Entries().front().text(0), "after");
  EXPECT_EQ(Occurrences(TraceText(), "Error executing nqExchangeRate"), 3u);
  EXPECT_TRUE(CallbackThreadRunning());
}

TEST_F(CallbackThread, UnregisteredKindsAreDroppedAndSomeAreTraced) {
  Initialise();
  nqRegisterMsgCallback(nqMessage, Recorder<nqMessage>());
  QueueOrderCallback(nqOrder, "1", "1", 3, 1);  // no procedure: dropped silently
  AddCallback(nqLogonStatus);
  AddCallback(nqMemoryWarning);
  AddCallback(nqVTSUpdate);
  AddCallback(34);
  // A fence: the records above are handled before call tracing is switched on. The first
  // nqLogonStatus therefore leaves no line, and the second one accounts for the single line
  // expected below.
  QueueMessageCallback("1");
  ASSERT_TRUE(AllDelivered(1));
  EnableDebugSwitches(kTraceAppCalls);
  AddCallback(nqLogonStatus);
  QueueMessageCallback("2");
  ASSERT_TRUE(AllDelivered(2));
  const std::string trace = TraceText();
  // The memory warning is traced always, the logon status only with call tracing on.
  EXPECT_EQ(Occurrences(trace, "Cant issued callback: nqMemoryWarning is not defined"), 1u);
  EXPECT_EQ(Occurrences(trace, "Cant issued callback: nqLogonStatus is not defined"), 1u);
  EXPECT_EQ(Occurrences(trace, "Cant issued callback: nqOrder"), 0u);
  EXPECT_EQ(Occurrences(trace, "Issuing callback nqMessage 2"), 1u);
  EXPECT_EQ(Deliveries::Instance().Count(), 2u);
}

TEST_F(CallbackThread, RecordsAreDroppedWithoutASessionOrWhileItEnds) {
  SetCallbackProcedure(nqMessage, Recorder<nqMessage>());
  TCallbackRec record;
  record.kind = nqMessage;
  DeliverCallback(record);
  // The kind is reset even when the record is dropped, which is why it has to be set again before
  // each further delivery.
  EXPECT_EQ(record.kind, kNoCallback);
  ReplaceSession(std::make_unique<TClassAPI>());
  // An ending session drops records just as a missing one does. Only the third delivery, after the
  // flag is lowered, reaches the procedure, hence the count of 1.
  Session()->Ending = true;
  record.kind = nqMessage;
  DeliverCallback(record);
  EXPECT_EQ(record.kind, kNoCallback);
  Session()->Ending = false;
  record.kind = nqMessage;
  DeliverCallback(record);
  EXPECT_EQ(Deliveries::Instance().Count(), 1u);
}

TEST_F(CallbackThread, RecordsLeftAtSessionEndAreCleared) {
  ReplaceSession(std::make_unique<TClassAPI>());
  QueueOrderCallback(nqOrder, "1", "1", 3, 1);
  QueueExchangeRateCallback("USD");
  ReplaceSession(nullptr);
  EXPECT_EQ(QueuedCallbackCount(), 0u);
  EXPECT_EQ(CallbackDepth(), 0u);
}

// The value -100 means that the callback has not run yet; the test waits for it to change.
std::atomic<int> initialiseResult{-100};
void NQ_CALL InitialiseFromCallback() {
  // Runs on the delivery thread and replaces the session whose callback is being delivered. If
  // this call waited for its own thread to finish, the result would stay at -100 and the wait in
  // the test would time out.
  initialiseResult = nqInitialise('T', NQ_INTERFACE_VERSION, "AGAIN", "2", "", 1);
}

TEST_F(CallbackThread, InitialiseCalledFromACallbackReturns) {
  initialiseResult = -100;
  Initialise();
  nqRegisterCallback(nqLogonStatus, &InitialiseFromCallback);
  AddCallback(nqLogonStatus);
  ASSERT_TRUE(WaitFor([] { return initialiseResult != -100; }));
  EXPECT_EQ(initialiseResult, NQ_SUCCESS);
  ASSERT_NE(Session(), nullptr);
  EXPECT_EQ(Session()->AppID, "AGAIN");
  // The new session starts with no procedure, and the thread still delivers.
  EXPECT_FALSE(IsCallbackRegistered(nqLogonStatus));
  EXPECT_TRUE(CallbackThreadRunning());
  nqRegisterExchangeRateCallback(nqExchangeRate, Recorder<nqExchangeRate>());
  QueueExchangeRateCallback("JPY");
  ASSERT_TRUE(AllDelivered(1));
  EXPECT_EQ(Deliveries::Instance().Entries().front().text(0), "JPY");
}

TEST(IssuingCallbackDetail, ByKind) {
  auto record = [](int32_t kind, std::initializer_list<std::pair<std::size_t, std::string>> texts) {
    TCallbackRec r;
    r.kind = kind;
    r.payload.fill(std::byte{'#'});  // nothing beyond a field's width may be read
    for (const auto& [offset, text] : texts) {
      // Copies the terminating zero too, so a text ends before the '#' filling that follows it.
      std::memcpy(r.payload.data() + offset, text.c_str(), text.size() + 1);
    }
    return r;
  };
  auto withInt = [](TCallbackRec r, std::size_t offset, std::int32_t value) {
    std::memcpy(r.payload.data() + offset, &value, sizeof value);
    return r;
  };
  TCallbackRec linkState;
  linkState.kind = nqHostLinkStateChange;
  linkState.payload[0] = std::byte{4};
  const std::string field51(51, 'x');
  // A result that fills its whole field: the '#' behind it must not be read.
  auto fullResult = record(nqStrategyCreateFailure,
                           {{0, "U"}, {11, "E"}, {22, "C"}, {33, "D"}, {84, field51}});
  // The 51 characters from offset 84 end at offset 134, and the helper put the terminating zero at
  // 135. Overwriting it leaves only the field's width to stop the read.
  fullResult.payload[135] = std::byte{'#'};
  // Each detail begins with its own space. In the nqConnectivityStatus case the first text, "one",
  // is left out, which leaves two spaces before the "2".
  const std::pair<TCallbackRec, std::string> cases[] = {
      {linkState, " 4"},
      {record(nqOrder, {{0, "123"}}), " 123"},
      {record(nqFill, {{0, "1"}, {11, "F9"}}), " 1, F9"},
      {record(nqPriceUpdate, {{0, "E"}, {11, "C"}, {22, "D"}}), " E \\ C \\ D"},
      {withInt(record(nqStatusChange, {{0, "E"}, {11, "C"}, {22, "D"}}), 73, 0xab), " E \\ C \\ D: 000000ab"},
      {record(nqCommodityUpdated, {{0, "E"}, {11, "C"}}), " E \\ C"},
      {record(nqTraderAdded, {{0, "TRADER"}}), " TRADER"},
      {withInt(record(nqSettlementCallback, {{0, "E"}, {11, "C"}, {22, "D"}, {77, "1.5"}}), 73, 7),
       " E \\ C \\ D : 1.5type 7"},
      {fullResult, " E \\ C \\ D : " + field51},
      {record(nqConnectivityStatus, {{0, "one"}, {37, "2"}, {41, "3"}, {45, "4"}, {49, "5"}, {70, "6"}, {326, "7"}, {347, "8"}, {368, "9"}, {383, "10"}}),
       "  2 3 4 5 6 7 8 9 10"},
      {record(nqLogonStatus, {}), ""},
  };
  for (const auto& [r, detail] : cases) EXPECT_EQ(IssuingCallbackDetail(r), detail) << r.kind;
}

TEST_F(CallbackThread, ProducersOnSeveralThreadsWhileTheCallerRegisters) {
  Initialise();
  constexpr int kProducers = 4;
  constexpr int kEach = 300;
  std::atomic<bool> producing{true};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p] {
      for (int i = 0; i < kEach; ++i) {
        // The id holds producer and sequence, such as "2:7", so that the order can be checked per
        // producer at the end.
        const std::string id = std::to_string(p) + ":" + std::to_string(i);
        if (i % 3 == 0) QueueFillCallback(std::to_string(p), std::to_string(i));
        else if (i % 3 == 1) QueueOrderCallback(nqOrder, std::to_string(p), id, 3, i);
        else QueueExchangeRateCallback(std::to_string(p));
      }
    });
  }
  // Switches the procedures on and off while records flow. Orders that meet an empty slot are
  // dropped, so the number delivered differs from run to run and only their order can be checked.
  std::thread registering([&producing] {
    while (producing) {
      nqRegisterOrderCallback(nqOrder, Recorder<nqOrder>());
      nqRegisterFillCallback(nqFill, Recorder<nqFill>());
      nqRegisterExchangeRateCallback(nqExchangeRate, Recorder<nqExchangeRate>());
      nqRegisterOrderCallback(nqOrder, nullptr);
      nqRegisterFillCallback(nqFill, nullptr);
      nqRegisterExchangeRateCallback(nqExchangeRate, nullptr);
    }
  });
  for (auto& producer : producers) producer.join();
  producing = false;
  registering.join();
  // The loop above leaves the slot empty, so the procedure must be set again or "last" would be
  // dropped.
  nqRegisterOrderCallback(nqOrder, Recorder<nqOrder>());
  ASSERT_TRUE(WaitFor([] { return QueuedCallbackCount() == 0; }));
  QueueOrderCallback(nqOrder, "last", "last", 3, 0);
  ASSERT_TRUE(WaitFor([] {
    const auto entries = Deliveries::Instance().Entries();
    return !entries.empty() && entries.back().text(0) == "last";
  }));
  // Each producer's orders arrive in the order they were queued.
  std::vector<int> lastSeen(kProducers, -1);
  for (const auto& entry : Deliveries::Instance().Entries()) {
    if (entry.kind != nqOrder || entry.text(0) == "last") continue;
    const int producer = std::stoi(entry.text(0));
    const std::string old = entry.text(11);
    // For "2:7" the colon is at index 1, so the text from index 2 gives 7. Gaps are allowed, going
    // back is not.
    const int sequence = std::stoi(old.substr(old.find(':') + 1));
    EXPECT_GT(sequence, lastSeen[producer]);
    lastSeen[producer] = sequence;
  }
}

}  // namespace
}  // namespace razadur::testing
