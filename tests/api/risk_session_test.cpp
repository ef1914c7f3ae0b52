// Margin and risk figures end to end against the simulated host: the downloaded accounts
// (loss limit 10000, rating R1), the commodity's rating (1000 a lot) and exchange rate (1.25),
// a start-of-day long and a working order entered through the export, read back through the
// margin and risk exports with hand-computed figures.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/position_desk.h"
#include "hostsim/price_feed.h"
#include "model/order_queue.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

const std::string kExchange = hostsim::ExchangeName(0);
const std::string kCommodity = hostsim::CommodityName(0);
const std::string kFuture = hostsim::FutureName(0);
const std::string kAccount = hostsim::AccountName(0);

class RiskSessionTest : public SimulatedSessionTest {
 protected:
  // 5 long at 100 at the start of the day; the feed's last trade is 104.
  std::vector<std::string> Download(std::vector<std::string> reference) override {
    hostsim::PriceArrayValues prices;
    prices.last = {"104", 1};
    feed.SetPrices({kExchange, kCommodity, kFuture}, prices);
    return hostsim::WithPayloadsBeforeComplete(
        std::move(reference),
        {hostsim::PositionPayload({kExchange, kCommodity, kFuture, kAccount, 5, 0, "100"}, 3676)});
  }

  // A sell order of 4 lots at 102, entered through the export and left working by the host.
  void EnterWorkingSell() {
    desk.ScriptNextOrder({hostsim::DeskStep::Working()});
    TNewOrderRec order{};
    std::strcpy(order.TraderAccount, kAccount.c_str());
    std::strcpy(order.OrderType, "LIMIT");
    std::strcpy(order.Exchange, kExchange.c_str());
    std::strcpy(order.ContractName, kCommodity.c_str());
    std::strcpy(order.ContractDate, kFuture.c_str());
    order.BuySell = 'S';
    std::strcpy(order.Price, "102");
    order.Lots = 4;
    char orderID[11] = {};
    ASSERT_EQ(nqAddOrder(&order, orderID), NQ_SUCCESS);
    const std::string id = orderID;
    ASSERT_TRUE(WaitFor(
        [&] {
          TClassAPI& session = *Session();
          std::lock_guard lock(session.ModelLock);
          const TOrderItem* current = session.OrderQ->GetCurrentOrder(id);
          return current != nullptr && current->OrderStatus == TOrderStatus::osWorking;
        },
        kLimit));
  }

  bool WaitForLastTrade() {
    return WaitFor(
        [] {
          TPriceRec prices;
          return nqGetPriceForContract(kExchange.c_str(), kCommodity.c_str(), kFuture.c_str(), &prices) ==
                     NQ_SUCCESS &&
                 std::string(prices.Prices[5].Price) == "104";
        },
        kLimit);
  }

  std::string MarginForTrade(std::int32_t lots) {
    char margin[21] = "untouched";
    EXPECT_EQ(nqMarginForTrade(kExchange.c_str(), kCommodity.c_str(), kFuture.c_str(), kAccount.c_str(), &lots, "",
                               "102", margin),
              NQ_SUCCESS);
    return margin;
  }

  using RiskExport = int32_t (*)(const char*, const char*, const char*, const char*, char*);
  std::string Figure(RiskExport call, bool wholeAccount) {
    char result[21] = "untouched";
    EXPECT_EQ(call(kExchange.c_str(), wholeAccount ? "" : kCommodity.c_str(), wholeAccount ? "" : kFuture.c_str(),
                   kAccount.c_str(), result),
              NQ_SUCCESS);
    return result;
  }

  hostsim::PriceFeed feed{priceServer};
};

TEST_F(RiskSessionTest, FiguresOfADownloadedPositionAndAWorkingOrder) {
  ASSERT_TRUE(WaitForLastTrade());
  ASSERT_NO_FATAL_FAILURE(EnterWorkingSell());
  // 5 long, 4 selling, 1000 a lot. A buy of 2 reaches 7 long against 5; a sale of 4 more
  // reaches 3 short, less than the 5 long.
  EXPECT_EQ(MarginForTrade(2), "2000");
  EXPECT_EQ(MarginForTrade(-4), "0");
  EXPECT_EQ(MarginForTrade(-8), "2000");
  // Margin 5 x 1000; profit 5 x (104 - 100) x 25 = 500, 400 at the rate of 1.25; loss limit
  // 10000.
  EXPECT_EQ(Figure(nqBuyingPowerUsed, true), "-46");
  EXPECT_EQ(Figure(nqBuyingPowerRemaining, true), "54");
  // (500 - 5000) / (10000 x 1.25)
  EXPECT_EQ(Figure(nqBuyingPowerUsed, false), "-36");
  // 500 / (10000 x 1.25)
  EXPECT_EQ(Figure(nqPLBurnRate, false), "4");
  // 5000 / (10000 + 400)
  EXPECT_EQ(Figure(nqOpenPositionExposure, true), "48.0769230769231");
  EXPECT_EQ(Figure(nqOpenPositionExposure, false), "48.0769230769231");
}

}  // namespace
}  // namespace razadur::testing
