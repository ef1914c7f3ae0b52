/*
 * Checks how subscriptions are counted and which requests they put out for the feed. Prices and
 * market data are counted separately on the contracts and commodities themselves, while broadcasts
 * have no count; a change that matters queues a request, which a test then takes and compares.
 * Price requests wait until sending is enabled or a reconnect asks for everything again. A
 * disconnect lowers the counts without queuing unsubscribes, and a reconnect drops what is still
 * waiting and queues one request for each live item that needs its own.
 */
#include "model/subscriptions.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model_fixture.h"

namespace razadur::testing {
namespace {

// One commodity with two contracts is enough to try a contract under its commodity and two
// contracts against each other. The subscriptions object is a member, so each test starts with
// empty lists and with sending not yet enabled.
class SubscriptionsTest : public ModelTest {
 protected:
  // The items are added after the base set-up, as they go into the model that it prepares.
  void SetUp() override {
    ModelTest::SetUp();
    commodity = AddCommodity("EXA", "WHEAT");
    march = AddContract(commodity, "F", "MAR27");
    june = AddContract(commodity, "F", "JUN27");
  }

  // Both kinds may go (as after the feed's handshake reply).
  std::vector<TSubscriptionRequest> SentPrice() {
    // Taking also empties the list, so a test that calls this after every step sees only the
    // requests of that step.
    subscriptions.EnableSending();
    return subscriptions.TakePriceRequests();
  }
  std::vector<TSubscriptionRequest> SentMarket() {
    subscriptions.EnableSending();
    return subscriptions.TakeMarketRequests();
  }

  // The expected request for a contract, with all three names filled in; the overload for a
  // commodity leaves the contract date empty.
  static TSubscriptionRequest Request(int code, const TContractItem& contract) {
    return {code, contract.ExchangeStr(), contract.CommodityStr(), contract.ContractDateName};
  }
  TSubscriptionRequest Request(int code, const TCommodity& item) {
    return {code, item.ExchangeName(), item.Name, ""};
  }

  TSubscriptions subscriptions;
  TCommodity* commodity = nullptr;
  TContractItem* march = nullptr;
  TContractItem* june = nullptr;
};

// A request goes out only when the count leaves 0 or returns to it. An unsubscribe at 0 neither
// sends anything nor takes the count below zero.
TEST_F(SubscriptionsTest, PriceCountsAskOnFirstAndLastOnly) {
  struct Step {
    std::function<void()> action;
    std::int32_t count;
    std::vector<int> codes;
    bool priceArray;
  };
  // The rows share one contract and run on from each other, so their order matters; a row cannot
  // be moved or tried alone.
  const std::vector<Step> steps = {
      {[&] { subscriptions.Subscribe(*march, false); }, 1, {kSubscribePrice}, true},
      {[&] { subscriptions.Subscribe(*march, false); }, 2, {}, true},
      {[&] { subscriptions.Unsubscribe(*march); }, 1, {}, true},
      {[&] { subscriptions.Unsubscribe(*march); }, 0, {kUnsubscribePrice}, false},
      // Never subscribed: nothing changes.
      {[&] { subscriptions.Unsubscribe(*march); }, 0, {}, false},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    steps[i].action();
    // Gives the contract a price array while it is held, so that its release can be seen. At count
    // 0 this is skipped, because a new price would build the array again.
    if (steps[i].count > 0) march->SetPrice(0, "101", 5);
    EXPECT_EQ(march->PriceSubscriptionCount, steps[i].count);
    std::vector<int> codes;
    for (const auto& request : SentPrice()) codes.push_back(request.code);
    EXPECT_EQ(codes, steps[i].codes);
    EXPECT_EQ(march->HasPriceArray(), steps[i].priceArray);
    EXPECT_EQ(subscriptions.HasPriceSubscription(*march), steps[i].count > 0);
  }
}

TEST_F(SubscriptionsTest, RequestsNameTheContractAndWaitForTheFirstConnect) {
  subscriptions.Subscribe(*march, false);
  EXPECT_TRUE(subscriptions.TakePriceRequests().empty());
  // The request still waiting is replaced, not doubled: one comes out, although both the
  // subscription and the reconnect asked for it.
  subscriptions.Resubscribe();
  EXPECT_EQ(subscriptions.TakePriceRequests(),
            (std::vector<TSubscriptionRequest>{{kSubscribePrice, "EXA", "WHEAT", "MAR27"}}));
}

TEST_F(SubscriptionsTest, ForcedContractIsHeldAtTwoAndKept) {
  march->ForcedSubscription = true;
  subscriptions.Subscribe(*march, false);
  // The first subscription of a forced contract takes the count straight to 2. Neither another
  // subscription nor an unsubscribe moves it from there.
  EXPECT_EQ(march->PriceSubscriptionCount, 2);
  subscriptions.Subscribe(*march, false);
  EXPECT_EQ(march->PriceSubscriptionCount, 2);
  subscriptions.Unsubscribe(*march);
  EXPECT_EQ(march->PriceSubscriptionCount, 2);
  // One request for all three calls.
  EXPECT_EQ(SentPrice(), std::vector<TSubscriptionRequest>{Request(kSubscribePrice, *march)});

  // A disconnect drops one count; the reconnect restores 2.
  subscriptions.UnsubscribeToAll();
  EXPECT_EQ(march->PriceSubscriptionCount, 1);
  EXPECT_TRUE(subscriptions.HasPriceSubscription(*march));
  subscriptions.Resubscribe();
  EXPECT_EQ(march->PriceSubscriptionCount, 2);
  EXPECT_EQ(subscriptions.TakePriceRequests(), std::vector<TSubscriptionRequest>{Request(kSubscribePrice, *march)});
}

// Commodity and contract keep separate counts, but share the feed: while the commodity is held,
// its contracts need no request. When it goes, a contract that is still held has to ask at once,
// or its data would stop.
TEST_F(SubscriptionsTest, MarketCountsOfCommodityAndContract) {
  struct Step {
    std::function<void()> action;
    std::int32_t commodityCount;
    std::int32_t contractCount;
    std::vector<TSubscriptionRequest> sent;
  };
  // Each row starts from the counts left by the row before. The last two unsubscribe at 0 and must
  // change nothing.
  const std::vector<Step> steps = {
      {[&] { subscriptions.MarketSubscribe(*commodity); }, 1, 0, {Request(kSubscribeMarket, *commodity)}},
      // Covered by the commodity: no request of its own.
      {[&] { subscriptions.MarketSubscribe(*march); }, 1, 1, {}},
      {[&] { subscriptions.MarketSubscribe(*march); }, 1, 2, {}},
      {[&] { subscriptions.UnsubscribeToMarket(*march); }, 1, 1, {}},
      // The commodity goes; the contract still held asks for itself.
      {[&] { subscriptions.UnsubscribeToMarket(*commodity); },
       0,
       1,
       {Request(kUnsubscribeMarket, *commodity), Request(kSubscribeMarket, *march)}},
      {[&] { subscriptions.UnsubscribeToMarket(*march); }, 0, 0, {Request(kUnsubscribeMarket, *march)}},
      {[&] { subscriptions.UnsubscribeToMarket(*march); }, 0, 0, {}},
      {[&] { subscriptions.UnsubscribeToMarket(*commodity); }, 0, 0, {}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    steps[i].action();
    EXPECT_EQ(commodity->MarketSubscriptionCount, steps[i].commodityCount);
    EXPECT_EQ(march->OwnMarketSubscriptionCount, steps[i].contractCount);
    EXPECT_EQ(SentMarket(), steps[i].sent);
  }
  EXPECT_EQ(subscriptions.MarketSubscriptionCount(), 0u);
}

// Here the contract asks before its commodity does, so it has a request of its own at the feed.
// That one is ended by its own unsubscribe, although the commodity still covers it.
TEST_F(SubscriptionsTest, ContractThatAskedForItselfEndsItsOwnRequest) {
  subscriptions.MarketSubscribe(*march);
  subscriptions.MarketSubscribe(*commodity);
  EXPECT_EQ(SentMarket(), (std::vector<TSubscriptionRequest>{Request(kSubscribeMarket, *march),
                                                             Request(kSubscribeMarket, *commodity)}));
  subscriptions.UnsubscribeToMarket(*march);
  EXPECT_EQ(SentMarket(), std::vector<TSubscriptionRequest>{Request(kUnsubscribeMarket, *march)});
  subscriptions.UnsubscribeToMarket(*commodity);
  EXPECT_EQ(SentMarket(), std::vector<TSubscriptionRequest>{Request(kUnsubscribeMarket, *commodity)});
}

TEST_F(SubscriptionsTest, MarketUnsubscribeIsSentWithoutAnotherSubscription) {
  subscriptions.MarketSubscribe(*march);
  // Taken without enabling sending first: market requests do not wait for the first connect as the
  // price requests do.
  EXPECT_EQ(subscriptions.TakeMarketRequests(), std::vector<TSubscriptionRequest>{Request(kSubscribeMarket, *march)});
  subscriptions.UnsubscribeToMarket(*march);
  EXPECT_EQ(subscriptions.TakeMarketRequests(), std::vector<TSubscriptionRequest>{Request(kUnsubscribeMarket, *march)});
}

// The price array serves both kinds of subscription, so it may go only with the last of them.
// March ends its price subscription first, June its market subscription.
TEST_F(SubscriptionsTest, PricesAreFreedOnlyWhenBothKindsEnd) {
  subscriptions.Subscribe(*march, false);
  subscriptions.MarketSubscribe(*march);
  march->SetPrice(0, "10", 1);
  march->SetPrice(kSettlementSlot, "9.5", 0);
  subscriptions.Unsubscribe(*march);
  EXPECT_TRUE(march->HasPriceArray());
  subscriptions.UnsubscribeToMarket(*march);
  EXPECT_FALSE(march->HasPriceArray());
  // The settlement outlives the array: the price in slot 0 is gone, 9.5 is still there.
  EXPECT_EQ(march->GetPrice(kSettlementSlot).Price, 9.5);

  subscriptions.MarketSubscribe(*june);
  subscriptions.Subscribe(*june, false);
  june->SetPrice(0, "10", 1);
  subscriptions.UnsubscribeToMarket(*june);
  EXPECT_TRUE(june->HasPriceArray());
  subscriptions.Unsubscribe(*june);
  EXPECT_FALSE(june->HasPriceArray());
}

// Leaves March with two price and two market subscriptions, June with none, and the commodity and
// one broadcast held. The reconnect sends one request for an item, however high its count.
TEST_F(SubscriptionsTest, ReconnectAsksForEveryItemAgain) {
  subscriptions.Subscribe(*march, false);
  subscriptions.Subscribe(*march, false);
  subscriptions.Subscribe(*june, false);
  subscriptions.Unsubscribe(*june);
  subscriptions.MarketSubscribe(*commodity);
  subscriptions.MarketSubscribe(*march);
  subscriptions.MarketSubscribe(*march);
  subscriptions.SubscribeBroadcast("EXA");
  // Still waiting when the link drops: after the reconnect only the live items are asked for.
  subscriptions.Resubscribe();
  subscriptions.MarketResubscribe();
  EXPECT_EQ(subscriptions.TakePriceRequests(),
            (std::vector<TSubscriptionRequest>{Request(kSubscribePrice, *march), {kSubscribeBroadcast, "EXA", "", ""}}));
  // March, held under its commodity, asks for nothing of its own.
  EXPECT_EQ(subscriptions.TakeMarketRequests(), std::vector<TSubscriptionRequest>{Request(kSubscribeMarket, *commodity)});
  // Asking again must not count as subscribing again, so the counts are those from before the
  // reconnect.
  EXPECT_EQ(march->PriceSubscriptionCount, 2);
  EXPECT_EQ(march->OwnMarketSubscriptionCount, 2);
  EXPECT_EQ(commodity->MarketSubscriptionCount, 1);

  // A second reconnect asks again, counts unchanged.
  subscriptions.Resubscribe();
  subscriptions.MarketResubscribe();
  // March's price and the broadcast; June, let go before the first reconnect, does not come back.
  EXPECT_EQ(subscriptions.TakePriceRequests().size(), 2u);
  EXPECT_EQ(subscriptions.TakeMarketRequests().size(), 1u);
  EXPECT_EQ(march->OwnMarketSubscriptionCount, 2);
  // Once the commodity goes, March asks for itself.
  subscriptions.UnsubscribeToMarket(*commodity);
  EXPECT_EQ(subscriptions.TakeMarketRequests(), (std::vector<TSubscriptionRequest>{Request(kUnsubscribeMarket, *commodity),
                                                                                   Request(kSubscribeMarket, *march)}));
}

// A reconnect walks its list from the end. March subscribed before June, so June is asked for
// first.
TEST_F(SubscriptionsTest, ReconnectAsksForTheLatestFirst) {
  subscriptions.Subscribe(*march, false);
  subscriptions.Subscribe(*june, false);
  subscriptions.MarketSubscribe(*march);
  subscriptions.MarketSubscribe(*june);
  subscriptions.Resubscribe();
  subscriptions.MarketResubscribe();
  EXPECT_EQ(subscriptions.TakePriceRequests(), (std::vector<TSubscriptionRequest>{Request(kSubscribePrice, *june),
                                                                                  Request(kSubscribePrice, *march)}));
  EXPECT_EQ(subscriptions.TakeMarketRequests(), (std::vector<TSubscriptionRequest>{Request(kSubscribeMarket, *june),
                                                                                   Request(kSubscribeMarket, *march)}));
  // Each went to the end of its list as it was asked for again.
  EXPECT_EQ(subscriptions.PriceSubscriptions(), (std::vector<TContractItem*>{june, march}));
  // The first reconnect has turned the list round to June, March, so this one starts with March;
  // the order flips each time.
  subscriptions.Resubscribe();
  EXPECT_EQ(subscriptions.TakePriceRequests(), (std::vector<TSubscriptionRequest>{Request(kSubscribePrice, *march),
                                                                                  Request(kSubscribePrice, *june)}));
}

// March holds two price subscriptions and survives the disconnect with one. The others had a
// single count, so they fall to 0 and leave the lists, and June loses its prices with them.
TEST_F(SubscriptionsTest, DisconnectDropsOneCountOfEverything) {
  subscriptions.Subscribe(*march, false);
  subscriptions.Subscribe(*march, false);
  subscriptions.Subscribe(*june, false);
  subscriptions.MarketSubscribe(*commodity);
  subscriptions.MarketSubscribe(*june);
  subscriptions.SubscribeBroadcast("EXA");
  june->SetPrice(0, "10", 1);
  // Takes the requests made so far, so the empty lists checked later show that the disconnect
  // itself queued nothing.
  SentPrice();
  SentMarket();

  subscriptions.UnsubscribeToAll();
  subscriptions.MarketUnsubscribeToAll();
  EXPECT_EQ(march->PriceSubscriptionCount, 1);
  EXPECT_EQ(june->PriceSubscriptionCount, 0);
  EXPECT_EQ(june->OwnMarketSubscriptionCount, 0);
  EXPECT_EQ(commodity->MarketSubscriptionCount, 0);
  EXPECT_FALSE(june->HasPriceArray());
  EXPECT_EQ(subscriptions.PriceSubscriptions(), std::vector<TContractItem*>{march});
  EXPECT_EQ(subscriptions.MarketSubscriptionCount(), 0u);
  // Having no count, broadcasts are dropped entirely.
  EXPECT_TRUE(subscriptions.BroadcastSubscriptions().empty());
  // No unsubscribe goes out.
  EXPECT_TRUE(SentPrice().empty());
  EXPECT_TRUE(SentMarket().empty());
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Unsubscribetoall"), std::string::npos);
  // June's price and market subscriptions, and the commodity's.
  std::size_t removals = 0;
  // The search text is the start shared by the commodity's line and the contracts' lines, so it
  // counts both. Going on from at + 1 keeps it from finding the same place again.
  for (std::size_t at = trace.find("Removing EXA\\WHEAT"); at != std::string::npos;
       at = trace.find("Removing EXA\\WHEAT", at + 1)) {
    ++removals;
  }
  // March adds no line, since it only fell from 2 to 1 and stays listed.
  EXPECT_EQ(removals, 3u);
}

// Every call sends its request, even a repeated one, and a single unsubscribe ends the broadcast
// however often it was asked for.
TEST_F(SubscriptionsTest, BroadcastsKeepNoCount) {
  subscriptions.SubscribeBroadcast("EXA");
  subscriptions.SubscribeBroadcast("EXA");
  subscriptions.UnsubscribeBroadcast("EXA");
  EXPECT_EQ(SentPrice(), (std::vector<TSubscriptionRequest>{{kSubscribeBroadcast, "EXA", "", ""},
                                                            {kSubscribeBroadcast, "EXA", "", ""},
                                                            {kUnsubscribeBroadcast, "EXA", "", ""}}));
  EXPECT_TRUE(subscriptions.BroadcastSubscriptions().empty());
}

// The lists hold plain pointers to the items, so an item has to be forgotten before it is freed,
// or a later reconnect would follow a dead pointer.
TEST_F(SubscriptionsTest, ForgottenItemsLeaveTheLists) {
  subscriptions.Subscribe(*march, false);
  subscriptions.MarketSubscribe(*march);
  subscriptions.MarketSubscribe(*commodity);
  subscriptions.Forget(march);
  subscriptions.Forget(commodity);
  EXPECT_TRUE(subscriptions.PriceSubscriptions().empty());
  EXPECT_EQ(subscriptions.MarketSubscriptionCount(), 0u);
  // The queued requests still go: they carry the names.
  EXPECT_EQ(SentPrice().size(), 1u);
}

}  // namespace
}  // namespace razadur::testing
