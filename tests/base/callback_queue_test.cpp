/*
 * Checks the order in which queued callbacks come out and the state of their payload buffers.
 * Orders and fills form one group at the front, first in first out, and other kinds wait behind
 * them in arrival order. CallbackDepth follows the size of that group, so it must fall with a take
 * and return to zero on a clear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/callback_fixture.h"
#include "base/callback_builders.h"

namespace razadur::testing {
namespace {

using CallbackQueue = CallbackAreaTest;

std::string IDOf(const TCallbackRec& record) {
  return std::string(reinterpret_cast<const char*>(record.payload.data()));
}

// Kind and first text of every record, taking them all.
std::vector<std::pair<int32_t, std::string>> TakeAll() {
  std::vector<std::pair<int32_t, std::string>> taken;
  while (auto record = TakeCallback()) taken.emplace_back(record->kind, IDOf(*record));
  return taken;
}

using Taken = std::vector<std::pair<int32_t, std::string>>;

// B arrives after A was taken, so it must land behind F yet ahead of PRICE. The depth runs 0, 1,
// 2, 1 up to that point, and the two price-side records never count.
TEST_F(CallbackQueue, OrdersAndFillsGoAheadInTheirOwnOrder) {
  QueueExchangeCallback(nqExchangeUpdated, "PRICE");
  QueueExchangeRateCallback("USD");
  EXPECT_EQ(CallbackDepth(), 0u);
  QueueOrderCallback(nqOrder, "A", "A", 3, 1);
  EXPECT_EQ(CallbackDepth(), 1u);
  QueueFillCallback("F", "F1");
  EXPECT_EQ(CallbackDepth(), 2u);
  auto first = TakeCallback();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, nqOrder);
  EXPECT_EQ(CallbackDepth(), 1u);
  QueueOrderCallback(nqOrder, "B", "B", 3, 2);
  EXPECT_EQ(TakeAll(), (Taken{{nqFill, "F"},
                              {nqOrder, "B"},
                              {nqExchangeUpdated, "PRICE"},
                              {nqExchangeRate, "USD"}}));
  EXPECT_EQ(CallbackDepth(), 0u);
}

// Here the group starts on an empty queue, so order 3 has to pass EUR without passing 1 or 2.
TEST_F(CallbackQueue, FirstRecordAnOrderKeepsItsPlace) {
  QueueOrderCallback(nqOrder, "1", "1", 3, 1);
  QueueOrderCallback(nqOrder, "2", "2", 3, 2);
  QueueExchangeRateCallback("EUR");
  QueueOrderCallback(nqOrder, "3", "3", 3, 3);
  EXPECT_EQ(TakeAll(), (Taken{{nqOrder, "1"}, {nqOrder, "2"}, {nqOrder, "3"}, {nqExchangeRate, "EUR"}}));
}

// A group size left at 1 by the cleared order would put NEW behind GBP.
TEST_F(CallbackQueue, ClearingStartsTheOrderGroupAfresh) {
  QueueOrderCallback(nqOrder, "OLD", "OLD", 3, 1);
  ClearCallbacks();
  EXPECT_EQ(QueuedCallbackCount(), 0u);
  QueueExchangeRateCallback("GBP");
  QueueOrderCallback(nqOrder, "NEW", "NEW", 3, 2);
  EXPECT_EQ(TakeAll(), (Taken{{nqOrder, "NEW"}, {nqExchangeRate, "GBP"}}));
}

// A two-byte record must leave the rest of the buffer zero, and a callback without a record gets
// zeros throughout.
TEST_F(CallbackQueue, PayloadIsAZeroedBufferWithTheRecordInFront) {
  const std::uint8_t shortRecord[2] = {4, 5};
  AddCallback(nqHostLinkStateChange, std::as_bytes(std::span(shortRecord)));
  AddCallback(nqLogonStatus);
  auto linkState = TakeCallback();
  auto logon = TakeCallback();
  ASSERT_TRUE(linkState && logon);
  EXPECT_EQ(std::to_integer<int>(linkState->payload[0]), 4);
  EXPECT_EQ(std::to_integer<int>(linkState->payload[1]), 5);
  for (std::size_t i = 2; i < kCallbackPayloadSize; ++i) {
    ASSERT_EQ(std::to_integer<int>(linkState->payload[i]), 0) << i;
  }
  for (const std::byte b : logon->payload) ASSERT_EQ(std::to_integer<int>(b), 0);
}

TEST_F(CallbackQueue, AddingWakesTheCallbackThread) {
  // Reset first, since an earlier add may have left the event set.
  CallbackWakeEvent().Reset();
  QueueMessageCallback("7");
  EXPECT_TRUE(CallbackWakeEvent().IsSet());
}

}  // namespace
}  // namespace razadur::testing
