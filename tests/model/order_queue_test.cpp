// The order queue: the reconciliation rules, the watch lists, matching a local order to its
// host ID, the stored form, and snapshots added on one thread while another reads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "base/callback_queue.h"
#include "model/order_queue.h"
#include "order_fixture.h"

namespace razadur {
namespace {

using OS = TOrderStatus;
using testing::EarlierOrderSection;
using testing::RecordingOrderContext;

// Tests how the order queue merges incoming reports into histories. Seed puts entries into a
// history as they are, so a test can start from a chosen state and pass one report through Add,
// where the status may be rewritten, the entry hidden or older entries changed. Add also feeds the
// watch lists, which count down on Tick and raise failure callbacks, and the context logs the
// margin, account and amend requests. Further tests give local orders their host ID, save and load
// the queue, and add reports on one thread while others read under the model lock.
struct Lots {
  OS status;
  std::int32_t target = 10;
  std::int32_t actual = 10;
  std::int32_t filled = 0;
};

class OrderQueueTest : public testing::OrderTest {
 protected:
  // Entries stored as they are, oldest first, without reconciliation.
  void Seed(const std::string& id, const std::vector<Lots>& oldestFirst) {
    // Goes to the history directly and not through the queue's Add, so statuses stay as given, no
    // watch list changes and no update sequence is drawn.
    TOrderList* history = orders->FindOrderList(id, true);
    for (const Lots& lots : oldestFirst) {
      history->AddOrder(Snapshot(id, lots.status, lots.target, lots.actual, lots.filled));
    }
  }

  std::vector<OS> StatusesOf(const TOrderList* history) {
    std::vector<OS> statuses;
    for (std::int32_t i = 0; i < history->Count(); ++i) statuses.push_back(history->At(i)->OrderStatus);
    return statuses;
  }

  // Empties the callback queue while reading it, so a second call reports just what was raised in
  // between.
  std::vector<std::int32_t> FailureKinds() {
    std::vector<std::int32_t> kinds;
    while (auto record = TakeCallback()) kinds.push_back(record->kind);
    return kinds;
  }
};

TEST_F(OrderQueueTest, ReconciliationRules) {
  struct Case {
    const char* name;
    std::vector<Lots> history;  // oldest first
    // Unset lots are 10 target, 10 actual and 0 filled, so a row spells out numbers just where
    // they matter to the rule.
    Lots incoming;
    OS expected;
    // The entry was stored below the current one, which stays in charge of the order.
    bool hidden;
    // Separate from hidden: a hidden-type report after a fill becomes the current entry and is
    // quiet all the same.
    bool quiet;
    std::vector<OS> after;  // the history afterwards, newest first
  };
  // Three groups are easy to confuse. A cancel with 4 actual lots against 10 on a working order
  // turns into osCancelPending, but is taken as is after a cancel or on a new order. A working
  // report with 8 lots keeps an amend pending if the order had been working before, and is
  // accepted if it had just been sent. A fill of 5 under a hidden fill of 8 is hidden itself,
  // while a fill of 8 over hidden fills of 5 and 7 becomes current, drops the older one and
  // promotes the other.
  const Case cases[] = {
      {"cancel after fill keeps the fill current", {{OS::osFilled, 10, 10, 10}}, {OS::osCancelled, 10, 10, 0}, OS::osCancelled, true, true, {OS::osFilled, OS::osCancelled}},
      {"cancel confirmation", {{OS::osWorking}}, {OS::osCancelled, 10, 10, 10}, OS::osCancelled, false, false, {OS::osCancelled, OS::osWorking}},
      {"mid-cancel becomes cancel pending", {{OS::osWorking, 10, 10, 0}}, {OS::osCancelled, 10, 4, 0}, OS::osCancelPending, false, false, {OS::osCancelPending, OS::osWorking}},
      {"cancel after cancel accepted as is", {{OS::osCancelled}}, {OS::osCancelled, 10, 4, 0}, OS::osCancelled, false, false, {OS::osCancelled, OS::osCancelled}},
      {"cancel of a new order accepted as is", {}, {OS::osBalCancelled, 10, 4, 2}, OS::osBalCancelled, false, false, {OS::osBalCancelled}},
      {"amend confirmed, no fills", {{OS::osWorking}, {OS::osAmendPending}}, {OS::osWorking, 10, 10, 0}, OS::osWorking, false, false, {OS::osWorking, OS::osAmendPending, OS::osWorking}},
      {"amend confirmed with fills", {{OS::osAmendPending}}, {OS::osWorking, 10, 10, 2}, OS::osPart, false, false, {OS::osPart, OS::osAmendPending}},
      {"amend still pending", {{OS::osWorking}, {OS::osAmendPending}}, {OS::osWorking, 10, 8, 0}, OS::osAmendPending, false, false, {OS::osAmendPending, OS::osAmendPending, OS::osWorking}},
      {"working after amend of a sent order", {{OS::osSent}, {OS::osAmendPending}}, {OS::osWorking, 10, 8, 0}, OS::osWorking, false, false, {OS::osWorking, OS::osAmendPending, OS::osSent}},
      {"part then working with the same fill", {{OS::osPart, 10, 10, 4}}, {OS::osWorking, 10, 10, 4}, OS::osWorking, false, false, {OS::osWorking, OS::osWorking}},
      {"sent while amending", {{OS::osAmendPending}}, {OS::osSent}, OS::osAmendPending, false, false, {OS::osAmendPending, OS::osAmendPending}},
      {"filled below a larger hidden fill", {{OS::osORPIFilled, 10, 10, 8}, {OS::osWorking}}, {OS::osFilled, 10, 10, 5}, OS::osORPIFilled, true, true, {OS::osWorking, OS::osORPIFilled, OS::osORPIFilled}},
      {"filled above the hidden fills",
       {{OS::osORPIFilled, 10, 10, 5}, {OS::osORPIFilled, 10, 10, 7}, {OS::osWorking}},
       {OS::osFilled, 10, 10, 8},
       OS::osFilled,
       false,
       false,
       {OS::osFilled, OS::osFilled, OS::osWorking}},
      {"filled takes the lots of an earlier fill", {{OS::osFilled, 10, 10, 10}}, {OS::osFilled, 10, 0, 0}, OS::osFilled, false, false, {OS::osFilled, OS::osFilled}},
      {"part below a larger hidden part", {{OS::osORPIPart, 10, 10, 6}, {OS::osWorking}}, {OS::osPart, 10, 10, 4}, OS::osORPIPart, true, true, {OS::osWorking, OS::osORPIPart, OS::osORPIPart}},
      {"part above a single hidden part", {{OS::osORPIPart, 10, 10, 2}, {OS::osWorking}}, {OS::osPart, 10, 10, 4}, OS::osPart, false, false, {OS::osPart, OS::osWorking}},
      {"hidden report after a fill", {{OS::osFilled}}, {OS::osORPIFilled, 10, 6, 6}, OS::osORPIFilled, false, true, {OS::osORPIFilled, OS::osFilled}},
      {"hidden report of fewer lots", {{OS::osWorking, 10, 10, 5}}, {OS::osORPIPart, 10, 6, 3}, OS::osORPIPart, false, true, {OS::osORPIPart, OS::osWorking}},
      {"hidden report of more lots", {{OS::osWorking, 10, 10, 2}}, {OS::osORPIPart, 10, 6, 3}, OS::osORPIPart, false, false, {OS::osORPIPart, OS::osWorking}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one queue, so each gets an ID of its own, from "1001" on, and starts with an
    // empty history.
    const std::string id = std::to_string(1000 + ++n);
    Seed(id, c.history);
    OrderAddResult result =
        orders->Add(Snapshot(id, c.incoming.status, c.incoming.target, c.incoming.actual, c.incoming.filled));
    ASSERT_NE(result.entry, nullptr);
    EXPECT_EQ(result.entry->OrderStatus, c.expected);
    EXPECT_EQ(result.hidden, c.hidden);
    // Ties the flag to the history: hidden must mean exactly that the added entry is not the
    // current one.
    EXPECT_EQ(result.hidden, result.history->CurrentOrder() != result.entry);
    EXPECT_EQ(result.quiet, c.quiet);
    // The whole history is compared because some rules change or free older entries, which the
    // returned entry does not show.
    EXPECT_EQ(StatusesOf(result.history), c.after);
  }
}

TEST_F(OrderQueueTest, ReconciliationCarriesFieldsAndAdjustsLots) {
  Seed("812", {{OS::osWorking, 10, 10, 0}});
  TOrderItem* current = orders->GetCurrentOrder("812");
  current->EntryDate = "20270101";
  current->EntryTime = "101500";
  current->XRef = 77;
  current->NoOfFills = 2;
  // Four actual lots against ten make this a cancel on the way, so the entry becomes pending and
  // has its lots set back to 10.
  auto cancel = Snapshot("812", OS::osCancelled, 10, 4, 0);
  cancel->XRef = 1;
  TOrderItem* added = orders->Add(std::move(cancel)).entry;
  EXPECT_EQ(added->EntryDate, "20270101");
  EXPECT_EQ(added->EntryTime, "101500");
  // The value already known wins over the 1 that the report carried.
  EXPECT_EQ(added->XRef, 77);
  EXPECT_EQ(added->NoOfFills, 2);
  EXPECT_EQ(added->ActualLots, 10);
  EXPECT_EQ(added->OFSeqNumber, 2);
  // The first number from the context is 0, since seeding drew none; the next added order below
  // gets 1.
  EXPECT_EQ(added->UpdateSequence, 0);
  // Counts on the current entry, which is the one just added: the 2 carried over becomes 3.
  orders->IncNoOfFills("812");
  EXPECT_EQ(added->NoOfFills, 3);

  // A new order takes its entry time from the host's received time.
  auto first = Snapshot("813", OS::osSent);
  // The spaces are there to show that the entry date is taken over trimmed.
  first->DateHostReceived = " 20270102 ";
  first->TimeHostReceived = "090000";
  first->LinkedOrder = "812";
  TOrderItem* sent = orders->Add(std::move(first)).entry;
  EXPECT_EQ(sent->EntryDate, "20270102");
  EXPECT_EQ(sent->EntryTime, "090000");
  EXPECT_EQ(sent->UpdateSequence, 1);
  // The link is kept on the history too, not just on the entry that brought it.
  EXPECT_EQ(orders->FindOrderList("813", false)->LinkedOrder, "812");

  // A part-filled entry seen working with the same fill becomes working itself.
  Seed("814", {{OS::osPart, 10, 10, 4}});
  TOrderItem* part = orders->GetCurrentOrder("814");
  auto working = Snapshot("814", OS::osWorking, 10, 10, 4);
  working->ExchangeID = "X1";
  orders->Add(std::move(working));
  // The older entry is rewritten in place: its fill of 4 goes to 0 and it takes the exchange ID
  // from the report.
  EXPECT_EQ(part->OrderStatus, OS::osWorking);
  EXPECT_EQ(part->Filled, 0);
  EXPECT_EQ(part->ExchangeID, "X1");
}

TEST_F(OrderQueueTest, WatchListsFollowTheReports) {
  TOrderWatchLists& watch = orders->WatchLists();
  TOrderItem* queued = AddSnapshot("812", OS::osQueued);
  EXPECT_TRUE(watch.Queued.Contains(queued));
  // The delay is copied from the context when the entry joins the list, so a later change of the
  // context's value does not reach entries already watched.
  EXPECT_EQ(queued->QueuedTimeOut, 5);
  TOrderItem* sent = AddSnapshot("812", OS::osSent);
  // The sent report carries another entry, so the queued one has to be found by its order ID and
  // not by its address.
  EXPECT_FALSE(watch.Queued.Contains(queued));
  EXPECT_TRUE(watch.Sent.Contains(sent));
  EXPECT_EQ(sent->SentTimeOut, 5);
  AddSnapshot("812", OS::osWorking);
  EXPECT_EQ(watch.Sent.Count(), 0u);

  // A sent report for an order that the exchange has answered is not watched.
  Seed("813", {{OS::osWorking}});
  AddSnapshot("813", OS::osSent);
  EXPECT_EQ(watch.Sent.Count(), 0u);

  // The cancel watch ends with a final report, not with a step on the way.
  TOrderItem* cancelling = orders->GetCurrentOrder("813");
  watch.Cancel.Add(cancelling);
  // Adding an entry that is already on the list changes nothing; otherwise one order could raise
  // two failures.
  watch.Cancel.Add(cancelling);
  EXPECT_EQ(watch.Cancel.Count(), 1u);
  AddSnapshot("813", OS::osCancelPending);
  EXPECT_TRUE(watch.Cancel.Contains(cancelling));
  AddSnapshot("813", OS::osCancelled);
  EXPECT_FALSE(watch.Cancel.Contains(cancelling));

  // A quiet report changes no watch list.
  Seed("814", {{OS::osORPIFilled, 10, 10, 8}, {OS::osWorking}});
  // The current entry is put on the sent list by hand to see whether the next report takes it off.
  // A fill of 5 under the hidden fill of 8 is quiet, so it stays.
  TOrderItem* watched = orders->GetCurrentOrder("814");
  watch.Sent.Add(watched);
  EXPECT_TRUE(orders->Add(Snapshot("814", OS::osFilled, 10, 10, 5)).quiet);
  EXPECT_TRUE(watch.Sent.Contains(watched));
}

TEST_F(OrderQueueTest, WatchListsRaiseTheirFailuresWhenTheCountRunsOut) {
  TOrderWatchLists& watch = orders->WatchLists();
  // The delays must be set before the snapshots are added, because that is when they are copied
  // into the entries.
  context->queuedDelay = 2;
  context->sentDelay = 1;
  TOrderItem* queued = AddSnapshot("812", OS::osQueued);
  TOrderItem* sent = AddSnapshot("813", OS::osSent);
  TOrderItem* filledWhileSent = AddSnapshot("814", OS::osSent);
  // Changed behind the queue's back, so the entry stays on the sent list although it is no longer
  // sent. The tick must drop it without raising a failure.
  filledWhileSent->OrderStatus = OS::osFilled;
  TOrderItem* cancelling = AddSnapshot("815", OS::osCancelPending);
  cancelling->CancelTimeOut = 1;
  watch.Cancel.Add(cancelling);
  TOrderItem* cancelled = AddSnapshot("816", OS::osCancelPending);
  cancelled->CancelTimeOut = 0;
  // The count has already run out here, but the order is cancelled, so there is nothing left to
  // report.
  cancelled->OrderStatus = OS::osCancelled;
  watch.Cancel.Add(cancelled);
  ClearCallbacks();

  watch.Tick();
  // Two failures from four entries that were due: "815" and "813" are reported, "814" and "816"
  // just leave. The cancel list is handled before the sent list.
  EXPECT_EQ(FailureKinds(), (std::vector<std::int32_t>{nqOrderCancelFailure, nqOrderSentFailure}));
  EXPECT_TRUE(watch.Queued.Contains(queued));
  EXPECT_FALSE(watch.Sent.Contains(sent));
  EXPECT_EQ(watch.Cancel.Count(), 0u);
  watch.Tick();
  // The queued entry started at 2, so it survives the first tick and fails on the second.
  EXPECT_EQ(FailureKinds(), (std::vector<std::int32_t>{nqOrderQueuedFailure}));
  EXPECT_EQ(watch.Queued.Count(), 0u);

  // An entry that leaves its history leaves the lists with it.
  TOrderItem* again = AddSnapshot("817", OS::osQueued);
  ASSERT_TRUE(watch.Queued.Contains(again));
  // Dropping a history frees its entries, so a pointer left on a watch list would be followed by
  // the next tick.
  orders->DropHistory(*orders->FindOrderList("817", false));
  EXPECT_EQ(watch.Queued.Count(), 0u);
}

// Entries of one ID leave in the order they took it, a renamed entry is found under its new
// ID only, and removals anywhere keep the order of the others, which the count-down walks
// last first.
TEST_F(OrderQueueTest, WatchListKeepsItsOrderThroughRemovalsAndRenames) {
  // A list on its own, without a queue: the vector owns the entries, and renames have to be passed
  // on by hand.
  TOrderWatchList list(OrderWatch::Queued);
  std::vector<std::unique_ptr<TOrderItem>> items;
  const auto watched = [&](const std::string& id) {
    items.push_back(Snapshot(id, OS::osQueued));
    // One tick is enough to make any entry still on the list fail, so the failures show the list's
    // order.
    items.back()->QueuedTimeOut = 1;
    list.Add(items.back().get());
    return items.back().get();
  };
  TOrderItem* first = watched("1");
  TOrderItem* renamed = watched("1");
  TOrderItem* middle = watched("2");
  TOrderItem* last = watched("3");
  TOrderItem* later = watched("1");
  // Already on the list, so the count stays at five.
  list.Add(first);
  EXPECT_EQ(list.Count(), 5u);

  EXPECT_TRUE(list.RemoveFirstWithID("1"));
  EXPECT_FALSE(list.Contains(first));
  // Changing the ID does not move the entry in the list's lookup; Rekey has to follow before the
  // next search by ID.
  renamed->ID = "4";
  list.Rekey(renamed);
  // Takes the fifth entry, since the first is gone and the second is now known as "4".
  EXPECT_TRUE(list.RemoveFirstWithID("1"));
  EXPECT_FALSE(list.Contains(later));
  EXPECT_FALSE(list.RemoveFirstWithID("1"));
  list.Remove(middle);
  // The second call finds nothing to remove and must not disturb the entries that remain.
  list.Remove(middle);
  EXPECT_EQ(list.Count(), 2u);

  ClearCallbacks();
  list.Tick();
  std::vector<std::string> failed;
  while (auto record = TakeCallback()) {
    nqOrderFailureCallbackRecord failure{};
    // The payload is raw bytes, so it is copied into a proper record before its fields are read.
    std::memcpy(&failure, record->payload.data(), sizeof failure);
    failed.emplace_back(failure.OrderID);
  }
  // The list holds "4" and then "3" at this point, and the count-down walks it from the end.
  EXPECT_EQ(failed, (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(list.Count(), 0u);
  // Emptied, it takes entries again from the start.
  list.Add(last);
  EXPECT_TRUE(list.RemoveFirstWithID("3"));
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(OrderQueueTest, AmendConfirmationMovesTheMarginOrderAndSendsWhatWaits) {
  Seed("812", {{OS::osWorking}, {OS::osAmendPending}});
  // Fetched before the confirmation arrives, because afterwards the current entry is the confirmed
  // one.
  TOrderItem* amending = orders->GetCurrentOrder("812");
  TOrderItem* confirmed = AddSnapshot("812", OS::osWorking);
  // The margin order leaves with the entry that was amending and returns with the confirmed one,
  // so the two logs must hold different entries.
  EXPECT_EQ(context->marginRemoved, (std::vector<const TOrderItem*>{amending}));
  EXPECT_EQ(context->marginUpdated, (std::vector<const TOrderItem*>{confirmed}));
  EXPECT_EQ(context->amending, (std::vector<std::string>{"812"}));
}

TEST_F(OrderQueueTest, AccountChangeMovesTheFillsOutsideADownload) {
  AddSnapshot("812", OS::osWorking);
  auto moved = Snapshot("812", OS::osWorking);
  // Only the account differs from the entry before, which is what sets off the move.
  moved->TraderAccount = other;
  orders->Add(std::move(moved));
  ASSERT_EQ(context->moves.size(), 1u);
  EXPECT_EQ(context->moves[0].orderID, "812");
  EXPECT_EQ(context->moves[0].from, account);
  EXPECT_EQ(context->moves[0].to, other);

  context->downloading = true;
  // This report goes back to the first account, so it is a change as well; the count stays at 1
  // because a download is running.
  orders->Add(Snapshot("812", OS::osWorking));
  EXPECT_EQ(context->moves.size(), 1u);
}

TEST_F(OrderQueueTest, QueuedOrdersWithoutAnIDEachKeepAHistory) {
  TOrderItem* first = AddSnapshot("", OS::osQueued);
  // Spaces alone count as no ID. Both orders would share one history if a blank ID were looked up
  // like any other.
  TOrderItem* second = AddSnapshot("  ", OS::osQueued);
  EXPECT_EQ(orders->Count(), 2);
  EXPECT_NE(first->History(), second->History());
  EXPECT_EQ(first->History()->CurrentOrder(), first);
  EXPECT_EQ(second->History()->CurrentOrder(), second);
  // Once the host gives one its ID, it is found under it.
  orders->RenameHistory(*second->History(), "812");
  EXPECT_EQ(orders->GetCurrentOrder("812"), second);
  // The first order is still without an ID and is now the one that a blank search finds.
  EXPECT_EQ(orders->IndexOfOrderID(""), 0);
}

TEST_F(OrderQueueTest, MatchPendingOrderGivesALocalOrderItsHostID) {
  struct Case {
    double priceDifference;
    bool matches;
  };
  // Prices are compared with a tolerance: a difference of 0.000000001 still matches, one of
  // 0.000001 in either direction does not.
  const Case cases[] = {{0, true}, {0.000000001, true}, {0.000001, false}, {-0.000001, false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string local = "N" + std::to_string(++n);
    TOrderItem* pending = AddSnapshot(local, OS::osQueued);
    pending->DateClientSent = "20270101";
    pending->TimeClientSent = "101010";
    auto reported = Snapshot(std::to_string(800 + n), OS::osSent);
    // The trailing space must not prevent the match, so the sent date is compared trimmed.
    reported->DateClientSent = "20270101 ";
    reported->TimeClientSent = "101010";
    reported->Price = pending->Price + c.priceDifference;
    // A match returns the local ID that the order had until now; without one the reported ID comes
    // back unchanged.
    EXPECT_EQ(orders->MatchPendingOrder(*reported), c.matches ? local : reported->ID) << c.priceDifference;
    // The match has already renamed the history, so the pending entry is found under the host ID
    // before the report itself is added.
    EXPECT_EQ(orders->GetCurrentOrder(reported->ID) == pending, c.matches);
    if (c.matches) {
      EXPECT_EQ(pending->ID, reported->ID);
      // The local ID is gone from the index too, so later lookups under it find nothing.
      EXPECT_EQ(orders->IndexOfOrderID(local), -1);
      EXPECT_EQ(context->renames.back(), std::make_pair(local, reported->ID));
    }
    // The local order stays queued or moved; either way it no longer waits next round.
    orders->DropHistory(*pending->History());
  }
  // A host ID (not a number) or another field that differs: no match.
  TOrderItem* pending = AddSnapshot("N9", OS::osQueued);
  // Eleven lots against ten: the single field that differs here besides the ID.
  auto differentLots = Snapshot("900", OS::osSent, 11);
  EXPECT_EQ(orders->MatchPendingOrder(*differentLots), "900");
  // "N10" is itself a local ID, so no search for a pending order is made, although the lots and
  // price agree with "N9".
  auto local = Snapshot("N10", OS::osSent);
  EXPECT_EQ(orders->MatchPendingOrder(*local), "N10");
  EXPECT_EQ(pending->ID, "N9");
}

TEST_F(OrderQueueTest, MatchedOrderJoinsAHistoryThatTheHostIDHasAlready) {
  TOrderItem* pending = AddSnapshot("N7", OS::osQueued);
  // The host's working report overtook the one that would have linked the two IDs, so a history
  // for "812" exists before the match.
  TOrderItem* early = AddSnapshot("812", OS::osWorking);
  auto reported = Snapshot("812", OS::osSent);
  EXPECT_EQ(orders->MatchPendingOrder(*reported), "N7");
  // The two histories become one; the pending entry moves over and its old history disappears.
  EXPECT_EQ(orders->Count(), 1);
  TOrderList* history = orders->FindOrderList("812", false);
  ASSERT_EQ(history->Count(), 2);
  // By OrderHistorySeq: the working report came later.
  EXPECT_EQ(history->At(0), early);
  EXPECT_EQ(history->At(1), pending);
  EXPECT_EQ(pending->ID, "812");
  // The contract must list the remaining history alone, without a link to the one that was merged
  // away.
  EXPECT_EQ(future->OwnersSnapshot(), (std::vector<TUUIDStreamable*>{history}));
}

TEST_F(OrderQueueTest, HostNumberedHistoriesRoundTripThroughTheStreamLocalAndHeldOnesAreNotStored) {
  AddSnapshot("812", OS::osSent);
  AddSnapshot("812", OS::osWorking);
  AddSnapshot("N3", OS::osQueued);
  auto held = Snapshot("S2", OS::osHeldOrder);
  held->OrderType = stop;
  orders->Add(std::move(held));
  // An order without an ID is left out of the save like the local and held ones.
  AddSnapshot("", OS::osQueued);
  TMemoryStream stream;
  ASSERT_TRUE(orders->SaveToStream(stream, SectionPlace::Later));
  const std::string bytes = stream.Bytes();
  // The count holds the one record stored.
  EXPECT_EQ(bytes, EarlierOrderSection({orders->FindOrderList("812", false)}));

  // The old queue has to go before the load, or its histories would still count as owners of the
  // contract.
  orders.reset();
  ASSERT_EQ(future->OwnerCount(), 0u);
  // A new context starts its counters at zero, so the checks below show which numbers the load
  // itself has raised.
  RecordingOrderContext loadContext(S());
  TOrderQ loaded(&loadContext);
  TMemoryStream in(bytes);
  loaded.LoadFromStream(in, true, SectionPlace::Later);
  EXPECT_EQ(in.Remaining(), 0u);
  ASSERT_EQ(loaded.Count(), 1);
  ASSERT_NE(loaded.FindOrderList("812", false), nullptr);
  EXPECT_EQ(loaded.FindOrderList("812", false)->Count(), 2);
  EXPECT_EQ(loaded.GetCurrentOrder("812")->OrderStatus, OS::osWorking);
  EXPECT_FALSE(loaded.FindOrderList("812", false)->Fresh);
  EXPECT_EQ(loaded.GetCurrentOrder("S2"), nullptr);
  EXPECT_EQ(loaded.GetCurrentOrder("N3"), nullptr);
  EXPECT_TRUE(loaded.HeldOrderContracts().empty());
  EXPECT_EQ(future->OwnerCount(), 1u);
  EXPECT_TRUE(future->HasOwner(loaded.FindOrderList("812", false)));
  EXPECT_EQ(loadContext.heldCounter, 0);
  EXPECT_EQ(loadContext.localCounter, 0);
  // Raised by the update sequences stored with the two entries of "812".
  EXPECT_GT(loadContext.requestCounter, 0);

  TMemoryStream again;
  ASSERT_TRUE(loaded.SaveToStream(again, SectionPlace::Later));
  EXPECT_EQ(again.Bytes(), bytes);

  // With nothing the host numbered, the section is an empty one.
  TOrderQ unnumbered(&loadContext);
  unnumbered.Add(Snapshot("N4", OS::osQueued));
  TMemoryStream empty;
  ASSERT_TRUE(unnumbered.SaveToStream(empty, SectionPlace::Later));
  // A count of zero is written as a single zero byte, with nothing after it.
  EXPECT_EQ(empty.Bytes(), std::string(1, '\0'));
}

// A section of an earlier build that stored local and held histories still loads them, held
// orders waiting on their contract and new numbers above the stored ones; the next save drops them.
TEST_F(OrderQueueTest, LocalAndHeldHistoriesOfAnEarlierBuildLoadAndAreDroppedAtTheSave) {
  AddSnapshot("812", OS::osWorking);
  AddSnapshot("N3", OS::osQueued);
  auto held = Snapshot("S2", OS::osHeldOrder);
  held->OrderType = stop;
  orders->Add(std::move(held));
  // Written while the queue still exists, because it reads the histories through plain pointers.
  const std::string earlier = EarlierOrderSection(
      {orders->FindOrderList("812", false), orders->FindOrderList("N3", false), orders->FindOrderList("S2", false)});
  // The same queue saved the present way; it serves as the expected result of the save after the
  // load.
  TMemoryStream current;
  ASSERT_TRUE(orders->SaveToStream(current, SectionPlace::Later));
  orders.reset();

  RecordingOrderContext loadContext(S());
  TOrderQ loaded(&loadContext);
  TMemoryStream in(earlier);
  loaded.LoadFromStream(in, true, SectionPlace::Later);
  EXPECT_EQ(in.Remaining(), 0u);
  ASSERT_EQ(loaded.Count(), 3);
  ASSERT_NE(loaded.GetCurrentOrder("S2"), nullptr);
  EXPECT_EQ(loaded.GetCurrentOrder("S2")->OrderType, stop);
  ASSERT_NE(loaded.GetCurrentOrder("N3"), nullptr);
  EXPECT_EQ(loaded.GetCurrentOrder("N3")->TraderAccount, account);
  EXPECT_EQ(future->OwnerCount(), 3u);
  // The key is the exchange, commodity and date joined without separators. The load registers it,
  // so the held order waits for its contract again.
  EXPECT_EQ(loaded.HeldOrderContracts(), (std::vector<std::string>{"LMECUMAR27"}));
  // Taken from the stored IDs: "S2" gives 2 and "N3" gives 3, so the next held order would be
  // "S3".
  EXPECT_EQ(loadContext.heldCounter, 2);
  EXPECT_EQ(loadContext.localCounter, 3);

  TMemoryStream again;
  ASSERT_TRUE(loaded.SaveToStream(again, SectionPlace::Later));
  EXPECT_EQ(again.Bytes(), current.Bytes());
}

TEST_F(OrderQueueTest, DamagedHistoryRecordsFailTheLoad) {
  AddSnapshot("812", OS::osWorking);
  TMemoryStream stream;
  ASSERT_TRUE(orders->SaveToStream(stream, SectionPlace::Later));
  const std::string bytes = stream.Bytes();
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string badFresh = bytes;
  // One byte for the count, one for the ID length and three for "812" put the Fresh byte at offset
  // 5.
  badFresh[1 + 1 + 3] = 7;  // count, ID length, "812", then Fresh
  std::string hugeCount = bytes;
  // The entry count follows directly at offset 6. It now claims more entries than the remaining
  // bytes can hold, which the reader has to notice instead of trusting the number.
  hugeCount[1 + 1 + 3 + 1] = 0x3F;
  const Case cases[] = {
      {"cut short", bytes.substr(0, bytes.size() - 3)},
      {"Fresh neither 0 nor 1", badFresh},
      {"entry count beyond the bytes", hugeCount},
  };
  for (const Case& c : cases) {
    // Each case loads into a new context and queue, so nothing from a load that broke off reaches
    // the next one.
    RecordingOrderContext loadContext(S());
    TOrderQ loaded(&loadContext);
    TMemoryStream in(c.bytes);
    EXPECT_THROW(loaded.LoadFromStream(in, true, SectionPlace::Later), StreamError) << c.name;
  }
}

TEST_F(OrderQueueTest, ReceivePathAddsSnapshotsWhileACallerReads) {
  constexpr int kOrders = 200;
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    for (int i = 0; i < kOrders; ++i) {
      const std::string id = std::to_string(5000 + i);
      // This thread takes no lock of its own, unlike the two others, so the test relies on Add to
      // guard the queue. Snapshots are built on this thread alone, which keeps the fixture's
      // sequence counter out of the race.
      orders->Add(Snapshot(id, OS::osSent));
      orders->Add(Snapshot(id, OS::osWorking));
      orders->Add(Snapshot(id, OS::osFilled, 10, 10, 10));
    }
    // Set after the last report; both other loops end on it.
    done = true;
  });
  std::thread heartbeat([&] {
    while (!done) {
      // Tick changes the same lists as Add, so the caller holds the model lock. It is released
      // after each round to let the receiver go on.
      std::lock_guard lock(S().ModelLock);
      orders->WatchLists().Tick();
    }
  });
  // Every history the caller sees has a current entry in one of the reported states.
  bool consistent = true;
  while (!done) {
    // Held over the whole scan, so the count, the histories and their current entries belong to
    // one state of the queue.
    std::lock_guard lock(S().ModelLock);
    for (std::int32_t i = 0; i < orders->Count(); ++i) {
      const TOrderItem* current = orders->HistoryAt(i)->CurrentOrder();
      // Collected in a flag and checked once after the threads have ended, instead of in each
      // round of the loop.
      consistent = consistent && current != nullptr &&
                   (current->OrderStatus == OS::osSent || current->OrderStatus == OS::osWorking ||
                    current->OrderStatus == OS::osFilled);
    }
  }
  // Both threads use the queue and the fixture, so they must have finished before the final checks
  // and the teardown.
  receiver.join();
  heartbeat.join();
  std::lock_guard lock(S().ModelLock);
  EXPECT_EQ(orders->Count(), kOrders);
  for (std::int32_t i = 0; i < orders->Count(); ++i) {
    // The filled report came last for each ID, so no history may end with an earlier status on
    // top.
    EXPECT_EQ(orders->HistoryAt(i)->CurrentOrder()->OrderStatus, OS::osFilled);
  }
  EXPECT_TRUE(consistent);
}

}  // namespace
}  // namespace razadur
