// The wholesale order message as built from two snapshots: each order's fields in its own
// block of group 2 with its own figures, and the off-market leg fills of a strategy in group 0.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/wholesale_blocks.h"
#include "link/recording_order_sender.h"
#include "link/wholesale_messages.h"
#include "model/order_fixture.h"

namespace razadur {
namespace {

using hostsim::TagValues;

std::vector<std::string> TagsOf(const TagValues& block) {
  std::vector<std::string> tags;
  for (const auto& field : block) tags.push_back(field.first);
  return tags;
}

std::string ValueIn(const TagValues& block, std::string_view tag) {
  for (const auto& [name, value] : block) {
    if (name == tag) return value;
  }
  return {};
}

class WholesaleMessageTest : public testing::OrderTest {
 protected:
  std::unique_ptr<TOrderItem> Order(const std::string& id, TTraderAccountItem* owner, TPurchase side) {
    auto item = Snapshot(id, TOrderStatus::osQueued);
    item->TraderAccount = owner;
    item->BuySell = side;
    item->TargetLots = 5;
    item->UserName = "TRADER";
    item->DateClientSent = "20270105";
    item->TimeClientSent = "101112";
    item->BatchID = "700";
    item->BatchType = "42";
    return item;
  }

  hostsim::WholesaleBlocks Blocks(const TSendHostMessage& message) {
    return hostsim::SplitWholesaleBlocks(message.MessageText());
  }

  // A strategy of the futures contract's commodity whose legs name single-leg contracts.
  TContractItem* Strategy(const std::vector<TContractLeg>& legs) {
    TContractItem* strategy = AddContract(future->Commodity(), "SF", "JUN27-SEP27");
    strategy->DeltaList().SetLegs(legs);
    return strategy;
  }

  testing::RecordingSender sender;
};

TEST_F(WholesaleMessageTest, EachOrderWritesItsOwnFieldsAndFiguresInItsOwnBlock) {
  sender.optionMargin = true;
  sender.accountMargins = {{"ACC1", 100}, {"ACC2", 250.5}};
  auto primary = Order("700", account, TPurchase::Buy);
  auto secondary = Order("701", other, TPurchase::Sell);
  primary->Contract = option;
  secondary->Contract = option;
  primary->GoodTillDate = "20270131";
  secondary->ESARef = "ESA-2";
  TMSQTVSendWholesaleOrder message;
  message.BuildOrder(*primary, *secondary, sender);

  const hostsim::WholesaleBlocks blocks = Blocks(message);
  EXPECT_EQ(blocks.plain, (TagValues{{"Msg", "3310"}}));
  ASSERT_EQ(blocks.orders.size(), 2u);
  // Fields that neither order has (a linked order, a reference, a trigger) are absent. One
  // that only the primary has stays in its block; one that only the secondary has is written
  // empty in the primary's block, never as the primary's value.
  const std::vector<std::string> secondaryTags = {"OID", "Usr", "TA", "OTy", "TID", "Ex", "C", "CD", "BS",
                                                  "Pr", "Pr2", "TLt", "CTX", "PnL", "Mar", "OPr", "XR", "Bid",
                                                  "Ofr", "Pri", "BtID", "BtTy", "BtCt", "ERf"};
  std::vector<std::string> primaryTags = secondaryTags;
  primaryTags.insert(primaryTags.begin() + 19, "GTD");
  EXPECT_EQ(TagsOf(blocks.orders[0]), primaryTags);
  EXPECT_EQ(TagsOf(blocks.orders[1]), secondaryTags);
  EXPECT_EQ(ValueIn(blocks.orders[0], "ERf"), "");
  EXPECT_EQ(ValueIn(blocks.orders[1], "ERf"), "ESA-2");
  EXPECT_EQ(ValueIn(blocks.orders[0], "GTD"), "20270131000000");
  EXPECT_EQ(ValueIn(blocks.orders[0], "Mar"), "100.00000000");
  EXPECT_EQ(ValueIn(blocks.orders[1], "Mar"), "250.50000000");
  EXPECT_EQ(ValueIn(blocks.orders[0], "OPr"), "2.50000000");
  EXPECT_EQ(ValueIn(blocks.orders[0], "BS"), "1");
  EXPECT_EQ(ValueIn(blocks.orders[1], "BS"), "2");
  EXPECT_EQ(ValueIn(blocks.orders[1], "TA"), "ACC2");
  EXPECT_EQ(ValueIn(blocks.orders[1], "CTX"), "20270105101112");
  EXPECT_EQ(ValueIn(blocks.orders[1], "PnL"), "-1234");
  EXPECT_EQ(sender.marginCalls, (std::vector<std::string>{"account:700", "account:701"}));
  // The premium is figured at the order's own price, unconverted.
  EXPECT_EQ(sender.premiumPrices, (std::vector<double>{9000.5, 9000.5}));

  // A futures contract carries no premium, even with the right.
  primary->Contract = future;
  secondary->Contract = future;
  TMSQTVSendWholesaleOrder plain;
  plain.BuildOrder(*primary, *secondary, sender);
  EXPECT_EQ(plain.Fields.FieldCount("OPr"), 0);

  secondary->TraderAccount = nullptr;
  TMSQTVSendWholesaleOrder broken;
  EXPECT_THROW(broken.BuildOrder(*primary, *secondary, sender), std::runtime_error);
}

TEST_F(WholesaleMessageTest, StrategyCarriesOneOffMarketFillPerLegAndSide) {
  TContractItem* june = AddContract(future->Commodity(), "F", "JUN27");
  TContractItem* september = AddContract(future->Commodity(), "F", "SEP27");
  june->DeltaList().SetLegs({{"F", "JUN27", "", "", ""}});
  september->DeltaList().SetLegs({{"F", "SEP27", "", "", ""}});
  // The second leg's ratio is not a number: it counts as 1.
  TContractItem* strategy = Strategy({{"SF", "JUN27", "", "", "2"}, {"SF", "SEP27", "", "", "x"}});
  auto primary = Order("700", account, TPurchase::Buy);
  auto secondary = Order("701", other, TPurchase::Sell);
  primary->Contract = strategy;
  secondary->Contract = strategy;
  TLegPrices prices;
  prices[0] = "0.5";
  prices[1] = std::string(21, '7');
  TMSQTVSendWholesaleOrderWithLegs message;
  message.BuildOrders(*primary, *secondary, prices, sender);

  const hostsim::WholesaleBlocks blocks = Blocks(message);
  ASSERT_EQ(blocks.orders.size(), 2u);
  ASSERT_EQ(blocks.legs.size(), 4u);
  struct Expected {
    const char* number;
    const char* side;
    const char* date;
    const char* filled;
    std::string price;
    const char* orderID;
    const char* leg;
  };
  const Expected expected[] = {
      {"1", "1", "JUN27", "10", "0.5", "700", "1"},
      {"2", "2", "JUN27", "10", "0.5", "701", "1"},
      {"3", "1", "SEP27", "5", std::string(21, '7'), "700", "2"},
      {"4", "2", "SEP27", "5", std::string(21, '7'), "701", "2"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TagValues& leg = blocks.legs[i];
    const Expected& e = expected[i];
    EXPECT_EQ(leg, (TagValues{{"Ex", "LME"},
                              {"TdID", "OFFMARKET"},
                              {"FNo", e.number},
                              {"C", "CU"},
                              {"CD", e.date},
                              {"BS", e.side},
                              {"Fil", e.filled},
                              {"Pr", e.price},
                              {"OID", e.orderID},
                              {"FTy", "52"},
                              {"Leg", e.leg}}));
  }
  // The leg fills follow both orders' blocks.
  const std::string text = message.MessageText();
  EXPECT_LT(text.find("<SG=2"), text.find("<SG=0"));

  // A plain contract has no leg fills.
  primary->Contract = future;
  secondary->Contract = future;
  TMSQTVSendWholesaleOrderWithLegs single;
  single.BuildOrders(*primary, *secondary, prices, sender);
  EXPECT_EQ(single.GroupFields.Count(), 0u);
}

// The caller prices sixteen legs: a strategy with more never reads past them.
TEST_F(WholesaleMessageTest, LegsPastTheSixteenPricedAreLeftOut) {
  std::vector<TContractLeg> legs(20, TContractLeg{"SF", "JUN27", "", "", "1"});
  TContractItem* strategy = Strategy(legs);
  auto primary = Order("700", account, TPurchase::Buy);
  auto secondary = Order("701", other, TPurchase::Sell);
  primary->Contract = strategy;
  secondary->Contract = strategy;
  TLegPrices prices;
  prices.fill("1");
  TMSQTVSendWholesaleOrderWithLegs message;
  message.BuildOrders(*primary, *secondary, prices, sender);
  const hostsim::WholesaleBlocks blocks = Blocks(message);
  ASSERT_EQ(blocks.legs.size(), 32u);
  EXPECT_EQ(ValueIn(blocks.legs.back(), "Leg"), "16");
  // No contract matches the legs: each leg is the strategy itself.
  EXPECT_EQ(ValueIn(blocks.legs.back(), "CD"), "JUN27-SEP27");
}

}  // namespace
}  // namespace razadur
