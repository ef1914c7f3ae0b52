/*
 * Applies market price updates to a contract and checks which numbered price slots, flags and
 * change reports result. SetUp gives each test a fresh contract, but within a test the state
 * builds up, so the order of the Apply calls matters. In particular, a price array marks the
 * contract, and the depth updates applied after it may no longer write some of the slots they
 * could fill before. Settlement and generic prices choose their slot by a type number.
 */
#include "model/price_updates.h"

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace razadur::testing {
namespace {

class PriceUpdatesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    contract = AddContract(AddCommodity("EXA", "WHEAT"), "F", "MAR27");
  }

  // Bid volume 4, the offer of 101 and the reference of 100 stay fixed, so two calls differ just
  // in what the test passes.
  static TPriceArrayFields Array(std::string_view bid, std::string_view last, std::int32_t lastVolume,
                                 std::int32_t total) {
    TPriceArrayFields fields;
    fields.bid = {bid, 4};
    fields.offer = {"101", 6};
    fields.last = {last, lastVolume};
    fields.totalVolume = total;
    fields.reference = "100";
    return fields;
  }

  TContractItem* contract = nullptr;
};

TEST_F(PriceUpdatesTest, PriceArrayWritesEveryGroupAndReportsChangedSides) {
  TPriceArrayFields fields = Array("99.5", "100", 2, 10);
  fields.slot2 = {"98", 1};
  fields.slot4Volume = 7;
  fields.slot29 = "0";
  fields.priceStatus = 3;
  fields.status = 5;
  // Set before the array is applied because slots 72 and 73 are derived from it: reference 100
  // plus 2 gives 102, and 100 minus 2 gives 98.
  contract->ExecutionDiff = 2;
  TPriceChanges changes = ApplyPriceArray(*contract, fields);
  EXPECT_TRUE(changes.bid && changes.offer && changes.last && changes.lastTradeWritten && changes.statusChanged);
  EXPECT_EQ(contract->GetPrice(0).Price, 99.5);
  EXPECT_EQ(contract->GetPrice(0).Volume, 4);
  EXPECT_EQ(contract->GetPrice(2).Price, 98);
  EXPECT_EQ(contract->GetPrice(4).Volume, 7);
  EXPECT_EQ(contract->GetPrice(25).Volume, 10);
  EXPECT_EQ(contract->GetPrice(72).Price, 102);
  EXPECT_EQ(contract->GetPrice(73).Price, 98);
  // A zero settlement price leaves the slot alone.
  EXPECT_EQ(contract->GetPrice(kSettlementSlot).Blank, 1);
  EXPECT_EQ(contract->PriceStatus, 3);
  EXPECT_EQ(contract->MarketStatus, 5);
  EXPECT_EQ(contract->PriceFlags, kHasBid | kHasOffer | kHasLastTrade | kHadPriceArray);

  // The same again: nothing changed, and the repeated last trade is not written.
  changes = ApplyPriceArray(*contract, fields);
  EXPECT_FALSE(changes.bid || changes.offer || changes.last || changes.lastTradeWritten || changes.statusChanged);
  // Slot 6 is blank after one trade and gets a price with the second, so it shows whether the
  // repeat counted as a new trade.
  EXPECT_EQ(contract->GetPrice(6).Blank, 1);

  // A new total volume with the same last trade is a new trade at the same price.
  fields.totalVolume = 12;
  changes = ApplyPriceArray(*contract, fields);
  EXPECT_TRUE(changes.lastTradeWritten);
  // lastTradeWritten reports that a trade was recorded, last that its value differs. Total volume
  // going from 10 to 12 sets the first and not the second.
  EXPECT_FALSE(changes.last);
  EXPECT_EQ(contract->GetPrice(6).Price, 100);
}

TEST_F(PriceUpdatesTest, EurexKeepsTheLastTradeVolume) {
  TContractItem* eurex = AddContract(AddCommodity("Eurex", "BUND"), "F", "MAR27");
  ApplyPriceArray(*eurex, Array("1", "100", 5, 1));
  ApplyPriceArray(*eurex, Array("1", "101", 9, 2));
  EXPECT_EQ(eurex->GetPrice(5).Price, 101);
  // Price arrays move the last price here but leave its volume at 0, although 5 and then 9 were
  // passed.
  EXPECT_EQ(eurex->GetPrice(5).Volume, 0);
  // Its depth messages deliver the volume even after a price array.
  const TPriceLevel last{"101", 9};
  EXPECT_TRUE(ApplyVariableDepth(*eurex, {}, {}, last).last);
  EXPECT_EQ(eurex->GetPrice(5).Volume, 9);
}

TEST_F(PriceUpdatesTest, VariableDepthWritesItsLevelsAndBlanksTheRest) {
  const std::vector<TPriceLevel> full(20, TPriceLevel{"50", 1});
  // Fills all 20 levels per side, slots 30 to 49 and 50 to 69, so the shorter message that follows
  // has old levels to blank.
  ApplyVariableDepth(*contract, full, full, {});
  const std::vector<TPriceLevel> bids = {{"10", 1}, {"9", 2}, {"8", 3}, {"7", 4}, {"6", 5}};
  const std::vector<TPriceLevel> offers = {{"11", 1}, {"12", 2}, {"13", 3}, {"14", 4}, {"15", 5}};
  // Takes out the changes recorded by the fill, so the mask checked at the end belongs to the
  // second message.
  contract->TakeChangeMask();
  const TPriceChanges changes = ApplyVariableDepth(*contract, bids, offers, {"10.5", 3});
  for (std::size_t slot = 30; slot < 70; ++slot) {
    const bool written = (slot >= 30 && slot <= 34) || (slot >= 50 && slot <= 54);
    EXPECT_EQ(contract->GetPrice(slot).Blank, written ? 0 : 1) << slot;
  }
  EXPECT_EQ(contract->GetPrice(34).Price, 6);
  EXPECT_EQ(contract->GetPrice(54).Volume, 5);
  // Each level compares with the level it replaced.
  EXPECT_EQ(contract->GetPrice(30).HourAndDirection & 0xC0, kPriceDown);
  EXPECT_TRUE(changes.last);
  // The best bid did change in slot 30, but variable depth does not report it as a bid change.
  EXPECT_FALSE(changes.bid);
  EXPECT_EQ(contract->ChangeMask(), 0x1800u | 0x20u);
}

TEST_F(PriceUpdatesTest, DepthLastTradeDefersToThePriceArray) {
  EXPECT_TRUE(ApplyVariableDepth(*contract, {}, {}, {"10", 2}).last);
  // A repeated trade and a trade with volume 0 are both refused. Once an array has delivered 12,
  // even the valid trade 13 with volume 4 is refused and slot 5 keeps 12.
  EXPECT_FALSE(ApplyVariableDepth(*contract, {}, {}, {"10", 2}).last);
  EXPECT_FALSE(ApplyVariableDepth(*contract, {}, {}, {"11", 0}).last);
  ApplyPriceArray(*contract, Array("1", "12", 1, 1));
  EXPECT_FALSE(ApplyVariableDepth(*contract, {}, {}, {"13", 4}).last);
  EXPECT_EQ(contract->GetPrice(5).Price, 12);
}

TEST_F(PriceUpdatesTest, TenLevelDepthGivesTheBidOnlyBeforeAPriceArray) {
  const std::vector<TPriceLevel> bids(10, TPriceLevel{"20", 3});
  const std::vector<TPriceLevel> offers(10, TPriceLevel{"21", 3});
  EXPECT_TRUE(ApplyTenLevelDepth(*contract, bids, offers, {}).bid);
  EXPECT_EQ(contract->GetPrice(0).Price, 20);
  EXPECT_EQ(contract->GetPrice(59).Price, 21);
  ApplyPriceArray(*contract, Array("19", "1", 1, 1));
  const std::vector<TPriceLevel> higher(10, TPriceLevel{"22", 3});
  // Before the array the top level also fed slot 0. Afterwards 22 reaches depth slot 30 alone, and
  // slot 0 keeps the array's 19.
  EXPECT_FALSE(ApplyTenLevelDepth(*contract, higher, offers, {}).bid);
  EXPECT_EQ(contract->GetPrice(0).Price, 19);
  EXPECT_EQ(contract->GetPrice(30).Price, 22);
}

TEST_F(PriceUpdatesTest, SettlementTypes) {
  struct Case {
    std::int32_t type;
    const char* price;
    double value;
    SettlementKind kind;
    // Empty when the type stores nothing; value is then not checked.
    std::optional<std::size_t> slot;
  };
  const Case cases[] = {
      {7, "95.5", 95.5, SettlementKind::Stored, 75},
      {21, "96", 96, SettlementKind::Stored, 70},
      {22, "97", 97, SettlementKind::Stored, 71},
      {24, "98", 98, SettlementKind::Stored, 77},
      {25, "99", 99, SettlementKind::Stored, 76},
      {33, "1", 1, SettlementKind::Ignored, std::nullopt},
      {38, "1", 1, SettlementKind::Ignored, std::nullopt},
      {29, "1", 1, SettlementKind::Invalid, std::nullopt},
      {99, "1", 1, SettlementKind::Invalid, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplySettlement(*contract, c.type, c.price), c.kind) << c.type;
    if (c.slot) {
      EXPECT_EQ(contract->GetPrice(*c.slot).Price, c.value) << c.type;
    }
  }
}

TEST_F(PriceUpdatesTest, ExecutionDifferenceRoundsHalfToEven) {
  // Slots 72 and 73 are computed around the reference, so it has to be there first.
  contract->SetPrice(kReferenceSlot, "100", 0);
  struct Case {
    const char* price;
    std::int32_t diff;
  };
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A number too large for 32 bits and
  // text that is no number both give 0.
  const Case cases[] = {{"2.5", 2}, {"3.5", 4}, {"-2.5", -2}, {"0.49", 0}, {"1e300", 0}, {"x", 0}};
  for (const Case& c : cases) {
    contract->ExecutionDiff = 0;
    EXPECT_EQ(ApplySettlement(*contract, 23, c.price), SettlementKind::ExecutionDiff);
    EXPECT_EQ(contract->ExecutionDiff, c.diff) << c.price;
    EXPECT_EQ(contract->GetPrice(72).Price, 100 + c.diff) << c.price;
    EXPECT_EQ(contract->GetPrice(73).Price, 100 - c.diff) << c.price;
  }
}

TEST_F(PriceUpdatesTest, ListsDropEntriesWithoutVolume) {
  // X2 and X3 are dropped for volumes 0 and -1. The buyer's name loses its outer blanks, while an
  // entry's code keeps them.
  ApplyAtBest(*contract, 1.5, 2.5, " AB ", "CD ", {{"X1 ", 5, "B"}, {"X2", 0, "S"}, {"X3", -1, "S"}});
  ASSERT_EQ(contract->Market().AtBest.size(), 1u);
  EXPECT_EQ(contract->Market().AtBest[0].Code, "X1 ");
  EXPECT_EQ(contract->Market().LastBuyer, "AB");
  EXPECT_EQ(contract->Market().AtBestOffer, 2.5);
  ApplySubscriberDepth(*contract, {{10, 0, "A", "B"}, {11, 3, "C", "S"}});
  ASSERT_EQ(contract->Market().SubscriberDepth.size(), 1u);
  EXPECT_EQ(contract->Market().SubscriberDepth[0].Price, 11);
}

TEST_F(PriceUpdatesTest, GenericSlotsByTypeAndSide) {
  struct Case {
    std::int32_t type;
    std::int32_t side;
    std::optional<std::size_t> slot;
  };
  // Type 26 uses the side itself as slot and type 27 adds 4, so side 2 gives 6. Sides 0 and 5 and
  // type 28 have no slot.
  const Case cases[] = {{26, 1, 1}, {26, 4, 4}, {27, 1, 5}, {27, 2, 6}, {27, 4, 8}, {26, 5, std::nullopt}, {26, 0, std::nullopt}, {28, 1, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(GenericSlot(c.type, c.side), c.slot) << c.type << "/" << c.side;
  // Reading before any generic price arrived allocates nothing and shows zeros.
  EXPECT_EQ(contract->GetGenericPrice(6).Price, 0);
  // Differs from GetPrice, where a slot not yet written reads as blank.
  EXPECT_EQ(contract->GetGenericPrice(6).Blank, 0);
}

}  // namespace
}  // namespace razadur::testing
