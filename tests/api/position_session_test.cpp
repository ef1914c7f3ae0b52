// Fills and positions end to end against the simulated host: start-of-day positions in the
// download, the fills of an entered order and a repeated fill, an end-of-day report, read back
// through the fill and position exports with hand-computed figures, and the same figures after
// a restart from the data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/position_desk.h"
#include "hostsim/price_feed.h"
#include "link/position_messages.h"
#include "model/contract_queue.h"
#include "model/order_queue.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

const std::string kExchange = hostsim::ExchangeName(0);
const std::string kCommodity = hostsim::CommodityName(0);
const std::string kFuture = hostsim::FutureName(0);
const std::string kAccount0 = hostsim::AccountName(0);
const std::string kAccount1 = hostsim::AccountName(1);
const std::string kAccount2 = hostsim::AccountName(2);

// The figures the exports give for one account in the future.
struct Figures {
  std::string profit, openProfit, total, average;
  std::int32_t buys = 0, sells = 0, openLong = 0, openShort = 0, totalBuys = 0, totalSells = 0;
  char consolidatedSide = 0;
  std::int32_t consolidatedLots = 0;
  std::string consolidatedPrice;

  bool operator==(const Figures&) const = default;
};

void PrintTo(const Figures& f, std::ostream* out) {
  *out << "profit " << f.profit << " " << f.buys << "/" << f.sells << ", open " << f.openProfit << " " << f.openLong
       << "/" << f.openShort << ", total " << f.total << " " << f.totalBuys << "/" << f.totalSells << ", average "
       << f.average << ", consolidated " << f.consolidatedSide << " " << f.consolidatedLots << " at "
       << f.consolidatedPrice;
}

class PositionSessionTest : public SimulatedSessionTest {
 protected:
  // Start-of-day positions before the download's end: 5 long at 100 for the first account, 2
  // short at 101 for the second. The feed's last trade for the future is 104.
  std::vector<std::string> Download(std::vector<std::string> reference) override {
    hostsim::PriceArrayValues prices;
    prices.last = {"104", 1};
    prices.bid = {"103", 5};
    prices.offer = {"105", 5};
    feed.SetPrices({kExchange, kCommodity, kFuture}, prices);
    return hostsim::WithPayloadsBeforeComplete(
        std::move(reference), {hostsim::PositionPayload(Position(kAccount0, 5, 0, "100"), 3676),
                               hostsim::PositionPayload(Position(kAccount1, 0, 2, "101"), 3677)});
  }

  static hostsim::DeskPosition Position(const std::string& account, int longLots, int shortLots,
                                        const std::string& price) {
    return {kExchange, kCommodity, kFuture, account, longLots, shortLots, price};
  }
  hostsim::DeskFill Fill(const std::string& id, int lots, const std::string& price) const {
    hostsim::DeskFill fill;
    fill.fillID = id;
    fill.exchange = kExchange;
    fill.commodity = kCommodity;
    fill.contractDate = kFuture;
    fill.buySell = 2;
    fill.lots = lots;
    fill.price = price;
    fill.orderID = orderID_;
    fill.account = kAccount0;
    fill.user = kUser;
    return fill;
  }

  // A sell order of 4 lots at 102 for the first account, entered through the export; the host
  // answers it working, fills 3 lots at 102 and then the last lot at 103.
  std::string EnterFilledOrder() {
    desk.ScriptNextOrder({hostsim::DeskStep::Working(), hostsim::DeskStep::PartFill(3, {}, "102"),
                          hostsim::DeskStep::Fill({}, "103")});
    TNewOrderRec order{};
    std::strcpy(order.TraderAccount, kAccount0.c_str());
    std::strcpy(order.OrderType, "LIMIT");
    std::strcpy(order.Exchange, kExchange.c_str());
    std::strcpy(order.ContractName, kCommodity.c_str());
    std::strcpy(order.ContractDate, kFuture.c_str());
    order.BuySell = 'S';
    std::strcpy(order.Price, "102");
    order.Lots = 4;
    char orderID[11] = {};
    EXPECT_EQ(nqAddOrder(&order, orderID), NQ_SUCCESS);
    EXPECT_TRUE(desk.WaitIdle(kLimit));
    orderID_ = orderID;
    return orderID_;
  }
  std::int32_t OrderFills() {
    TClassAPI& session = *Session();
    std::lock_guard lock(session.ModelLock);
    const TOrderItem* order = session.OrderQ->GetCurrentOrder(orderID_);
    return order != nullptr ? order->NoOfFills : -1;
  }

  void RegisterFills() {
    ASSERT_EQ(nqRegisterFillCallback(nqFill, Recorder<nqFill>()), NQ_SUCCESS);
  }
  // The fill IDs of the fill callbacks so far.
  std::vector<std::string> Announced() {
    for (auto& entry : Deliveries::Instance().Take()) {
      if (entry.kind == nqFill) announced.push_back(entry.text(offsetof(nqFillCallbackRecord, FillID)));
    }
    return announced;
  }
  bool WaitForAnnounced(std::size_t count) {
    return WaitFor([&] { return Announced().size() >= count; }, kLimit);
  }
  std::int32_t FillCount() {
    std::int32_t count = -1;
    EXPECT_EQ(nqCountFills(&count), NQ_SUCCESS);
    return count;
  }
  // The future's last trade has come from the feed.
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

  Figures FiguresOf(const std::string& account) {
    Figures f;
    const char* ex = kExchange.c_str();
    const char* co = kCommodity.c_str();
    const char* cd = kFuture.c_str();
    TPositionRec position;
    EXPECT_EQ(nqGetContractPosition(ex, co, cd, account.c_str(), &position), NQ_SUCCESS);
    f.profit = position.Profit;
    f.buys = position.Buys;
    f.sells = position.Sells;
    EXPECT_EQ(nqGetOpenPosition(ex, co, cd, account.c_str(), &position), NQ_SUCCESS);
    f.openProfit = position.Profit;
    f.openLong = position.Buys;
    f.openShort = position.Sells;
    EXPECT_EQ(nqGetTotalPosition(account.c_str(), &position), NQ_SUCCESS);
    f.total = position.Profit;
    f.totalBuys = position.Buys;
    f.totalSells = position.Sells;
    char average[21];
    EXPECT_EQ(nqGetAveragePrice(ex, co, cd, account.c_str(), average), NQ_SUCCESS);
    f.average = average;
    TFillRec fill{};
    EXPECT_EQ(nqgetConsolidatedPosition(ex, co, cd, account.c_str(), 0, &fill), NQ_SUCCESS);
    f.consolidatedSide = fill.BuySell;
    f.consolidatedLots = fill.Lots;
    f.consolidatedPrice = fill.Price;
    return f;
  }

  hostsim::PriceFeed feed{priceServer};
  hostsim::PositionDesk positionDesk{hostServer};
  std::vector<std::string> announced;
  std::string orderID_;
};

TEST_F(PositionSessionTest, FillsRepeatsAndPositionReportsReachTheExportsAndSurviveARestart) {
  RegisterFills();
  // The downloaded start-of-day positions are stored, not announced, and subscribe the future.
  EXPECT_EQ(FillCount(), 2);
  TFillRec fill;
  const std::string sodID = StartOfDayFillID(kAccount0, kExchange, kCommodity, kFuture);
  ASSERT_EQ(nqGetFillByID(sodID.c_str(), &fill), NQ_SUCCESS);
  EXPECT_EQ(fill.BuySell, 'B');
  EXPECT_EQ(+fill.Lots, 5);
  ASSERT_TRUE(WaitForLastTrade());

  const std::string id = EnterFilledOrder();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(WaitForAnnounced(2));
  const std::string first = id + "-1";
  const std::string second = id + "-2";
  // The host sends the first fill again; then the third account's end-of-day position: 2 long
  // at 99.
  ASSERT_TRUE(positionDesk.SendFill(Fill(first, 3, "102")));
  ASSERT_TRUE(positionDesk.SendEndOfDay(Position(kAccount2, 2, 0, "99")));
  ASSERT_TRUE(WaitForAnnounced(4));
  const std::string eodID = EndOfDayFillID(kAccount2, kExchange, kCommodity, kFuture);
  EXPECT_EQ(Announced(), (std::vector<std::string>{first, second, first, eodID}));
  EXPECT_EQ(FillCount(), 5);
  EXPECT_EQ(OrderFills(), 2);
  ASSERT_EQ(nqGetFillByID(first.c_str(), &fill), NQ_SUCCESS);
  EXPECT_EQ(std::string(fill.OrderID), id);
  EXPECT_EQ(fill.BuySell, 'S');
  EXPECT_EQ(+fill.Lots, 3);
  EXPECT_STREQ(fill.Price, "102");
  TOrderDetailRec order{};
  ASSERT_EQ(nqGetOrderByID(id.c_str(), &order, 0), NQ_SUCCESS);
  EXPECT_EQ(order.Status, 8);  // filled

  // By hand, one point being worth 25 and the account's currency rate 1.25:
  // start of day 5 bought at 100; 3 sold at 102 realise 5 x 2 = 10 points, 1 sold at 103
  // another (5 - 3) x 1 = 2; the lot left open (bought at 100) is valued at the last trade 104:
  // (12 + (5 - 4) x (104 - 103)) x 25 = 325, the open lot (104 - 100) x 25 = 100, in the
  // account's currency 325 / 1.25 = 260.
  const Figures firstAccount{"325", "100", "260", "100", 5, 4, 1, 0, 5, 4, 'B', 5, "100"};
  // 2 short at 101: (0 - 2) x (104 - 101) x 25 = -150 both ways; -150 / 1.25 = -120.
  const Figures secondAccount{"-150", "-150", "-120", "101", 0, 2, 0, 2, 0, 2, 'S', 2, "101"};
  // 2 long at 99 from the end-of-day report: 2 x (104 - 99) x 25 = 250, 200 in the currency;
  // no start-of-day position.
  const Figures thirdAccount{"250", "250", "200", "99", 2, 0, 2, 0, 2, 0, 'B', 0, "0"};
  EXPECT_EQ(FiguresOf(kAccount0), firstAccount);
  EXPECT_EQ(FiguresOf(kAccount1), secondAccount);
  EXPECT_EQ(FiguresOf(kAccount2), thirdAccount);

  // A restart: the data files give the fills and the positions back, and the future its
  // prices; the host sends nothing but the end of the download.
  nqLogOff();
  const int fullDownloads = logonHost.FullDownloads();
  StartSession(true);
  RegisterFills();
  EXPECT_EQ(logonHost.FullDownloads(), fullDownloads);
  EXPECT_EQ(FillCount(), 5);
  EXPECT_EQ(OrderFills(), 2);
  ASSERT_TRUE(WaitForLastTrade());
  EXPECT_EQ(FiguresOf(kAccount0), firstAccount);
  EXPECT_EQ(FiguresOf(kAccount1), secondAccount);
  EXPECT_EQ(FiguresOf(kAccount2), thirdAccount);
}

}  // namespace
}  // namespace razadur::testing
