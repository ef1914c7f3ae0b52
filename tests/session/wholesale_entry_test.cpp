// Wholesale trades through the wholesale exports against a session with reference data, both
// links up and the frames sent to the host recorded: the check table in its order with the
// order IDs it spends, the pair as it enters the queue and goes out as one 3310, the basis and
// against-actual fields, and a held pair of synthetic orders.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostsim/wholesale_blocks.h"
#include "link/logon_rights.h"
#include "model/order_queue.h"
#include "razadur.h"
#include "session/new_order_fixture.h"
#include "session/wholesale_entry.h"
#include "support/manual_clock.h"

namespace razadur {
namespace {

using hostsim::WholesaleBlocks;
using OS = TOrderStatus;

// The first value of the tag in a block; empty when absent.
std::string ValueIn(const hostsim::TagValues& block, std::string_view tag) {
  for (const auto& [name, value] : block) {
    if (name == tag) return value;
  }
  return {};
}

// Tells a tag written once from one repeated. ValueIn stops at the first match and cannot show
// that.
int CountIn(const hostsim::TagValues& block, std::string_view tag) {
  int count = 0;
  for (const auto& field : block) count += field.first == tag ? 1 : 0;
  return count;
}

class WholesaleEntryTest : public testing::NewOrderTest {
 protected:
  // Gives a second exchange its own commodity, contract and Limit type, so that a pair across two
  // exchanges can name an order that exists on ICE. The base set-up runs first because these
  // additions go into the session it makes.
  void SetUp() override {
    NewOrderTest::SetUp();
    TCommodity* brent = AddCommodity("ICE", "BR");
    AddContract(brent, "F", "MAR27");
    AddOrderType("ICE", "Limit", 2, 1);
  }

  // Starts from LimitBuy and changes only side and lots, so that the two orders of a pair differ
  // just in what the test sets.
  static TNewOrderRec Order(char side, std::int32_t lots) {
    TNewOrderRec record = LimitBuy();
    record.BuySell = side;
    record.Lots = lots;
    return record;
  }

  // Sends the pair through the export of its kind, with fixed values for the arguments the table
  // doesn't vary: 'N' for a plain crossing, and an empty but present detail record for basis,
  // since a null one is refused as an unexpected error. orderIDs may be null; otherwise it needs
  // room for 22 characters.
  std::int32_t Enter(WholesaleKind kind, const TNewOrderRec& primary, const TNewOrderRec& secondary,
                     char* orderIDs = nullptr) {
    switch (kind) {
      case WholesaleKind::Crossing: return nqAddCrossingOrder(&primary, &secondary, nullptr, orderIDs, 'N');
      case WholesaleKind::Block: return nqAddBlockOrder(&primary, &secondary, nullptr, orderIDs);
      case WholesaleKind::Basis: {
        const TBasisDetailRec basis{};
        return nqAddBasisOrder(&primary, &secondary, &basis, orderIDs);
      }
      case WholesaleKind::AgainstActual: return nqAddAAOrder(&primary, &secondary, "A1", "A2", orderIDs);
    }
    // Reached only by a value outside the four kinds; every case above returns.
    return -1;
  }

  // The blocks of the one wholesale message sent.
  WholesaleBlocks SentBlocks() {
    // Expects exactly one 3310 among the recorded frames, so a test that sends several must clear
    // the record between them.
    const auto frames = Sent("3310");
    EXPECT_EQ(frames.size(), 1u);
    // The expectation above records a failure but doesn't leave the function, so this keeps
    // frames[0] from being read when nothing was sent.
    if (frames.empty()) return {};
    return hostsim::SplitWholesaleBlocks(frames[0].payload);
  }
};

// Each row breaks one condition of an otherwise good pair and gives the code and the number of IDs
// taken from the pool. That number shows how far the entry got: 0 when it is refused before an ID
// is drawn, 1 when the second draw fails, 2 for whatever is checked after both draws. Drawn IDs
// are not returned on refusal.
TEST_F(WholesaleEntryTest, ChecksRunInTheirOrderAndBothIDsAreSpent) {
  using Edit = std::function<void(TClassAPI&, TNewOrderRec&, TNewOrderRec&)>;
  struct Row {
    const char* condition;
    WholesaleKind kind;
    // Receives the session, the primary and the secondary, in that order, after the standard state
    // is restored and before the pair is entered.
    Edit edit;
    std::int32_t code;
    std::int32_t idsSpent;
    // Expected in the trace (an unexpected error's text).
    const char* trace = "";
  };
  const auto text = [](auto& field, const char* value) { std::strcpy(field, value); };
  const Edit none = [](TClassAPI&, auto&, auto&) {};
  // In the edits below, s is the session where it names the first parameter and the secondary
  // order where it names the third.
  const Row rows[] = {
      {"not logged on", WholesaleKind::Crossing, [](TClassAPI& s, auto&, auto&) { s.LoggedOn = false; },
       NQ_NOT_LOGGED_ON, 0},
      {"host gives no IDs", WholesaleKind::Crossing,
       [](TClassAPI& s, auto&, auto&) {
         s.ClearNewOrderIDs();
         s.SetOrderIDRequestState(1);
       },
       NQ_DATABASE_DOWN, 0},
      {"only one ID left", WholesaleKind::Block,
       [](TClassAPI& s, auto&, auto&) {
         // Leaves a pool of one: the primary takes 900, the secondary finds nothing, and the pair
         // is refused with that ID spent.
         s.ClearNewOrderIDs();
         s.AddPreAllocatedOrderID("900");
         s.SetOrderIDRequestState(1);
       },
       NQ_DATABASE_DOWN, 1},
      {"host link down", WholesaleKind::Crossing,
       [](TClassAPI& s, auto&, auto&) { s.HostConnection.load()->Connected = false; }, NQ_TRANSACTION_SERVER_DOWN, 2},
      {"price link down while required", WholesaleKind::Basis,
       [](TClassAPI& s, auto&, auto&) {
         *GrantedFlagForBit(s, 7) = true;
         s.PriceConnection = nullptr;
       },
       NQ_MARKET_DATA_SERVER_DOWN, 2},
      {"crossing on two exchanges", WholesaleKind::Crossing,
       [&](TClassAPI&, auto&, auto& s) { text(s.Exchange, "ICE"); }, NQ_CROSSING_MARKETS_DIFFER, 2},
      {"block on two exchanges", WholesaleKind::Block, [&](TClassAPI&, auto& p, auto&) { text(p.Exchange, "ICE"); },
       NQ_CROSSING_MARKETS_DIFFER, 2},
      {"exchanges equal once trimmed", WholesaleKind::Crossing,
       [&](TClassAPI&, auto&, auto& s) { text(s.Exchange, " LME "); }, NQ_SUCCESS, 2},
      {"basis on two exchanges", WholesaleKind::Basis,
       [&](TClassAPI&, auto&, auto& s) {
         // The rule of one exchange holds for crossings and blocks but not for basis trades, so
         // this pair is accepted. The contract name changes along with the exchange because SetUp
         // put BR, not CU, on ICE.
         text(s.Exchange, "ICE");
         text(s.ContractName, "BR");
       },
       NQ_SUCCESS, 2},
      {"primary account unknown", WholesaleKind::Crossing,
       [&](TClassAPI&, auto& p, auto&) { text(p.TraderAccount, "NOSUCH"); }, NQ_UNEXPECTED_ERROR, 2,
       "Error Building Primary Order"},
      {"secondary price not a number", WholesaleKind::AgainstActual,
       [&](TClassAPI&, auto&, auto& s) { text(s.Price, "9x"); }, NQ_UNEXPECTED_ERROR, 2,
       "Error Building Secondary Order"},
      {"secondary trigger without its time", WholesaleKind::Block,
       [&](TClassAPI&, auto&, auto& s) { text(s.TriggerDate, "01022027"); }, NQ_UNEXPECTED_ERROR, 2,
       "Error Building SecondaryOrder"},
      {"only the secondary is synthetic", WholesaleKind::Crossing,
       [&](TClassAPI&, auto&, auto& s) {
         // The primary stays a Limit order, so one order would be held and the other sent; a pair
         // must be synthetic on both sides or on neither.
         text(s.OrderType, "SynthSL");
         text(s.Price2, "8999");
       },
       NQ_CROSSING_TYPES_DIFFER, 2},
      {"the pool is empty: local IDs only", WholesaleKind::AgainstActual,
       [](TClassAPI& s, auto&, auto&) {
         // A single order can be entered under a local ID, as the last test does with N1, but a
         // pair needs two host IDs and is refused.
         s.ClearNewOrderIDs();
         s.SetOrderIDRequestState(2);
       },
       NQ_DATABASE_DOWN, 0},
      {"crossing", WholesaleKind::Crossing, none, NQ_SUCCESS, 2},
      {"against-actual", WholesaleKind::AgainstActual, none, NQ_SUCCESS, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    // Undoes the previous row's edit, such as a logged-off session or an emptied pool; without it
    // one row's condition would decide the next row's code.
    Standard();
    TNewOrderRec primary = Order('B', 3);
    TNewOrderRec secondary = Order('S', 3);
    row.edit(S(), primary, secondary);
    // Counted after the edit, so IDs the edit itself removes are not taken for spent ones: the row
    // with one ID left goes from 1 to 0.
    const std::int32_t poolBefore = PoolCount();
    const std::size_t ordersBefore = static_cast<std::size_t>(S().OrderQ->Count());
    const std::size_t sentBefore = Sent("3310").size();
    char orderIDs[22];
    // Fills the buffer with a mark, so that a refused entry can be seen to have left it untouched.
    std::memset(orderIDs, 'u', sizeof orderIDs);
    EXPECT_EQ(Enter(row.kind, primary, secondary, orderIDs), row.code);
    EXPECT_EQ(poolBefore - PoolCount(), row.idsSpent);
    const bool accepted = row.code == NQ_SUCCESS;
    // Both orders or neither, and the message with them.
    EXPECT_EQ(static_cast<std::size_t>(S().OrderQ->Count()), ordersBefore + (accepted ? 2 : 0));
    EXPECT_EQ(Sent("3310").size(), sentBefore + (accepted ? 1 : 0));
    EXPECT_EQ(TakeOrderCallbacks().size(), accepted ? 2u : 0u);
    if (!accepted) {
      EXPECT_EQ(orderIDs[0], 'u');
    }
    // Several refusals share the unexpected-error code, and only the trace text tells them apart.
    // The texts must match to the letter: the price failure has "Secondary Order" and the trigger
    // failure "SecondaryOrder".
    if (*row.trace != '\0') {
      EXPECT_NE(TraceText().find(row.trace), std::string::npos);
    }
  }
  // Accepted pairs went out as 3310 alone, never also as single-order messages.
  EXPECT_TRUE(Sent("3301").empty());
  // Comes last because the rows need the session that is dropped here.
  ReplaceSession(nullptr);
  const TNewOrderRec record = LimitBuy();
  EXPECT_EQ(nqAddCrossingOrder(&record, &record, nullptr, nullptr, 'N'), NQ_NOT_INITIALISED);
}

TEST_F(WholesaleEntryTest, CrossingEntersBothOrdersLinkedAndSendsThemInOneMessage) {
  TNewOrderRec primary = Order('B', 3);
  TNewOrderRec secondary = Order('S', 3);
  std::strcpy(secondary.TraderAccount, "ACC2");
  std::strcpy(secondary.Price, "9000.25");
  // An ESA reference on the secondary only, a reference on the primary only: each stays in its
  // own order's block.
  std::strcpy(secondary.ESARef, "ESA-2");
  std::strcpy(primary.Reference, "REF-P");
  char orderIDs[22] = {};
  ASSERT_EQ(nqAddCrossingOrder(&primary, &secondary, nullptr, orderIDs, 'k'), NQ_SUCCESS);
  EXPECT_STREQ(orderIDs, "500");
  // The buffer holds two fields of 11 characters, so the second ID starts at offset 11 whatever
  // the length of the first.
  EXPECT_STREQ(orderIDs + 11, "501");

  const TOrderItem* p = S().OrderQ->GetCurrentOrder("500");
  const TOrderItem* s = S().OrderQ->GetCurrentOrder("501");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(s, nullptr);
  // The primary's own ID serves as the batch ID of both orders, which is what links them in the
  // queue.
  EXPECT_EQ(p->BatchID, "500");
  EXPECT_EQ(s->BatchID, "500");
  // 46 comes from the 'k' passed above; the same pair entered with 'N' gets 42 at the end of this
  // test.
  EXPECT_EQ(p->BatchType, "46");
  EXPECT_EQ(s->BatchType, "46");
  EXPECT_EQ(p->OrderStatus, OS::osQueued);
  EXPECT_EQ(s->BuySell, TPurchase::Sell);
  EXPECT_EQ(s->TraderAccount, other);
  EXPECT_TRUE(S().OrderQ->WatchLists().Queued.Contains(s));

  const auto frames = Sent("3310");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].locksFree);
  EXPECT_TRUE(Sent("3301").empty());
  const WholesaleBlocks blocks = SentBlocks();
  // Outside the order blocks there is only the message code, so no order field is shared between
  // the two.
  EXPECT_EQ(blocks.plain, (hostsim::TagValues{{"Msg", "3310"}}));
  ASSERT_EQ(blocks.orders.size(), 2u);
  EXPECT_TRUE(blocks.legs.empty());
  const auto& first = blocks.orders[0];
  const auto& second = blocks.orders[1];
  EXPECT_EQ(ValueIn(first, "OID"), "500");
  EXPECT_EQ(ValueIn(second, "OID"), "501");
  EXPECT_EQ(ValueIn(first, "TA"), "ACC1");
  EXPECT_EQ(ValueIn(second, "TA"), "ACC2");
  EXPECT_EQ(ValueIn(first, "BS"), "1");
  EXPECT_EQ(ValueIn(second, "BS"), "2");
  // The price entered as 9000.25 travels with eight decimals.
  EXPECT_EQ(ValueIn(second, "Pr"), "9000.25000000");
  EXPECT_EQ(ValueIn(first, "Usr"), "TRADER");
  for (const auto* block : {&first, &second}) {
    EXPECT_EQ(ValueIn(*block, "BtID"), "500");
    EXPECT_EQ(ValueIn(*block, "BtTy"), "46");
    EXPECT_EQ(CountIn(*block, "Mar"), 1);
    EXPECT_EQ(ValueIn(*block, "TLt"), "3");
  }
  EXPECT_EQ(ValueIn(first, "Ref"), "REF-P");
  EXPECT_EQ(ValueIn(second, "Ref"), "");
  EXPECT_EQ(ValueIn(first, "ERf"), "");
  EXPECT_EQ(ValueIn(second, "ERf"), "ESA-2");

  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 2u);
  EXPECT_STREQ(callbacks[0].OrderID, "500");
  EXPECT_STREQ(callbacks[1].OrderID, "501");
  EXPECT_EQ(callbacks[1].Status, static_cast<std::uint8_t>(OS::osQueued));

  // Any other fill-and-kill character is a plain crossing; no ID buffer, nothing written.
  ASSERT_EQ(nqAddCrossingOrder(&primary, &secondary, nullptr, nullptr, 'N'), NQ_SUCCESS);
  // The second pair drew 502 and 503, so the secondary is looked up under 503 and carries 502 as
  // its batch.
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("503")->BatchType, "42");
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("503")->BatchID, "502");
}

TEST_F(WholesaleEntryTest, BasisDetailsTravelInBothBlocksAndStayWithBothOrders) {
  const TNewOrderRec primary = Order('S', 2);
  const TNewOrderRec secondary = Order('B', 2);
  TBasisDetailRec basis{};
  std::strcpy(basis.ISINCode, "GB0001234567");
  std::strcpy(basis.CashPrice, "101.25");
  basis.Methodology = 'M';
  // A reference of its full width, without a NUL.
  std::memset(basis.BasisRef, 'R', sizeof basis.BasisRef);
  char orderIDs[22] = {};
  ASSERT_EQ(nqAddBasisOrder(&primary, &secondary, &basis, orderIDs), NQ_SUCCESS);
  const WholesaleBlocks blocks = SentBlocks();
  ASSERT_EQ(blocks.orders.size(), 2u);
  for (const auto& block : blocks.orders) {
    EXPECT_EQ(ValueIn(block, "BtTy"), "43");
    EXPECT_EQ(ValueIn(block, "ISI"), "GB0001234567");
    EXPECT_EQ(ValueIn(block, "CP"), "101.25");
    EXPECT_EQ(ValueIn(block, "Me"), "M");
    // All 21 characters arrive and nothing after them, so reading the field has to stop at its
    // width and not look for a NUL.
    EXPECT_EQ(ValueIn(block, "ReN"), std::string(21, 'R'));
  }
  for (const char* id : {orderIDs, orderIDs + 11}) {
    const TOrderItem* entry = S().OrderQ->GetCurrentOrder(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->ISINCode, "GB0001234567");
    EXPECT_EQ(entry->CashPrice, "101.25");
    EXPECT_EQ(entry->Methodology, 'M');
    EXPECT_EQ(entry->BasisRef, std::string(21, 'R'));
  }
  // The detail record is required, unlike the ID buffer, which may be null.
  EXPECT_EQ(nqAddBasisOrder(&primary, &secondary, nullptr, orderIDs), NQ_UNEXPECTED_ERROR);
}

TEST_F(WholesaleEntryTest, AgainstActualWritesTheBuyersValueFirst) {
  struct Case {
    char primarySide;
    const char* first;
    const char* second;
  };
  // The same two values are passed both times. With a buying primary the first block carries
  // AU-ONE and the second AU-TWO; with a selling primary they change places.
  for (const Case& c : {Case{'B', "AU-ONE", "AU-TWO"}, Case{'S', "AU-TWO", "AU-ONE"}}) {
    Standard();
    {
      // Drops the previous case's frame, as SentBlocks accepts only one 3310.
      std::lock_guard lock(testing::sentLock);
      testing::sent.clear();
    }
    const TNewOrderRec primary = Order(c.primarySide, 1);
    const TNewOrderRec secondary = Order(c.primarySide == 'B' ? 'S' : 'B', 1);
    ASSERT_EQ(nqAddAAOrder(&primary, &secondary, "AU-ONE", "AU-TWO", nullptr), NQ_SUCCESS);
    const WholesaleBlocks blocks = SentBlocks();
    ASSERT_EQ(blocks.orders.size(), 2u);
    EXPECT_EQ(ValueIn(blocks.orders[0], "AUs"), c.first);
    EXPECT_EQ(ValueIn(blocks.orders[1], "AUs"), c.second);
    EXPECT_EQ(ValueIn(blocks.orders[0], "BtTy"), "45");
  }
}

// Both orders stay in the queue under local S IDs, wait for their trigger and send nothing to the
// host.
TEST_F(WholesaleEntryTest, PairOfSyntheticOrdersIsHeldWithSubscriptionsAndNothingSent) {
  TNewOrderRec primary = Order('B', 2);
  std::strcpy(primary.OrderType, "SynthSL");
  std::strcpy(primary.Price2, "8999");
  primary.TriggerNow = 'Y';
  TNewOrderRec secondary = primary;
  secondary.BuySell = 'S';
  // The copy above took over the primary's 'Y'; resetting it leaves one order asking for an
  // immediate check.
  secondary.TriggerNow = 'N';
  char orderIDs[22] = {};
  ASSERT_EQ(nqAddBlockOrder(&primary, &secondary, nullptr, orderIDs), NQ_SUCCESS);
  EXPECT_STREQ(orderIDs, "S1");
  EXPECT_STREQ(orderIDs + 11, "S2");
  // The drawn host IDs are spent all the same.
  EXPECT_EQ(PoolCount(), 18);
  EXPECT_TRUE(Sent("3310").empty());
  const TOrderItem* p = S().OrderQ->GetCurrentOrder("S1");
  const TOrderItem* s = S().OrderQ->GetCurrentOrder("S2");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(p->OrderStatus, OS::osHeldOrder);
  EXPECT_EQ(s->BatchID, "S1");
  EXPECT_EQ(s->BatchType, "44");
  EXPECT_GT(s->UpdateSequence, p->UpdateSequence);
  // Each held order takes its own subscription, even when both watch the same contract.
  EXPECT_EQ(future->PriceSubscriptionCount, 2);
  EXPECT_TRUE(S().OrderQ->HasHeldOrderContract(HeldOrderContractKey(*future)));
  // Only the order that asked is checked at once, after both callbacks were queued.
  EXPECT_EQ(probe->triggerChecks, std::vector<std::string>{"S1"});
  EXPECT_EQ(probe->callbacksAtCheck, 2u);
  // Both subscriptions are in place before the check runs, so an order that fires at once meets a
  // pair already fully set up.
  EXPECT_EQ(probe->subscriptionsAtCheck, 2);
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 2u);
  EXPECT_EQ(callbacks[0].Status, static_cast<std::uint8_t>(OS::osHeldOrder));
  EXPECT_STREQ(callbacks[1].OrderID, "S2");
}

// The fault: an option order joined its account's margin orders before the queue kept it, so a
// refused pair left a margin item behind for an order that does not exist. Only kept orders
// join them.
TEST_F(WholesaleEntryTest, OnlyKeptOptionOrdersJoinTheMarginOrders) {
  *GrantedFlagForBit(S(), 9) = true;
  probe->optionMargin = true;
  TNewOrderRec primary = Order('B', 1);
  std::strcpy(primary.ContractDate, "MAR27 C 9000");
  TNewOrderRec secondary = primary;
  secondary.BuySell = 'S';
  // Only the secondary is bad, so the refusal comes after the primary was found good, the moment
  // at which it could have joined the margin orders too early.
  std::strcpy(secondary.Price, "x");
  EXPECT_EQ(nqAddCrossingOrder(&primary, &secondary, nullptr, nullptr, 'N'), NQ_UNEXPECTED_ERROR);
  EXPECT_TRUE(probe->marginUpdated.empty());
  std::strcpy(secondary.Price, "12");
  char orderIDs[22] = {};
  ASSERT_EQ(nqAddCrossingOrder(&primary, &secondary, nullptr, orderIDs, 'N'), NQ_SUCCESS);
  const std::vector<const TOrderItem*> kept = {S().OrderQ->GetCurrentOrder(orderIDs),
                                               S().OrderQ->GetCurrentOrder(orderIDs + 11)};
  // Compares pointers, so the margin update must receive the very entries the queue keeps, primary
  // first.
  EXPECT_EQ(probe->marginUpdated, kept);
}

// The fault: each order of the pair was matched against the caller's orders waiting for a host
// ID, so a waiting order alike in every compared field (the same second on the clock) was
// renamed to the primary's ID and the two merged into one history.
TEST_F(WholesaleEntryTest, PairIsNeverMergedIntoAWaitingLocalOrder) {
  testing::ManualClock clock;
  // With the pool empty the single order below gets the local ID N1 and waits. The two host IDs
  // are added only afterwards, so they are there for the pair while N1 is still waiting.
  S().ClearNewOrderIDs();
  S().SetOrderIDRequestState(-1);
  const TNewOrderRec primary = Order('B', 3);
  char waiting[11] = {};
  ASSERT_EQ(nqAddOrder(&primary, waiting), NQ_SUCCESS);
  EXPECT_STREQ(waiting, "N1");
  S().AddPreAllocatedOrderID("800");
  S().AddPreAllocatedOrderID("801");
  const TNewOrderRec secondary = Order('S', 3);
  char orderIDs[22] = {};
  ASSERT_EQ(nqAddBlockOrder(&primary, &secondary, nullptr, orderIDs), NQ_SUCCESS);
  EXPECT_STREQ(orderIDs, "800");
  ASSERT_NE(S().OrderQ->GetCurrentOrder("N1"), nullptr);
  // One entry in the history of 800 means the waiting order was not folded into it.
  EXPECT_EQ(S().OrderQ->FindOrderList("800", false)->Count(), 1);
  const auto callbacks = TakeOrderCallbacks();
  // One callback for the single order and two for the pair. The second belongs to the primary and
  // names 800 as its old ID as well; a merge would have shown N1 there.
  ASSERT_EQ(callbacks.size(), 3u);
  EXPECT_STREQ(callbacks[1].OldOrderID, "800");
}

}  // namespace
}  // namespace razadur
