// The subscription exports over queues filled directly: the order of their checks and the code
// of each, what each counts, and the requests they leave for the price feed; and the exports
// that name a contract answering an empty contract queue before any look-up.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/connection.h"
#include "model/commodity_queue.h"
#include "model/model_fixture.h"
#include "model/subscriptions.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

// Calls the subscription exports on a model with one plain and one withheld contract, and judges
// them by their result codes, the subscription counts and the request codes left for the price
// feed. Waiting takes those codes out, so each comparison sees only what came since the one
// before. PriceLinkUp puts in a connection whose flag is set by hand, which is enough for the link
// check of the market exports. The table of failures resets logon and link before each row, while
// the table of successes is one sequence in which rows build on earlier counts.
// EmptyContractQueueTest covers a model that has a commodity but no contracts.
class SubscriptionExportsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    S().LoggedOn = true;
    commodity = AddCommodity("LME", "CU");
    future = AddContract(commodity, "F", "MAR27");
    // A strategy type that the exchange's ticket type withholds from trading.
    commodity->Exchange->TicketType = 'E';
    // It shares exchange and commodity with the plain future, so a call that names it passes the
    // look-ups and is stopped by the access check alone.
    restricted = AddContract(commodity, "BC", "MAR27 BC");
    PriceLinkUp(true);
  }
  void TearDown() override {
    // The connection was built on the session, so it is let go before the base class tears down.
    S().PriceConnection = nullptr;
    ModelTest::TearDown();
  }

  // Each call replaces the connection with a new one, so a row that took the link down is undone
  // by calling this with true.
  void PriceLinkUp(bool up) {
    auto connection = std::make_shared<TConnection>(S(), TPriceSource::psPriceFeed);
    connection->Connected = up;
    S().PriceConnection = connection;
  }
  // The codes waiting for the price feed, price and broadcast requests first.
  std::vector<int> Waiting() {
    // Sending is enabled first so that the queued requests can be taken. Taking them empties the
    // lists, which is why a row that adds nothing can expect an empty vector.
    S().Subscriptions.EnableSending();
    std::vector<int> codes;
    for (const auto& request : S().Subscriptions.TakePriceRequests()) codes.push_back(request.code);
    for (const auto& request : S().Subscriptions.TakeMarketRequests()) codes.push_back(request.code);
    return codes;
  }

  TCommodity* commodity = nullptr;
  TContractItem* future = nullptr;
  TContractItem* restricted = nullptr;
};

TEST_F(SubscriptionExportsTest, ChecksGiveTheirCodesInOrderAndCountNothing) {
  // Guards the access rows below: if the contract were tradable, they would fail for a reason that
  // has nothing to do with the exports.
  ASSERT_FALSE(restricted->IsTradable());
  struct Case {
    const char* what;
    // May be empty, which the loop tests before the call, because calling an empty std::function
    // throws.
    std::function<void()> before;
    std::function<int()> call;
    int expected;
  };
  const auto loggedOff = [this] { S().LoggedOn = false; };
  const auto priceDown = [this] { PriceLinkUp(false); };
  const std::vector<Case> cases = {
      {"price: not logged on", loggedOff, [] { return nqSubscribePrice("LME", "CU", "MAR27"); }, NQ_NOT_LOGGED_ON},
      {"price: unknown contract", {}, [] { return nqSubscribePrice("LME", "CU", "JUN27"); }, NQ_UNKNOWN_CONTRACT},
      {"price: no access", {}, [] { return nqSubscribePrice("LME", "CU", "MAR27 BC"); }, NQ_CONTRACT_ACCESS_DENIED},
      {"unsubscribe price: no access", {}, [] { return nqUnsubscribePrice("LME", "CU", "MAR27 BC"); }, NQ_CONTRACT_ACCESS_DENIED},
      // The market checks: logon, then the price link, then exchange, commodity, contract.
      {"market: not logged on before the link", [=] {
         loggedOff();
         priceDown(); },
       [] { return nqSubscribeToMarket("XX", "CU", ""); }, NQ_NOT_LOGGED_ON},
      {"market: link down before the names", priceDown, [] { return nqSubscribeToMarket("XX", "YY", ""); },
       NQ_MARKET_DATA_SERVER_DOWN},
      {"market: unknown exchange before commodity", {}, [] { return nqSubscribeToMarket("XX", "YY", "MAR27"); }, NQ_UNKNOWN_EXCHANGE},
      {"market: unknown commodity", {}, [] { return nqSubscribeToMarket("LME", "YY", "MAR27"); }, NQ_UNKNOWN_COMMODITY},
      {"market: unknown contract", {}, [] { return nqSubscribeToMarket("LME", "CU", "JUN27"); }, NQ_UNKNOWN_CONTRACT},
      {"unsubscribe market: link down", priceDown, [] { return nqUnsubscribeToMarket("LME", "CU", "MAR27"); },
       NQ_MARKET_DATA_SERVER_DOWN},
      {"unsubscribe market: unknown contract", {}, [] { return nqUnsubscribeToMarket("LME", "CU", "JUN27"); }, NQ_UNKNOWN_CONTRACT},
      {"broadcast: unknown exchange", {}, [] { return nqSubscribeBroadcast("XX"); }, NQ_UNKNOWN_EXCHANGE},
      {"unsubscribe broadcast: unknown exchange", {}, [] { return nqUnsubscribeBroadcast("XX"); }, NQ_UNKNOWN_EXCHANGE},
  };
  for (const Case& c : cases) {
    // Logon and link outlive a row. Without the reset, the unknown exchange row that follows the
    // link-down row would answer NQ_MARKET_DATA_SERVER_DOWN.
    S().LoggedOn = true;
    PriceLinkUp(true);
    if (c.before) c.before();
    EXPECT_EQ(c.call(), c.expected) << c.what;
  }
  EXPECT_EQ(future->PriceSubscriptionCount, 0);
  EXPECT_EQ(future->OwnMarketSubscriptionCount, 0);
  EXPECT_EQ(commodity->MarketSubscriptionCount, 0);
  // The look-ups of "XX" must not have added an exchange under that name.
  EXPECT_EQ(S().ExchangeQ->Count(), 1);
  EXPECT_TRUE(Waiting().empty());
  // Lines written whatever the switches say for each failing market unsubscribe.
  EXPECT_NE(TraceText().find("no MDS"), std::string::npos);
  EXPECT_NE(TraceText().find("bad contract"), std::string::npos);
}

TEST_F(SubscriptionExportsTest, EachExportCountsAndLeavesItsRequests) {
  struct Case {
    const char* what;
    std::function<int()> call;
    std::vector<int> waiting;
  };
  // The rows depend on their order. The price count of the future goes 1, 2, 1, 0, and a request
  // leaves only on the steps from 0 to 1 and from 1 to 0; one more unsubscribe still succeeds and
  // sends nothing. The withheld contract was subscribed before its commodity, and its end is sent
  // although the commodity is still held.
  const std::vector<Case> cases = {
      {"price", [] { return nqSubscribePrice("LME", "CU", "MAR27"); }, {kSubscribePrice}},
      {"price again", [] { return nqSubscribePrice(" LME", "CU ", " MAR27 "); }, {}},
      {"price down one", [] { return nqUnsubscribePrice("LME", "CU", "MAR27"); }, {}},
      {"price down to none", [] { return nqUnsubscribePrice("LME", "CU", "MAR27"); }, {kUnsubscribePrice}},
      {"price never held", [] { return nqUnsubscribePrice("LME", "CU", "MAR27"); }, {}},
      // Depth of a contract that cannot be traded may still be watched.
      {"market of a withheld contract", [] { return nqSubscribeToMarket("LME", "CU", "MAR27 BC"); }, {kSubscribeMarket}},
      {"market of the commodity", [] { return nqSubscribeToMarket("LME", "CU", ""); }, {kSubscribeMarket}},
      {"market of a contract it covers", [] { return nqSubscribeToMarket("LME", "CU", "MAR27"); }, {}},
      {"end of the withheld contract", [] { return nqUnsubscribeToMarket("LME", "CU", "MAR27 BC"); }, {kUnsubscribeMarket}},
      {"broadcast of the trimmed name", [] { return nqSubscribeBroadcast(" LME "); }, {kSubscribeBroadcast}},
      {"broadcast ends", [] { return nqUnsubscribeBroadcast("LME"); }, {kUnsubscribeBroadcast}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), NQ_SUCCESS) << c.what;
    // Has to run after each row even where nothing is expected, since codes left in the queue
    // would be counted against the next row.
    EXPECT_EQ(Waiting(), c.waiting) << c.what;
  }
  EXPECT_EQ(future->PriceSubscriptionCount, 0);
  EXPECT_EQ(commodity->MarketSubscriptionCount, 1);
  // The contract keeps its own count of 1 although no request went out for it, the commodity's
  // subscription already covering it.
  EXPECT_EQ(future->OwnMarketSubscriptionCount, 1);
  EXPECT_EQ(restricted->OwnMarketSubscriptionCount, 0);
  // A broadcast needs no logon.
  S().LoggedOn = false;
  EXPECT_EQ(nqSubscribeBroadcast("LME"), NQ_SUCCESS);
  // The logon is still off here, so the missing callback is what decides the answer.
  EXPECT_EQ(nqPriceSnapshot(1, 2, 3, 4), NQ_UNKNOWN_CALLBACK);
}

// A separate fixture, because SubscriptionExportsTest adds two contracts in its SetUp.
class EmptyContractQueueTest : public ModelTest {};

TEST_F(EmptyContractQueueTest, AnswersNoDataWithoutWaitingForTheContractFile) {
  S().LoggedOn = true;
  // The commodity exists, so NQ_NO_DATA comes from the lack of contracts and not from an unknown
  // name.
  AddCommodity("LME", "CU");
  struct Case {
    const char* what;
    int (*call)();
  };
  // Static because the calls are plain function pointers: only lambdas without captures convert to
  // them, and a static needs no capture.
  static TPriceRec price;
  static TPriceDetailRec detail;
  const Case cases[] = {
      {"subscribe", [] { return (int)nqSubscribePrice("LME", "CU", "MAR27"); }},
      {"unsubscribe", [] { return (int)nqUnsubscribePrice("LME", "CU", "MAR27"); }},
      {"price", [] { return (int)nqGetPriceForContract("LME", "CU", "MAR27", &price); }},
      {"generic price", [] { return (int)nqGetGenericPrice("LME", "CU", "MAR27", 26, 1, &detail); }},
      {"exists", [] { return (int)nqContractExists("LME", "CU", "MAR27"); }},
  };
  // A read that does not end: an empty queue answers at once.
  std::vector<int> results;
  const bool answered = FinishesWhileContractsRead([&] {
    for (const Case& c : cases) results.push_back(c.call());
  });
  // Cleared ahead of the ASSERT below, which would leave the test at once on failure.
  S().ContractsReading = false;
  EXPECT_TRUE(answered);
  // Keeps the loop below from reading cases[i] past the end of the table.
  ASSERT_EQ(results.size(), std::size(cases));
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], NQ_NO_DATA) << cases[i].what;
  EXPECT_EQ(TraceText().find("still reading"), std::string::npos);
}

}  // namespace
}  // namespace razadur::testing
