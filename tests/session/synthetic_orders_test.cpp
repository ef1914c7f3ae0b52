// Held synthetic orders watched against the last trade of their contract's price arrays: the
// trigger table, one firing per order, the conversion to the type the order goes out as, the
// new order ID and its callback, and held orders of an earlier build's data file watched again.
#include <cstring>
#include <mutex>

#include "hostsim/price_messages.h"
#include "link/price_messages.h"
#include "link/session_price_context.h"
#include "model/order_fixture.h"
#include "model/order_list.h"
#include "model/price_updates.h"
#include "model/stream_codec.h"
#include "model/subscriptions.h"
#include "session/order_changes_fixture.h"

namespace razadur {
namespace {

using St = TOrderStatus;
using testing::OrderChangesTest;

class SyntheticOrdersTest : public OrderChangesTest {
 protected:
  void SetUp() override {
    OrderChangesTest::SetUp();
    for (const char* id : {"1001", "1002", "1003"}) S().AddPreAllocatedOrderID(id);
    // The host hands out no more IDs: no request goes out while the pool runs low.
    S().OrderIDRequestState = 1;
  }

  // A held order as order entry leaves it: status 15, its contract subscribed and watched.
  TOrderItem* Held(const std::string& id, TOrderTypeItem* type, TPurchase side, double price, double price2 = 0) {
    TOrderItem* entry = Report(id, St::osHeldOrder, price, side, type);
    entry->Price2 = price2;
    S().Subscriptions.Subscribe(*contract, false);
    S().OrderQ->AddHeldOrderContract("LMECUMAR27");
    return entry;
  }

  // A price array of the contract as the feed sends it.
  void LastTrade(const std::string& price, long volume, long totalVolume) {
    hostsim::PriceArrayValues values;
    values.last = {price, volume};
    values.totalVolume = totalVolume;
    const std::string message = hostsim::PriceArrayMessage({"LME", "CU", "MAR27"}, values);
    SessionPriceContext context(S());
    TMPriceArray(context).Receive(reinterpret_cast<const std::uint8_t*>(message.data()),
                                  static_cast<int>(message.size()));
  }
};

TEST_F(SyntheticOrdersTest, TriggerTable) {
  struct Case {
    TOrderTypeItem* type;
    TPurchase side;
    double last;
    bool triggered;
  };
  const Case cases[] = {
      {stop, TPurchase::Buy, 100, true},
      {stop, TPurchase::Buy, 101, true},
      {stop, TPurchase::Buy, 99, false},
      {stop, TPurchase::Buy, 99.999999999, true},
      {stop, TPurchase::Buy, 99.99, false},
      {stop, TPurchase::Sell, 100, true},
      {stop, TPurchase::Sell, 99, true},
      {stop, TPurchase::Sell, 101, false},
      {touched, TPurchase::Buy, 100, true},
      {touched, TPurchase::Buy, 99, true},
      {touched, TPurchase::Buy, 101, false},
      {touched, TPurchase::Sell, 101, true},
      {touched, TPurchase::Sell, 99, false},
      {stopLimit, TPurchase::Buy, 100.004, true},
      {limit, TPurchase::Buy, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->Name + " " + std::to_string(static_cast<int>(c.side)) + " at " + std::to_string(c.last));
    TOrderItem entry;
    entry.OrderType = c.type;
    entry.BuySell = c.side;
    entry.Price = 100;
    EXPECT_EQ(SyntheticTriggered(entry, c.last, 0.01), c.triggered);
  }
}

TEST_F(SyntheticOrdersTest, HeldStopFiresOnTheLastTradeOnceAsAMarketOrder) {
  Held("S1", stop, TPurchase::Buy, 100);
  LastTrade("99", 3, 10);
  EXPECT_TRUE(sender->sent.empty());
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("S1")->OrderStatus, St::osHeldOrder);
  ClearCallbacks();

  LastTrade("100", 2, 12);
  LastTrade("101", 1, 13);
  ASSERT_EQ(SentCodes(), std::vector<std::string>{"3301:1001"});
  EXPECT_NE(sender->sent[0].text.find("TID=1\x01"), std::string::npos);
  EXPECT_EQ(S().OrderQ->FindOrderList("S1", false), nullptr);
  const TOrderItem* sent = S().OrderQ->GetCurrentOrder("1001");
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->OrderStatus, St::osQueued);
  EXPECT_EQ(sent->OrderType, market);
  EXPECT_EQ(sent->Price, 0);
  EXPECT_EQ(sent->DisplayID, "1001");
  EXPECT_TRUE(S().OrderQ->WatchLists().Queued.Contains(sent));
  EXPECT_FALSE(S().OrderQ->HasHeldOrderContract("LMECUMAR27"));
  EXPECT_FALSE(S().Subscriptions.HasPriceSubscription(*contract));
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_STREQ(callbacks[0].OrderID, "1001");
  EXPECT_STREQ(callbacks[0].OldOrderID, "S1");
  EXPECT_EQ(callbacks[0].Status, static_cast<std::uint8_t>(St::osQueued));
}

TEST_F(SyntheticOrdersTest, StopLimitGoesOutAsALimitAtItsSecondPrice) {
  Held("S2", stopLimit, TPurchase::Sell, 100, 99);
  Held("S3", touched, TPurchase::Buy, 90);
  LastTrade("100", 4, 20);
  ASSERT_EQ(SentCodes(), std::vector<std::string>{"3301:1001"});
  const TOrderItem* sent = S().OrderQ->GetCurrentOrder("1001");
  EXPECT_EQ(sent->OrderType, limit);
  EXPECT_EQ(sent->Price, 99);
  EXPECT_EQ(sent->Price2, 0);
  // The touched order further down is still waiting, found under its key.
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("S3")->OrderStatus, St::osHeldOrder);
  LastTrade("90", 1, 21);
  EXPECT_EQ(SentCodes(), (std::vector<std::string>{"3301:1001", "3301:1002"}));
}

TEST_F(SyntheticOrdersTest, NoTriggerWithoutVolumeOrPrice) {
  Held("S4", stop, TPurchase::Sell, 100);
  LastTrade("50", 0, 5);
  LastTrade("0", 5, 6);
  EXPECT_TRUE(sender->sent.empty());
}

TEST_F(SyntheticOrdersTest, MissingTargetTypeLeavesTheOrderHeld) {
  Held("S5", stopLimit, TPurchase::Buy, 100, 101);
  limit->OrderTypeID = 3;
  LastTrade("100", 1, 1);
  EXPECT_TRUE(sender->sent.empty());
  const TOrderItem* still = S().OrderQ->GetCurrentOrder("S5");
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->OrderStatus, St::osHeldOrder);
  EXPECT_EQ(still->OrderType, stopLimit);
  EXPECT_EQ(still->Price, 100);
  EXPECT_TRUE(S().Subscriptions.HasPriceSubscription(*contract));
  // Once the exchange has the type, the next trade sends it.
  limit->OrderTypeID = 2;
  LastTrade("100", 1, 2);
  EXPECT_EQ(SentCodes(), std::vector<std::string>{"3301:1001"});
}

TEST_F(SyntheticOrdersTest, LocalIDWaitsForTheHostsIDs) {
  {
    std::lock_guard lock(S().OrderIDLock);
    S().PreAllocatedOrderIDs.Clear();
  }
  S().OrderIDRequestState = 0;
  Held("S6", stop, TPurchase::Buy, 100);
  LastTrade("100", 1, 1);
  EXPECT_TRUE(sender->sent.empty());
  const TOrderItem* local = S().OrderQ->GetCurrentOrder("N1");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->OrderStatus, St::osQueued);
  EXPECT_EQ(S().QueuedOrderIDs.Count(), 1);
}

// A held order closed by its exchange's close or its contract's expiry gives back the price
// subscription and the contract key taken for it, and never fires.
TEST_F(SyntheticOrdersTest, HeldOrderClosedHereGivesBackItsSubscription) {
  struct Case {
    const char* id;
    bool expire;
    St closing;
  };
  const Case cases[] = {{"S6", false, St::osExternalCancelled}, {"S7", true, St::osCancelled}};
  for (const auto& c : cases) {
    Held(c.id, stop, TPurchase::Buy, 100);
    ASSERT_TRUE(S().Subscriptions.HasPriceSubscription(*contract));
    {
      std::lock_guard lock(S().ModelLock);
      if (c.expire) {
        contract->Expire();
      } else {
        contract->Deactivate(true);
      }
    }
    EXPECT_EQ(S().OrderQ->GetCurrentOrder(c.id)->OrderStatus, c.closing) << c.id;
    EXPECT_FALSE(S().Subscriptions.HasPriceSubscription(*contract)) << c.id;
    EXPECT_FALSE(S().OrderQ->HasHeldOrderContract("LMECUMAR27")) << c.id;
  }
  LastTrade("100.5", 1, 1);
  EXPECT_TRUE(sender->sent.empty());
}

// Held orders end with the session; a section of an earlier build that still holds one loads
// it held, its contract watched and subscribed again, and it fires as before.
TEST_F(SyntheticOrdersTest, HeldOrdersAreNotStoredButThoseOfAnEarlierFileAreWatchedAgain) {
  Held("S8", stop, TPurchase::Buy, 100);
  TMemoryStream stream;
  ASSERT_TRUE(S().OrderQ->SaveToStream(stream, SectionPlace::Later));
  EXPECT_EQ(stream.Bytes(), std::string(1, '\0'));
  const std::string earlier = testing::EarlierOrderSection({S().OrderQ->FindOrderList("S8", false)});
  S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
  S().Subscriptions.Unsubscribe(*contract);
  ASSERT_FALSE(S().Subscriptions.HasPriceSubscription(*contract));
  TMemoryStream in(earlier);
  S().OrderQ->LoadFromStream(in, true, SectionPlace::Later);
  const TOrderItem* held = S().OrderQ->GetCurrentOrder("S8");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->OrderStatus, St::osHeldOrder);
  EXPECT_TRUE(S().OrderQ->HasHeldOrderContract("LMECUMAR27"));
  EXPECT_TRUE(S().Subscriptions.HasPriceSubscription(*contract));
  LastTrade("99", 1, 1);
  EXPECT_TRUE(sender->sent.empty());
  LastTrade("100.5", 1, 2);
  EXPECT_EQ(SentCodes(), std::vector<std::string>{"3301:1001"});
}

}  // namespace
}  // namespace razadur
