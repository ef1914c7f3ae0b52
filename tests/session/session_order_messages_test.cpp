// The margin and premium figures the session gives the order messages it builds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/order_messages.h"
#include "model/fill.h"
#include "model/fill_positions.h"
#include "model/model_positions.h"
#include "model/order_fixture.h"
#include "session/session_order_messages.h"

namespace razadur::testing {
namespace {

constexpr std::size_t kOptionMarginFlag = 5;

// ACC1 is 5 lots long in the future; margin 100 a lot; point value 10, USD at 2.
class SessionOrderMessagesTest : public OrderTest {
 protected:
  void SetUp() override {
    OrderTest::SetUp();
    TCommodity* commodity = future->Commodity();
    commodity->OnePoint = 10;
    commodity->Currency = "USD";
    auto rate = std::make_unique<TExchangeRate>();
    rate->Currency = "USD";
    rate->Rate = 2;
    usd = rate.get();
    S().ExchangeRateQ->AddItem(std::move(rate));
    account->MarginRating = "R";
    auto rating = std::make_unique<TMarginRating>();
    rating->Rating = "R";
    rating->MarginReq = 100;
    rating->MarginPC = 100;
    rating->CommodityIndicator = " ";
    S().MarginRatingQ->AddItem(std::move(rating));
    fill.FillID = "F1";
    fill.SetAccountName("ACC1");
    fill.BuySell = TPurchase::Buy;
    fill.Lots = 5;
    fill.Price = 9000;
    fill.FillType = TFillType::fltpFILL;
    fill.SetContract(future);
    ApplyReceivedFill(*S().PositionModel, fill);
    sender = std::make_unique<SessionOrderMessages>(S());
  }
  void TearDown() override {
    sender.reset();
    OrderTest::TearDown();
  }

  std::string Field(const TOrderItem& item, const char* tag) {
    TMSQTVSendOrder message;
    message.BuildOrder(kNewOrderCode, item, *sender);
    return message.Fields.GetFieldValue(tag, 0);
  }

  TFill fill;
  TExchangeRate* usd = nullptr;
  std::unique_ptr<SessionOrderMessages> sender;
};

TEST_F(SessionOrderMessagesTest, NewOrdersCarryTheAccountsMarginWithTheOrder) {
  auto sell = Snapshot("A1", TOrderStatus::osIllegal, 7, 7);
  sell->BuySell = TPurchase::Sell;
  // 5 long selling 7: the long of 5 is the larger side.
  EXPECT_EQ(sender->MarginFigure(*sell, "", -7), 500);
  EXPECT_EQ(Field(*sell, "Mar"), "500.00000000");
  auto buy = Snapshot("A2", TOrderStatus::osIllegal, 3, 3);
  EXPECT_EQ(Field(*buy, "Mar"), "800.00000000");
}

TEST_F(SessionOrderMessagesTest, OptionPremiumOfOneLotAndNoFigureWithoutARate) {
  S().GrantedFlags[kOptionMarginFlag] = true;
  auto buy = Snapshot("A3", TOrderStatus::osIllegal, 1, 1);
  buy->Contract = option;
  buy->Price = 4.5;
  // 10 x 1 x 4.5 / 2.
  EXPECT_EQ(Field(*buy, "OPr"), "22.50000000");
  // The option is the order's only margin-relevant contract: its premium is the margin.
  EXPECT_EQ(Field(*buy, "Mar"), "22.50000000");
  EXPECT_EQ(sender->OptionPremium(*option, TPurchase::Sell, 4.5), 0);
  // Without a rate neither figure is a number: both go out as 0.
  usd->Rate = 0;
  EXPECT_EQ(Field(*buy, "OPr"), "0.00000000");
  EXPECT_EQ(Field(*buy, "Mar"), "0.00000000");
}

}  // namespace
}  // namespace razadur::testing
