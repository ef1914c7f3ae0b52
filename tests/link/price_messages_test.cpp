// The price feed's market messages received into a session's queues: which callbacks each
// queues and in what order, the status of a whole exchange or commodity, and what the
// download and a missing market-depth right hold back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "hostsim/price_messages.h"
#include "link/price_messages.h"
#include "link/session_price_context.h"
#include "model/model_fixture.h"
#include "model/subscriptions.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

class PriceMessagesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    S().LoggedOn = true;
    S().DOMEnabled = true;
    TCommodity* wheat = AddCommodity("EXA", "WHEAT");
    march = AddContract(wheat, "F", "MAR27");
    june = AddContract(wheat, "F", "JUN27");
    corn = AddContract(AddCommodity("EXA", "CORN"), "F", "MAR27");
    S().Subscriptions.Subscribe(*march, false);
    context = std::make_unique<SessionPriceContext>(S());
    ClearCallbacks();
  }
  void TearDown() override {
    ClearCallbacks();
    context.reset();
    ModelTest::TearDown();
  }

  template <class Message>
  void Receive(const std::string& text) {
    Message(*context).Receive(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
  }
  static std::vector<std::int32_t> Kinds() {
    std::vector<std::int32_t> kinds;
    while (auto record = TakeCallback()) kinds.push_back(record->kind);
    return kinds;
  }
  static hostsim::PriceArrayValues Prices(const std::string& bid, std::optional<long> status = {}) {
    hostsim::PriceArrayValues values;
    values.bid = {bid, 5};
    values.offer = {"101", 6};
    values.last = {"100.5", 2};
    values.totalVolume = 40;
    values.status = status;
    return values;
  }

  std::unique_ptr<SessionPriceContext> context;
  TContractItem* march = nullptr;
  TContractItem* june = nullptr;
  TContractItem* corn = nullptr;
};

TEST_F(PriceMessagesTest, PriceArrayQueuesStatusTickerThenPrice) {
  const hostsim::ContractKey key{"EXA", "WHEAT", "MAR27"};
  Receive<TMPriceArray>(hostsim::PriceArrayMessage(key, Prices("100", 3)));
  EXPECT_EQ(Kinds(), (std::vector<std::int32_t>{nqStatusChange, nqTickerUpdate, nqPriceUpdate}));
  EXPECT_EQ(march->MarketStatus, 3);
  // Unchanged sides raise no ticker, and the unread price callback is not queued twice.
  Receive<TMPriceArray>(hostsim::PriceArrayMessage(key, Prices("100", 3)));
  EXPECT_TRUE(Kinds().empty());

  // Downloaded prices are stored without a callback.
  S().Downloading = true;
  Receive<TMPriceArray>(hostsim::PriceArrayMessage(key, Prices("99", 4)));
  S().Downloading = false;
  EXPECT_TRUE(Kinds().empty());
  EXPECT_EQ(march->GetPrice(0).Price, 99);
  EXPECT_EQ(march->MarketStatus, 4);
}

TEST_F(PriceMessagesTest, StatusOfAWholeExchangeOrCommodity) {
  struct Case {
    const char* what;
    std::string exchange;
    std::string commodity;
    std::int32_t status;
    std::vector<std::int32_t> statuses;  // march, june, corn
    std::vector<std::int32_t> kinds;
  };
  const std::vector<Case> cases = {
      // Only the subscribed contract is announced.
      {"exchange", "EXA", "", 2, {2, 2, 2}, {nqStatusChange}},
      {"commodity", "EXA", "CORN", 5, {2, 2, 5}, {}},
      {"unchanged", "EXA", "WHEAT", 2, {2, 2, 5}, {}},
      {"unknown commodity", "EXA", "RICE", 7, {2, 2, 5}, {}},
      {"unknown exchange", "EXB", "", 7, {2, 2, 5}, {}},
  };
  for (const Case& c : cases) {
    Receive<TMPriceArray>(hostsim::StatusMessage(c.exchange, c.commodity, c.status));
    EXPECT_EQ((std::vector<std::int32_t>{march->MarketStatus, june->MarketStatus, corn->MarketStatus}), c.statuses)
        << c.what;
    EXPECT_EQ(Kinds(), c.kinds) << c.what;
  }
  // No exchange is made for an unknown name.
  EXPECT_EQ(S().ExchangeQ->Count(), 1);
  // While downloading the status is not applied at all.
  S().Downloading = true;
  Receive<TMPriceArray>(hostsim::StatusMessage("EXA", "", 9));
  S().Downloading = false;
  EXPECT_EQ(march->MarketStatus, 2);
}

TEST_F(PriceMessagesTest, DepthNeedsTheMarketDepthRight) {
  const hostsim::ContractKey key{"EXA", "WHEAT", "MAR27"};
  const std::string variable = hostsim::VariableDepthMessage(key, "1", "1", {{"99", 4}, {"101", 3}}, {"100", 2});
  const std::string ten = hostsim::TenLevelDepthMessage(key, {{"99", 4}}, {{"101", 3}}, {"100", 2});
  S().DOMEnabled = false;
  Receive<TMVarDOM>(variable);
  Receive<TMDOM>(ten);
  EXPECT_TRUE(Kinds().empty());
  EXPECT_FALSE(march->HasPriceArray());

  S().DOMEnabled = true;
  Receive<TMVarDOM>(variable);
  EXPECT_EQ(Kinds(), (std::vector<std::int32_t>{nqTickerUpdate, nqDOMUpdate}));
  EXPECT_EQ(march->GetPrice(30).Price, 99);
  EXPECT_EQ(march->GetPrice(50).Price, 101);
  // Before any price array the ten-level form gives the best bid as the bid.
  Receive<TMDOM>(ten);
  EXPECT_EQ(Kinds(), (std::vector<std::int32_t>{nqTickerUpdate, nqDOMUpdate}));
  EXPECT_EQ(march->GetPrice(0).Price, 99);
  // The same again changes no bid and no last trade: no ticker.
  Receive<TMDOM>(ten);
  EXPECT_EQ(Kinds(), std::vector<std::int32_t>{nqDOMUpdate});
}

}  // namespace
}  // namespace razadur::testing
