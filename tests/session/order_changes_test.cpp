// Amendments, cancels and the amending list on a logged-on model session: the status by
// amendment matrix, parked changes going out once the host moves the order on, one cancel per
// snapshot, cancels nearest the market first, held orders cancelled locally, re-parenting and
// done-for-day.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "model/exchange_queue.h"
#include "model/price_updates.h"
#include "model/order_list.h"
#include "model/subscriptions.h"
#include "session/amending_orders.h"
#include "session/order_changes_fixture.h"

namespace razadur {
namespace {

using St = TOrderStatus;
using testing::OrderChangesTest;

// Copies the history in list order, where index 0 is the newest snapshot: a cancelled held order
// reads osCancHeldOrder, osHeldOrder. An ID without a history gives an empty vector, because the
// loop tests the pointer before it asks for the count.
std::vector<St> Statuses(TClassAPI& session, const std::string& id) {
  std::vector<St> statuses;
  const TOrderList* history = session.OrderQ->FindOrderList(id, false);
  for (std::int32_t i = 0; history != nullptr && i < history->Count(); ++i) {
    statuses.push_back(history->At(i)->OrderStatus);
  }
  return statuses;
}

TEST_F(OrderChangesTest, AmendByStatus) {
  struct Case {
    const char* name;
    St status;
    bool amendEnabled;
    bool postTradeRight;
    const char* price;
    std::int32_t lots;
    const char* account;
    std::int32_t result;
    bool sent;
  };
  // The rows are told apart by what differs from the reported order, which stands at price 100, 5
  // lots, account ACC1. Prices compare by value, so "100.00" is no change, and the row passes with
  // AmendEnabled off although its reference is new. On a filled order the account change is what
  // needs the post-trade right.
  const Case cases[] = {
      {"working, new price, amendable", St::osWorking, true, false, "101", 5, "ACC1", NQ_SUCCESS, true},
      {"working, new price, not amendable", St::osWorking, false, false, "101", 5, "ACC1", NQ_AMEND_NOT_ENABLED,
       false},
      {"working, new lots, not amendable", St::osWorking, false, false, "100", 6, "ACC1", NQ_AMEND_NOT_ENABLED, false},
      {"working, same price and lots, not amendable", St::osWorking, false, false, "100.00", 5, "ACC1", NQ_SUCCESS,
       true},
      {"part filled, bad price", St::osPart, true, false, "1O1", 5, "ACC1", NQ_INVALID_PRICE, false},
      {"working, no lots", St::osWorking, true, false, "100", 0, "ACC1", NQ_INVALID_LOTS, false},
      {"hidden part filled", St::osORPIPart, true, false, "101", 5, "ACC1", NQ_SUCCESS, true},
      {"filled, other account, no right", St::osFilled, true, false, "100", 5, "ACC2", NQ_AMEND_NOT_ENABLED, false},
      {"filled, other account, right", St::osFilled, true, true, "100", 5, "ACC2", NQ_SUCCESS, true},
      {"filled, same account, no right", St::osFilled, true, false, "100", 5, "ACC1", NQ_SUCCESS, true},
      {"cancelled", St::osCancelled, true, false, "100", 5, "ACC1", NQ_INVALID_ORDER_STATE, false},
      {"sent", St::osSent, true, false, "100", 5, "ACC1", NQ_INVALID_ORDER_STATE, false},
      {"unknown account", St::osWorking, true, false, "100", 5, "NOBODY", NQ_TRADER_NOT_FOUND, false},
  };
  // ACC2 has to exist before the loop. Without it the two filled rows that move the order to
  // another account could end in NQ_TRADER_NOT_FOUND, like the NOBODY row, and would not reach the
  // check of the post-trade right.
  AddAccount("ACC2", true);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets an ID of its own, 700, 701 and so on, so the history sizes checked below are
    // not raised by snapshots from an earlier row.
    const std::string id = std::to_string(700 + n++);
    commodity->Exchange->AmendEnabled = c.amendEnabled;
    S().PostTradeAmendEnabled = c.postTradeRight;
    Report(id, c.status);
    // The recorder keeps the frames of earlier rows, so a row is judged by how much the count
    // grows and not by the total.
    const std::size_t before = sender->sent.size();
    TAmendOrderRec record = AmendTo(c.price, c.lots, "NEWREF");
    std::strcpy(record.TraderAccount, c.account);
    EXPECT_EQ(Amend(id, record), c.result);
    EXPECT_EQ(sender->sent.size() - before, c.sent ? 1u : 0u);
    const std::vector<St> statuses = Statuses(S(), id);
    // An accepted amendment puts a second snapshot on top of the reported one. A refused amendment
    // must leave the history at its single entry.
    EXPECT_EQ(statuses.size(), c.result == NQ_SUCCESS ? 2u : 1u);
    if (c.sent) {
      EXPECT_EQ(sender->sent.back().code, "3302");
      EXPECT_EQ(sender->sent.back().orderID, id);
      EXPECT_EQ(statuses.front(), St::osAmendPending);
      // A hidden part filled order is amended without taking over the new reference, so the
      // reference check would fail for that row. The next test pins down what such an order keeps.
      if (c.status != St::osORPIPart) {
        EXPECT_EQ(S().OrderQ->GetCurrentOrder(id)->Reference(), "NEWREF");
      }
    }
  }
  EXPECT_EQ(S().AmendingOrders.Count(), 0u);
}

// The call succeeds, yet the requested price 105, 9 lots and reference R are dropped: the new
// snapshot still shows 100, 5 lots and an empty reference. A caller can't read NQ_SUCCESS as proof
// that the values were taken.
TEST_F(OrderChangesTest, HiddenPartFilledKeepsItsPriceAndLots) {
  commodity->Exchange->AmendEnabled = true;
  Report("710", St::osORPIPart, 100);
  ASSERT_EQ(Amend("710", AmendTo("105", 9, "R")), NQ_SUCCESS);
  const TOrderItem* amended = S().OrderQ->GetCurrentOrder("710");
  EXPECT_EQ(amended->Price, 100);
  EXPECT_EQ(amended->TargetLots, 5);
  EXPECT_EQ(amended->Reference(), "");
}

TEST_F(OrderChangesTest, QueuedOrderParksTheAmendmentAndTheLatestWins) {
  Report("720", St::osQueued);
  EXPECT_EQ(Amend("720", AmendTo("101", 5)), NQ_ORDER_HELD_IN_QUEUE);
  {
    // The second asks for another user, whom the amended order carries.
    TOrderSends sends;
    std::lock_guard lock(S().ModelLock);
    // The internal call runs under the model lock taken here, and reports its outgoing messages
    // through sends instead of transmitting them itself. Passing DESK2 makes the second request
    // distinguishable from the first by user as well as by price.
    EXPECT_EQ(AmendOrderInternal(S(), "720", AmendTo("102", 5), "DESK2", sends), NQ_ORDER_HELD_IN_QUEUE);
  }
  EXPECT_EQ(Statuses(S(), "720"), std::vector<St>{St::osQueued});
  ASSERT_EQ(S().AmendingOrders.Count(), 1u);
  const TAmendingEntry parked = *S().AmendingOrders.At(0);
  EXPECT_EQ(AmendingOrderID(parked), "720");
  EXPECT_EQ(std::string(parked.Amend.Price), "102");
  // The unary plus hands gtest a temporary value instead of a reference to the record's field.
  // Parking the second request leaves the countdown at its full starting value.
  EXPECT_EQ(+parked.Countdown, kAmendingCountdown);
  EXPECT_TRUE(sender->sent.empty());

  // The host's working reply lets the latest amendment go out, once.
  commodity->Exchange->AmendEnabled = true;
  // The status report is what triggers the parked change; the test makes no further amend call.
  // AmendEnabled has to be on by now, since moving the price from 100 to 102 on a working order is
  // refused otherwise.
  Report("720", St::osWorking);
  EXPECT_EQ(SentCodes(), std::vector<std::string>{"3302:720"});
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("720")->Price, 102);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("720")->UserName, "DESK2");
  EXPECT_EQ(S().AmendingOrders.Count(), 0u);
  Report("720", St::osWorking);
  // The entry left the list when it was sent, so a repeated working report finds nothing to send
  // and the count stays at one.
  EXPECT_EQ(sender->sent.size(), 1u);
}

// One order has a parked amendment and the other a parked cancel, so both actions are covered. A
// fill must clear the entry as well as suppress the frame, otherwise a later report could still
// pick it up.
TEST_F(OrderChangesTest, ParkedChangesOfAnOrderThatIsOverAreDropped) {
  Report("730", St::osQueued);
  Report("731", St::osQueued);
  ASSERT_EQ(Amend("730", AmendTo("101", 5)), NQ_ORDER_HELD_IN_QUEUE);
  ASSERT_EQ(Cancel("731"), NQ_ORDER_HELD_IN_QUEUE);
  Report("730", St::osFilled);
  Report("731", St::osFilled);
  EXPECT_TRUE(sender->sent.empty());
  EXPECT_EQ(S().AmendingOrders.Count(), 0u);
}

TEST_F(OrderChangesTest, ParkedCancelGoesOutOnceWhenTheOrderWorks) {
  Report("740", St::osQueued);
  Report("740", St::osSent);
  // Sent is not yet cancellable: parked; a second ask replaces the first.
  EXPECT_EQ(Cancel("740"), NQ_ORDER_HELD_IN_QUEUE);
  EXPECT_EQ(Cancel("740"), NQ_ORDER_HELD_IN_QUEUE);
  EXPECT_EQ(S().AmendingOrders.Count(), 1u);
  Report("740", St::osWorking);
  // 3303 is the cancel message, where an amendment goes out as 3302. Two requests were parked, but
  // the list held one entry, so one frame follows.
  EXPECT_EQ(SentCodes(), std::vector<std::string>{"3303:740"});
  EXPECT_EQ(S().AmendingOrders.Count(), 0u);
}

TEST_F(OrderChangesTest, ParkedCancelWithTwoSentEntriesSendsOneCancel) {
  Report("745", St::osSent);
  Report("745", St::osSent);
  ASSERT_EQ(Cancel("745"), NQ_ORDER_HELD_IN_QUEUE);
  {
    std::lock_guard lock(S().ModelLock);
    TOrderSends sends;
    // Runs the parked change directly, without a new report, while the history holds two osSent
    // snapshots. The order still can't be cancelled, so the entry must end up in the list exactly
    // once: not lost, and not doubled by the second snapshot.
    ProcessAmendingOrder(S(), "745", sends);
    // Whatever was collected is really transmitted here. Without this step the check for an empty
    // recorder would pass even if a cancel had been queued in sends.
    sends.SendAll(*S().OrderMessages, ThrottleWait::Never);
  }
  // Still sent: parked once more, nothing goes out twice.
  EXPECT_TRUE(sender->sent.empty());
  EXPECT_EQ(S().AmendingOrders.Count(), 1u);
}

TEST_F(OrderChangesTest, CancelTwiceSendsOneCancelAndNamesTheCancellingUser) {
  // The user is set to ENTERER so that the overwrite by the cancelling user shows. That overwrite
  // happens in the existing snapshot: the history stays at one entry, and the frame carries no Usr
  // field.
  Report("750", St::osWorking)->UserName = "ENTERER";
  EXPECT_EQ(Cancel("750"), NQ_SUCCESS);
  EXPECT_EQ(Cancel("750"), NQ_SUCCESS);
  EXPECT_EQ(SentCodes(), std::vector<std::string>{"3303:750"});
  const TOrderItem* stored = S().OrderQ->GetCurrentOrder("750");
  EXPECT_EQ(Statuses(S(), "750").size(), 1u);
  EXPECT_EQ(stored->UserName, "TRADER");
  EXPECT_EQ(sender->sent.front().text.find("Usr="), std::string::npos);
  // A new snapshot of the order can be cancelled again.
  Report("750", St::osPart);
  // The block on a second cancel belongs to the snapshot, not to the order ID. The part filled
  // report above brings a fresh snapshot, so this cancel goes out as the second frame.
  EXPECT_EQ(Cancel("750"), NQ_SUCCESS);
  EXPECT_EQ(sender->sent.size(), 2u);
}

TEST_F(OrderChangesTest, CancelByStatus) {
  struct Case {
    St status;
    const char* exchange;
    std::int32_t result;
    bool sent;
  };
  // Success does not imply a frame. Orders that are already cancelled or filled return NQ_SUCCESS
  // with nothing sent, and a rejected order is sent to the host on IFX but not on LME. Queued and
  // cancel-pending orders are parked instead.
  const Case cases[] = {
      {St::osWorking, "LME", NQ_SUCCESS, true},
      {St::osPart, "LME", NQ_SUCCESS, true},
      {St::osORPIPart, "LME", NQ_SUCCESS, true},
      {St::osRejected, "LME", NQ_SUCCESS, false},
      {St::osRejected, "IFX", NQ_SUCCESS, true},
      {St::osCancelled, "LME", NQ_SUCCESS, false},
      {St::osFilled, "LME", NQ_SUCCESS, false},
      {St::osQueued, "LME", NQ_ORDER_HELD_IN_QUEUE, false},
      {St::osCancelPending, "LME", NQ_ORDER_HELD_IN_QUEUE, false},
  };
  TCommodity* ifx = AddCommodity("IFX", "BR");
  TContractItem* ifxContract = AddContract(ifx, "F", "JUN27");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(n));
    const std::string id = std::to_string(800 + n++);
    TOrderItem* entry = Report(id, c.status);
    // Report takes no exchange, so the contract is swapped on the stored entry before the cancel
    // looks at it.
    if (std::string(c.exchange) == "IFX") entry->Contract = ifxContract;
    const std::size_t before = sender->sent.size();
    EXPECT_EQ(Cancel(id), c.result);
    EXPECT_EQ(sender->sent.size() - before, c.sent ? 1u : 0u);
    // Unlike an amendment, a cancel of these orders adds no snapshot of its own, whether it was
    // sent, parked or had nothing to do.
    EXPECT_EQ(Statuses(S(), id).size(), 1u);
  }
  // The account is shared by the orders of this test, so it becomes view only after the table has
  // run. A working order, which would otherwise be cancelled, is then refused.
  account->Tradable = false;
  Report("899", St::osWorking);
  EXPECT_EQ(Cancel("899"), NQ_VIEW_ONLY_ACCOUNT);
}

TEST_F(OrderChangesTest, CancelOfAHeldOrderAnnouncesTheCancelledStateAndReleasesItsPrices) {
  TOrderItem* held = Report("S1", St::osHeldOrder, 100, TPurchase::Buy, stop);
  ASSERT_NE(held, nullptr);
  // The subscription and the contract key are set up by hand to stand for what a held order has
  // taken. The cancel must give back both, as the two checks further down show.
  S().Subscriptions.Subscribe(*contract, false);
  S().OrderQ->AddHeldOrderContract("LMECUMAR27");
  ClearCallbacks();
  EXPECT_EQ(Cancel("S1"), NQ_SUCCESS);
  EXPECT_TRUE(sender->sent.empty());
  // The newest state comes first. The extra parentheses are needed because the preprocessor does
  // not treat braces as grouping, and the comma between the two statuses would otherwise split the
  // macro argument.
  EXPECT_EQ(Statuses(S(), "S1"), (std::vector<St>{St::osCancHeldOrder, St::osHeldOrder}));
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_STREQ(callbacks[0].OrderID, "S1");
  EXPECT_EQ(callbacks[0].Status, static_cast<std::uint8_t>(St::osCancHeldOrder));
  EXPECT_FALSE(S().Subscriptions.HasPriceSubscription(*contract));
  EXPECT_FALSE(S().OrderQ->HasHeldOrderContract("LMECUMAR27"));
  // Cancelled already: nothing more.
  EXPECT_EQ(Cancel("S1"), NQ_SUCCESS);
  EXPECT_EQ(Statuses(S(), "S1").size(), 2u);
}

TEST_F(OrderChangesTest, SelectionCancelsNearestTheMarketFirst) {
  contract->SetPriceValue(kBidSlot, 100, false, 10);
  Report("901", St::osWorking, 95);
  Report("902", St::osWorking, 100);
  Report("903", St::osWorking, 99);
  Report("904", St::osWorking, 250);  // more than 100% away: last
  Report("905", St::osWorking, 100, TPurchase::Sell);
  TOrderSends sends;
  // Side 1 selects the buys, so 905, a sell priced at the market, is left alone. With the bid at
  // 100 the buys at 100, 99 and 95 go in that order, and 250, which is 150% away, closes the list.
  CancelSelection buys{"ACC1", "LME", "CU", "MAR27", 1, false};
  {
    std::lock_guard lock(S().ModelLock);
    EXPECT_EQ(CancelOrdersInternal(S(), buys, "TRADER", "CancelOrders", sends), NQ_SUCCESS);
  }
  sends.SendAll(*S().OrderMessages, ThrottleWait::Never);
  EXPECT_EQ(SentCodes(), (std::vector<std::string>{"3303:902", "3303:903", "3303:901", "3303:904"}));

  // Under the user filter only the acting user's orders go.
  S().UserIDFilter = true;
  Report("906", St::osWorking, 100, TPurchase::Sell)->UserName = "OTHER";
  Report("907", St::osWorking, 100, TPurchase::Sell)->UserName = "TRADER";
  CancelSelection sells{"ACC1", "LME", "CU", "MAR27", 2, false};
  {
    std::lock_guard lock(S().ModelLock);
    EXPECT_EQ(CancelOrdersInternal(S(), sells, "TRADER", "CancelOrders", sends), NQ_SUCCESS);
  }
  sends.SendAll(*S().OrderMessages, ThrottleWait::Never);
  EXPECT_EQ(SentCodes().back(), "3303:907");
  // Four buys plus 907 make five. Order 905 and OTHER's 906 stay, and the four buys are not
  // repeated although the same sends object is used again, so SendAll must leave it empty.
  EXPECT_EQ(sender->sent.size(), 5u);

  std::lock_guard lock(S().ModelLock);
  CancelSelection unknown{"NOBODY", "", "", "", 3, true};
  EXPECT_EQ(CancelOrdersInternal(S(), unknown, "TRADER", "nqCancelAll", sends), NQ_TRADER_NOT_FOUND);
  CancelSelection noContract{"ACC1", "LME", "CU", "DEC99", 3, false};
  EXPECT_EQ(CancelOrdersInternal(S(), noContract, "TRADER", "CancelOrders", sends), NQ_UNKNOWN_CONTRACT);
  EXPECT_TRUE(sends.Empty());
}

TEST_F(OrderChangesTest, NearMarketKeys) {
  contract->SetPriceValue(kBidSlot, 100, false, 10);
  const TOrderItem* atMarket = Report("911", St::osWorking, 100);
  const TOrderItem* away = Report("912", St::osWorking, 95);
  const TOrderItem* sell = Report("913", St::osWorking, 95, TPurchase::Sell);  // no offer: d = 0
  EXPECT_EQ(NearMarketKey(*atMarket), "0000100.00");
  // A buy at 95 against a bid of 100 is 5% away, and 100 less 5 gives 95.00. The zero padding to a
  // fixed width lets the keys be compared as text, with a larger key meaning nearer to the market.
  EXPECT_EQ(NearMarketKey(*away), "0000095.00");
  EXPECT_EQ(NearMarketKey(*sell), "0000100.00");
  commodity->TickSize = 1;
  // The tick size decides the decimals of the key: with a tick of 1 the same order yields no
  // fraction.
  EXPECT_EQ(NearMarketKey(*away), "0000095");
  // Reading the best prices leaves the caller's change mask as it was.
  EXPECT_NE(contract->ChangeMask(), 0u);
}

TEST_F(OrderChangesTest, UnansweredParkedChangesFailAfterFiveHeartbeats) {
  Report("920", St::osQueued);
  ASSERT_EQ(Amend("920", AmendTo("101", 5)), NQ_ORDER_HELD_IN_QUEUE);
  ClearCallbacks();
  // The ticks are made by hand, so no time has to pass. Four of them return nothing; the fifth
  // returns the order ID and takes the entry out of the list.
  for (int tick = 0; tick < 4; ++tick) EXPECT_TRUE(S().AmendingOrders.Tick().empty());
  EXPECT_EQ(S().AmendingOrders.Tick(), std::vector<std::string>{"920"});
  EXPECT_EQ(S().AmendingOrders.Count(), 0u);
}

TEST_F(OrderChangesTest, ParkedChangeFollowsALocalOrderToItsHostID) {
  Report("N1", St::osQueued);
  ASSERT_EQ(Cancel("N1"), NQ_ORDER_HELD_IN_QUEUE);
  {
    std::lock_guard lock(S().ModelLock);
    // Renaming the history must also rename the parked entry. If that stayed under N1, the host's
    // report for 960 would find no cancel to send.
    S().OrderQ->RenameHistory(*S().OrderQ->FindOrderList("N1", false), "960");
  }
  EXPECT_EQ(S().AmendingOrders.IndexOfAmendingOrder("N1"), -1);
  EXPECT_EQ(S().AmendingOrders.IndexOfAmendingOrder("960"), 0);
  Report("960", St::osWorking);
  EXPECT_EQ(SentCodes(), std::vector<std::string>{"3303:960"});
}

TEST_F(OrderChangesTest, AmendingEntriesHoldTerminatedIDs) {
  // The blanks are trimmed and the rest is cut to ten characters, which leaves index 10 for the
  // terminator. A cancel has no amend record, hence the null pointer.
  const TAmendingEntry entry = MakeAmendingEntry(" 12345678901234 ", TAmendAction::Cancel, nullptr, "TRADER");
  EXPECT_EQ(AmendingOrderID(entry), "1234567890");
  EXPECT_EQ(entry.OrderID[10], '\0');
  EXPECT_EQ(+entry.Action, 2);
}

TEST_F(OrderChangesTest, HeldOrderAmendmentStaysHeldAndIsAnnounced) {
  commodity->Exchange->AmendEnabled = true;
  Report("S7", St::osHeldOrder, 100, TPurchase::Buy, stop);
  ClearCallbacks();
  // With no host involved, the new snapshot keeps osHeldOrder instead of going to osAmendPending,
  // and the change is announced by a callback straight away.
  ASSERT_EQ(Amend("S7", AmendTo("102", 5)), NQ_SUCCESS);
  EXPECT_TRUE(sender->sent.empty());
  const TOrderItem* amended = S().OrderQ->GetCurrentOrder("S7");
  EXPECT_EQ(amended->OrderStatus, St::osHeldOrder);
  EXPECT_EQ(amended->Price, 102);
  const auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_EQ(callbacks[0].Status, static_cast<std::uint8_t>(St::osHeldOrder));
}

TEST_F(OrderChangesTest, AmendWithATriggerThatNamesNoMomentFailsAndChangesNothing) {
  commodity->Exchange->AmendEnabled = true;
  for (const char* id : {"960", "S9"}) {
    SCOPED_TRACE(id);
    // The first letter of the ID picks the kind of order: S9 is a held stop, 960 a working limit
    // order. This takes the bad trigger through both the local and the host route.
    Report(id, id[0] == 'S' ? St::osHeldOrder : St::osWorking, 100, TPurchase::Buy, id[0] == 'S' ? stop : limit);
    ClearCallbacks();
    TAmendOrderRec record = AmendTo("101", 5);
    // Day, month, year: 31 February 2027 has the right shape but does not exist. The failure must
    // come before a snapshot, frame or callback is produced.
    std::strcpy(record.TriggerDate, "31022027");
    std::strcpy(record.TriggerTime, "120000");
    EXPECT_EQ(Amend(id, record), NQ_UNEXPECTED_ERROR);
    EXPECT_EQ(Statuses(S(), id).size(), 1u);
    EXPECT_TRUE(sender->sent.empty());
    EXPECT_TRUE(TakeOrderCallbacks().empty());
  }
}

TEST_F(OrderChangesTest, ViewOnlyAccountMayOnlyResendUnchanged) {
  account->Tradable = false;
  commodity->Exchange->AmendEnabled = true;
  Report("930", St::osWorking, 100);
  TAmendOrderRec same = AmendTo("100", 5, "ANY");
  EXPECT_EQ(Amend("930", same), NQ_SUCCESS);
  // The accepted amendment left the order amend-pending. Reporting it as working again makes sure
  // that the next refusal comes from the account and not from the order's state.
  Report("930", St::osWorking, 100);
  EXPECT_EQ(Amend("930", AmendTo("100", 6)), NQ_VIEW_ONLY_ACCOUNT);
}

TEST_F(OrderChangesTest, DoneForDayTogglesAndKeepsTheTrigger) {
  commodity->Exchange->AmendEnabled = true;
  TOrderItem* order = Report("940", St::osWorking, 0, TPurchase::Buy, aggregate);
  // The order stores its trigger date as year, month, day, while an amend record has the day
  // first. The toggle must bring the date through unchanged.
  order->TriggerDate = "20270315";
  order->TriggerTime = "143000";
  order->DoneForDay = 'N';
  order->ParentID = "";
  TOrderSends sends;
  std::lock_guard lock(S().ModelLock);
  EXPECT_EQ(DoneForDayInternal(S(), "940", sends), NQ_SUCCESS);
  const TOrderItem* toggled = S().OrderQ->GetCurrentOrder("940");
  EXPECT_EQ(toggled->DoneForDay, 'Y');
  EXPECT_EQ(toggled->TriggerDate, "20270315");
  EXPECT_EQ(toggled->TriggerTime, "143000");
  // A fresh working snapshot, now with the flag at Y, lets the second call show the way back to N.
  Report("940", St::osWorking, 0, TPurchase::Buy, aggregate)->DoneForDay = 'Y';
  EXPECT_EQ(DoneForDayInternal(S(), "940", sends), NQ_SUCCESS);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("940")->DoneForDay, 'N');
  Report("941", St::osWorking);
  EXPECT_EQ(DoneForDayInternal(S(), "941", sends), NQ_DONE_FOR_DAY_NOT_ALLOWED);
  // An order without a parent has nowhere to move from.
  EXPECT_EQ(ReParentInternal(S(), "941", "940", sends), NQ_INVALID_PARENT_ORDER);
}

TEST_F(OrderChangesTest, ReParentMovesARequestUnderAnAggregateOrderOnly) {
  commodity->Exchange->AmendEnabled = true;
  TOrderTypeItem* request = AddOrderType("CustReq", 26, 0);
  Report("950", St::osWorking, 0, TPurchase::Buy, aggregate);
  Report("951", St::osWorking, 0, TPurchase::Buy, aggregate);
  TOrderItem* child = Report("952", St::osWorking, 0, TPurchase::Buy, request);
  child->ParentID = "950";
  child->TriggerDate = "20270315";
  child->TriggerTime = "143000";
  TOrderSends sends;
  std::lock_guard lock(S().ModelLock);
  EXPECT_EQ(ReParentInternal(S(), "952", "951", sends), NQ_SUCCESS);
  const TOrderItem* moved = S().OrderQ->GetCurrentOrder("952");
  EXPECT_EQ(moved->ParentID, "951");
  EXPECT_EQ(moved->OrderStatus, St::osAmendPending);
  // The trigger goes through the local form and back unchanged.
  EXPECT_EQ(moved->TriggerDate, "20270315");
  EXPECT_EQ(moved->TriggerTime, "143000");
  // Moving the order under another parent is an amendment for the host, so a message is waiting in
  // sends; this test does not transmit it.
  EXPECT_FALSE(sends.Empty());
  // Neither a plain order as the parent nor one that is unknown.
  Report("952", St::osWorking, 0, TPurchase::Buy, request)->ParentID = "951";
  Report("953", St::osWorking);
  // 953 exists but is not an aggregate order, and 999 does not exist. Both give the same code, so
  // a caller can't tell the two cases apart.
  EXPECT_EQ(ReParentInternal(S(), "952", "953", sends), NQ_INVALID_PARENT_ORDER);
  EXPECT_EQ(ReParentInternal(S(), "952", "999", sends), NQ_INVALID_PARENT_ORDER);
}

TEST_F(OrderChangesTest, ResendingTheOrderAsItStandsChangesNothing) {
  TOrderItem* order = Report("960", St::osWorking, 100.25);
  order->TriggerDate = "20270315";
  order->TriggerTime = "143000";
  order->Priority = 2;
  // The record holds text and the order holds numbers, so 100.25 and the trigger have to survive
  // the conversion and still compare equal.
  EXPECT_FALSE(AmendDiffers(AmendRecordOf(*order), *order));
  TAmendOrderRec moved = AmendRecordOf(*order);
  std::strcpy(moved.TriggerTime, "000000");
  EXPECT_TRUE(AmendDiffers(moved, *order));
  TAmendOrderRec unreadable = AmendRecordOf(*order);
  std::strcpy(unreadable.Price, "abc");
  // A price that can't be read counts as a difference, so such a record is not mistaken for a
  // plain resend.
  EXPECT_TRUE(AmendDiffers(unreadable, *order));
}

}  // namespace
}  // namespace razadur
