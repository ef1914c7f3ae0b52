// Order snapshots and histories: stored form, history order, ownership of the contract link,
// the life cycle and the building of a new order from the caller's record.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/callback_queue.h"
#include "base/date_text.h"
#include "base/time_conversion.h"
#include "model/margin_order_list.h"
#include "model/order_item.h"
#include "model/order_list.h"
#include "order_fixture.h"

namespace razadur {
namespace {

using OS = TOrderStatus;

// Tests order entries and their histories, from the stored bytes up to a contract closing under
// live orders. Stored and Load form a pair that turns one entry into bytes and back, so a round
// trip can be compared byte for byte. Other tests fill histories directly or through the queue,
// then close, expire or purge the contract and look at the statuses, working lots, watch lists and
// context logs that result. The last tests check price and lot texts and build an order from a
// caller's record, where a failed check must leave the entry and the counters untouched.
class OrderItemTest : public testing::OrderTest {
 protected:
  std::string Stored(const TOrderItem& entry) {
    TMemoryStream stream;
    // Properties come first and the extra part second; Load has to read them in the same order.
    WriteProps(stream, entry);
    entry.WriteExtra(stream);
    return stream.TakeBytes();
  }

  std::unique_ptr<TOrderItem> Load(const std::string& bytes) {
    TMemoryStream stream(bytes);
    auto entry = std::make_unique<TOrderItem>(context.get());
    ReadProps(stream, *entry);
    entry->ReadExtra(stream);
    // A reader that takes fewer bytes than the writer produced is caught here, even if the fields
    // look right.
    EXPECT_EQ(stream.Remaining(), 0u);
    return entry;
  }

  // Creates the history if the ID is new, so the dereference has an object to work on.
  TOrderList& History(const std::string& id) { return *orders->FindOrderList(id, true); }
};

TEST_F(OrderItemTest, StoredPropertiesFollowTheNameOrder) {
  const std::vector<std::string_view> names = TOrderItem().Properties().Names();
  // A name that is missing gets the position names.size(), so it fails the comparisons below
  // instead of passing unnoticed.
  auto position = [&](std::string_view name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  // The protection fields interleave: '1' sorts before 'i', "Price" before "Price2".
  const std::vector<std::string_view> run = {"Pr1Price", "Pr1Volume", "Pr2Price", "Pr2Volume", "Pr3Price",
                                             "Pr3Volume", "Price", "Price2", "Priority", "ProfitLevel"};
  // Checks direct neighbours, not just the order: a property slipped in between two of these ten
  // names breaks one of the nine comparisons.
  for (std::size_t i = 0; i + 1 < run.size(); ++i) EXPECT_EQ(position(run[i]) + 1, position(run[i + 1])) << run[i];
  // These pairs show that case is ignored: by byte value the 'P' of "APIM" would come before the
  // 'c' of "ActualLots", and "StPrice" before "Status".
  EXPECT_LT(position("ActualLots"), position("APIM"));
  EXPECT_LT(position("APIMUser"), position("AveragePrice"));
  EXPECT_LT(position("Status"), position("StPrice"));
  EXPECT_LT(position("StPrice"), position("StSteps1"));
  EXPECT_EQ(names.front(), "ActualLots");
  EXPECT_EQ(names.back(), "YDSPAudit");
  // Adding or removing a property changes this count, so the number here has to change with the
  // property list.
  EXPECT_EQ(names.size(), 110u);
  // The class-typed properties store nothing.
  for (const auto& property : TOrderItem().Properties().Entries()) {
    const bool classTyped = property.name == "Contract" || property.name == "OrderType" || property.name == "TraderAccount";
    // Since the contract, order type and account are not written as properties, the round trip
    // below can restore them only from what WriteExtra adds.
    EXPECT_EQ(property.IsStored(), !classTyped) << property.name;
  }
}

TEST_F(OrderItemTest, SnapshotRoundTripsThroughTheStream) {
  auto entry = Snapshot("812", OS::osPart, 10, 10, 4);
  entry->SetReference(std::string(30, 'R'));
  entry->Pr2Price = "9010";
  entry->Pr2Volume = 3;
  entry->Price2 = -1.25;
  entry->Checked = true;
  entry->OpenOrClose = 'O';
  // Loading hands this to KeepRequestIDAbove, which moves the fresh counter from 0 to 42.
  entry->UpdateSequence = 41;
  entry->TriggerDate = "20270102";
  const std::string bytes = Stored(*entry);
  auto loaded = Load(bytes);
  // Comparing the bytes covers the stored fields that have no check of their own below.
  EXPECT_EQ(Stored(*loaded), bytes);
  EXPECT_EQ(loaded->Reference(), std::string(25, 'R'));
  EXPECT_EQ(loaded->Contract, future);
  EXPECT_EQ(loaded->OrderType, limit);
  EXPECT_EQ(loaded->TraderAccount, account);
  EXPECT_EQ(loaded->OrderStatus, OS::osPart);
  EXPECT_EQ(loaded->Pr2Volume, 3);
  // Sequence numbers keep rising across runs.
  EXPECT_EQ(context->requestCounter, 42);
  // A clone has the same stored content.
  EXPECT_EQ(Stored(*CloneAs(*loaded)), bytes);
}

TEST_F(OrderItemTest, AnEntryWithoutContractOrWithAnUnknownOneKeepsItsKey) {
  auto bare = std::make_unique<TOrderItem>(context.get());
  bare->ID = "5";
  // No contract: three empty names and an empty type name, read back without a contract.
  auto loaded = Load(Stored(*bare));
  EXPECT_EQ(loaded->Contract, nullptr);
  EXPECT_EQ(loaded->OrderType, nullptr);

  // A contract that this run does not know: the names survive a load and a save.
  auto entry = Snapshot("6", OS::osWorking);
  std::string bytes = Stored(*entry);
  const std::string date = "MAR27";
  // The new date has the same length as the old one, so the rest of the record keeps its position
  // and any length in front of the text still fits. The last match is replaced because the
  // contract names are written after the properties.
  bytes.replace(bytes.rfind(date), date.size(), "JUN27");
  auto unknown = Load(bytes);
  EXPECT_EQ(unknown->Contract, nullptr);
  EXPECT_EQ(unknown->ContractKey().contractDate, "JUN27");
  // The key read from the stream has to be written back even though no contract object stands
  // behind it, or one load and save would lose the order's contract.
  EXPECT_EQ(Stored(*unknown), bytes);
}

TEST_F(OrderItemTest, HistoryKeepsNewestFirstByHistorySequence) {
  TOrderList& history = History("812");
  auto a = Snapshot("812", OS::osSent);
  a->OrderHistorySeq = 5;
  auto b = Snapshot("812", OS::osWorking);
  b->OrderHistorySeq = 5;
  auto c = Snapshot("812", OS::osPart);
  c->OrderHistorySeq = 3;
  // Plain pointers are taken now because AddOrder takes over the unique pointers and leaves them
  // empty.
  TOrderItem* first = a.get();
  TOrderItem* second = b.get();
  TOrderItem* older = c.get();
  EXPECT_EQ(history.AddOrder(std::move(a)), 0);
  EXPECT_EQ(history.AddOrder(std::move(b)), 0);  // equal sequence: the later one in front
  // Sequence 3 is below both entries with 5, so the entry lands at index 2 although it was added
  // last.
  EXPECT_EQ(history.AddOrder(std::move(c)), 2);
  EXPECT_EQ(history.At(0), second);
  EXPECT_EQ(history.At(1), first);
  EXPECT_EQ(history.At(2), older);
  EXPECT_FALSE(history.Fresh);
  EXPECT_EQ(history.HighestHistorySeq(), 5);

  // Hidden: below the current entry once the history is no longer fresh.
  auto hidden = Snapshot("812", OS::osORPIFilled);
  TOrderItem* hiddenEntry = hidden.get();
  // The snapshot has sequence 4 from the fixture's counter, which alone would put it below both
  // entries with 5, at index 2. Index 1 shows that a hidden entry goes directly under the current
  // one.
  EXPECT_EQ(history.InsertHidden(std::move(hidden)), 1);
  // Numbered as the fourth entry of the history, independent of where it was inserted.
  EXPECT_EQ(hiddenEntry->OFSeqNumber, 4);
  TOrderList& fresh = History("813");
  // With no entry to hide behind it takes index 0, and the history stays fresh, unlike after
  // AddOrder.
  EXPECT_EQ(fresh.InsertHidden(Snapshot("813", OS::osORPIFilled)), 0);
  EXPECT_TRUE(fresh.Fresh);
}

TEST_F(OrderItemTest, LookupsOverAHistory) {
  TOrderList& history = History("812");
  history.AddOrder(Snapshot("812", OS::osSent, 7));
  history.AddOrder(Snapshot("812", OS::osWorking, 0));
  history.AddOrder(Snapshot("812", OS::osFilled, 9));
  // Newest first: filled (not live), working with no lots, then sent with 7.
  EXPECT_EQ(history.LiveTargetLots(), 7);
  EXPECT_EQ(history.FindOldestWithStatus(OS::osSent), history.At(2));
  EXPECT_EQ(history.FindOldestWithStatus(OS::osRejected), nullptr);
  // A sent entry alone does not count as an answer, as the history "900" shows; a missing history
  // counts as none.
  EXPECT_TRUE(HasExchangeResponse(&history));
  EXPECT_FALSE(HasExchangeResponse(nullptr));
  TOrderList& sentOnly = History("900");
  sentOnly.AddOrder(Snapshot("900", OS::osSent));
  EXPECT_FALSE(HasExchangeResponse(&sentOnly));
  EXPECT_EQ(IndexOfOrderID({history.At(0), sentOnly.At(0)}, "900"), 1);
  EXPECT_EQ(IndexOfOrderID({history.At(0)}, "901"), -1);

  // Fourteen characters are cut to ten, and the new ID is written into the history and its entries
  // alike.
  history.Rename("12345678901234");
  EXPECT_EQ(history.ID(), "1234567890");
  for (std::int32_t i = 0; i < history.Count(); ++i) {
    EXPECT_EQ(history.At(i)->ID, "1234567890");
    EXPECT_EQ(history.At(i)->DisplayID, "1234567890");
  }
  EXPECT_NE(DumpOrderText(history.At(0)).find("   Status:     osFilled"), std::string::npos);
}

TEST_F(OrderItemTest, ReplaceStatusFreesTheOldestAndPromotesTheNewestOfTheRest) {
  struct Case {
    // The second case has three hidden entries: the oldest is freed, the newest of the other two
    // becomes osFilled and moves to the front, and the remaining one becomes osPart where it
    // stands. With a single hidden entry, as in the first case, nothing is left to promote.
    std::vector<OS> before;  // newest first
    std::vector<OS> after;
  };
  const Case cases[] = {
      {{OS::osWorking, OS::osORPIFilled, OS::osSent}, {OS::osWorking, OS::osSent}},
      {{OS::osWorking, OS::osORPIFilled, OS::osORPIFilled, OS::osORPIFilled, OS::osSent},
       {OS::osFilled, OS::osWorking, OS::osPart, OS::osSent}},
      {{OS::osWorking, OS::osSent}, {OS::osWorking, OS::osSent}},
  };
  int n = 0;
  for (const Case& c : cases) {
    TOrderList& history = History(std::to_string(++n));
    // The lists run newest first, so they are added from the back to make the first element the
    // current entry.
    for (auto it = c.before.rbegin(); it != c.before.rend(); ++it) history.Add(Snapshot(history.ID(), *it));
    // Looked up before the call because ReplaceStatus frees this entry; afterwards just its
    // address is compared. The third case has no hidden entry and gives null.
    const TOrderItem* oldest = history.FindOldestWithStatus(OS::osORPIFilled);
    history.ReplaceStatus(OS::osORPIFilled, OS::osFilled);
    std::vector<OS> statuses;
    for (std::int32_t i = 0; i < history.Count(); ++i) statuses.push_back(history.At(i)->OrderStatus);
    EXPECT_EQ(statuses, c.after) << "case " << n;
    if (oldest != nullptr) {
      EXPECT_NE(std::find(context->forgotten.begin(), context->forgotten.end(), oldest), context->forgotten.end());
    }
    // The order stands in its contract once, through its history.
    EXPECT_TRUE(future->HasOwner(&history));
    for (std::int32_t i = 0; i < history.Count(); ++i) EXPECT_FALSE(future->HasOwner(history.At(i)));
  }
}

TEST_F(OrderItemTest, EachOrderStandsInItsContractOnceWhateverItsEntries) {
  TOrderItem* sent = AddSnapshot("812", OS::osSent);
  TOrderList* history = sent->History();
  // The owner is the history and not the entry, so further reports on the same order do not add
  // owners.
  EXPECT_EQ(future->OwnersSnapshot(), (std::vector<TUUIDStreamable*>{history}));
  AddSnapshot("812", OS::osWorking);
  AddSnapshot("812", OS::osFilled, 10, 10, 10);
  AddSnapshot("813", OS::osSent);
  // Four entries in two histories give two owners.
  EXPECT_EQ(future->OwnerCount(), 2u);
  EXPECT_EQ(history->OwnedContract(), future);
  // A report on another contract moves the link with the current entry.
  auto moved = Snapshot("813", OS::osWorking);
  moved->Contract = option;
  orders->Add(std::move(moved));
  // "812" stays with the futures contract and "813" now counts for the option.
  EXPECT_EQ(future->OwnerCount(), 1u);
  EXPECT_EQ(option->OwnerCount(), 1u);
  // Group UUIDs go with the current entry.
  TOrderItem* current = orders->GetCurrentOrder("812");
  current->AddBelongsTo("{G1}");
  TOrderItem* next = AddSnapshot("812", OS::osFilled, 10, 10, 10);
  EXPECT_EQ(next->BelongsToSnapshot(), (std::vector<std::string>{"{G1}"}));
  // The group is moved, not copied: the entry that was current has none left.
  EXPECT_TRUE(current->BelongsToSnapshot().empty());
  // The queue goes: no order is left in any contract.
  orders.reset();
  EXPECT_EQ(future->OwnerCount(), 0u);
  EXPECT_EQ(option->OwnerCount(), 0u);
}

TEST_F(OrderItemTest, ExchangeCloseCancelsALiveOrderOnce) {
  auto working = Snapshot("812", OS::osWorking);
  // Tells two ways of numbering apart: the closing entry must get 51, while counting entries would
  // give 2.
  working->OrderHistorySeq = 50;  // a host sequence above the entry count
  orders->Add(std::move(working));
  ASSERT_NE(orders->WorkingLotsOf(account, future), nullptr);
  ClearCallbacks();
  future->Deactivate(true);
  EXPECT_EQ(Statuses("812"), (std::vector<OS>{OS::osExternalCancelled, OS::osWorking}));
  // The cancelled order no longer counts towards the account's working lots.
  EXPECT_EQ(orders->WorkingLotsOf(account, future), nullptr);
  const TOrderItem* closed = orders->GetCurrentOrder("812");
  EXPECT_EQ(closed->OrderHistorySeq, 51);
  // The closing entry draws a fresh update sequence instead of keeping the one it was cloned with.
  EXPECT_GT(closed->UpdateSequence, orders->FindOrderList("812", false)->At(1)->UpdateSequence);
  EXPECT_EQ(closed->Status, kStatusInactive);
  EXPECT_EQ(closed->NonExecReason, "The order has been cancelled due to the exchange closing");
  auto callbacks = TakeOrderCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_STREQ(callbacks[0].OrderID, "812");
  EXPECT_EQ(callbacks[0].Status, 21);

  // A second close finds the order over: no second clone.
  future->Deactivate(true);
  EXPECT_EQ(Statuses("812").size(), 2u);
  // The order is still reported once, though its history did not grow.
  EXPECT_EQ(TakeOrderCallbacks().size(), 1u);

  // A good-till-cancelled order is left alone.
  auto lasting = Snapshot("813", OS::osWorking);
  lasting->OrderType = gtc;
  orders->Add(std::move(lasting));
  ClearCallbacks();
  future->Deactivate(true);
  EXPECT_EQ(Statuses("813").size(), 1u);
  EXPECT_EQ(orders->GetCurrentOrder("813")->Status, kStatusActive);
}

TEST_F(OrderItemTest, ExpiryClosesLiveOrdersAndMarksTheOthers) {
  AddSnapshot("812", OS::osWorking, 10, 10, 3);
  AddSnapshot("813", OS::osRejected);
  AddSnapshot("814", OS::osWorking, 10, 10, 0);
  const TWorkingLots* working = orders->WorkingLotsOf(account, future);
  ASSERT_NE(working, nullptr);
  // Open lots are what is left after fills: 10 - 3 = 7 for "812" and 10 for "814", while the
  // rejected "813" adds nothing.
  EXPECT_EQ(working->Unqueued.Buys + working->Unqueued.Sells, 17);
  ClearCallbacks();
  future->Expire();
  EXPECT_EQ(orders->WorkingLotsOf(account, future), nullptr);
  // The fill decides the status: three filled lots make the rest a balance cancel, while "814"
  // without fills is cancelled outright.
  EXPECT_EQ(Statuses("812"), (std::vector<OS>{OS::osBalCancelled, OS::osWorking}));
  EXPECT_EQ(Statuses("813"), (std::vector<OS>{OS::osRejected}));
  EXPECT_EQ(Statuses("814"), (std::vector<OS>{OS::osCancelled, OS::osWorking}));
  EXPECT_EQ(orders->GetCurrentOrder("812")->Status, kStatusExpired);
  EXPECT_EQ(orders->GetCurrentOrder("813")->Status, kStatusExpired);
  // The rejected order gets no new entry but is still reported, since its status field changed to
  // expired.
  EXPECT_EQ(TakeOrderCallbacks().size(), 3u);
  // Expiry leaves the histories linked to the contract; it is Purge that removes them.
  EXPECT_EQ(future->OwnerCount(), 3u);
}

TEST_F(OrderItemTest, OrdersClosedHereLeaveTheirFailureWatches) {
  struct Case {
    TContractItem* contract;
    void (*close)(TContractItem&);
  };
  // Closing and expiry are run on different contracts, so the second round starts with one that
  // the first has not touched.
  const Case cases[] = {{future, [](TContractItem& c) { c.Deactivate(true); }},
                        {option, [](TContractItem& c) { c.Expire(); }}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string sentID = std::to_string(900 + n++);
    const std::string cancellingID = std::to_string(900 + n++);
    auto sentSnapshot = Snapshot(sentID, OS::osSent);
    sentSnapshot->Contract = c.contract;
    TOrderItem* sent = orders->Add(std::move(sentSnapshot)).entry;
    ASSERT_TRUE(orders->WatchLists().Sent.Contains(sent));
    auto workingSnapshot = Snapshot(cancellingID, OS::osWorking);
    workingSnapshot->Contract = c.contract;
    TOrderItem* cancelling = orders->Add(std::move(workingSnapshot)).entry;
    // Adding a working order does not start a cancel watch, so the entry is put on that list by
    // hand.
    orders->WatchLists().Cancel.Add(cancelling);
    c.close(*c.contract);
    EXPECT_FALSE(orders->WatchLists().Sent.Contains(sent)) << sentID;
    EXPECT_FALSE(orders->WatchLists().Cancel.Contains(cancelling)) << cancellingID;
    // No failure is reported for an order the library has just reported closed.
    ClearCallbacks();
    orders->WatchLists().Tick();
    EXPECT_EQ(QueuedCallbackCount(), 0u) << sentID;
  }
}

TEST_F(OrderItemTest, HeldOrderClosedHereGivesBackItsContract) {
  AddSnapshot("S1", OS::osHeldOrder);
  // The key is registered by hand so that its removal can be seen once the held order is closed.
  orders->AddHeldOrderContract(HeldOrderContractKey(*future));
  AddSnapshot("812", OS::osWorking);
  future->Deactivate(true);
  EXPECT_FALSE(orders->HasHeldOrderContract(HeldOrderContractKey(*future)));
  // Only the held order gives back a subscription.
  EXPECT_EQ(context->heldClosed, std::vector<const TContractItem*>{future});
}

TEST_F(OrderItemTest, MarginItemOfAnOrderClosedHereFollowsTheClosingEntry) {
  AddSnapshot("812", OS::osWorking);
  AddSnapshot("813", OS::osWorking);
  auto item = std::make_unique<TMarginOrderItem>();
  item->OrderID = "812";
  // Just "812" gets a margin item; "813" is there to show that an order without one causes no
  // update.
  account->MarginOrders.FindOrCreate(*future).Put(std::move(item));
  future->Deactivate(true);
  // Only the order that has a margin item is updated, with its closing entry.
  ASSERT_EQ(context->marginUpdated.size(), 1u);
  EXPECT_EQ(context->marginUpdated[0], orders->GetCurrentOrder("812"));
  EXPECT_EQ(orders->GetCurrentOrder("812")->OrderStatus, OS::osExternalCancelled);
}

TEST_F(OrderItemTest, PurgeDropsEachExpiredHistoryOnceFromEveryList) {
  AddSnapshot("812", OS::osSent);
  AddSnapshot("812", OS::osWorking);
  TOrderItem* sent = AddSnapshot("813", OS::osSent);
  ASSERT_TRUE(orders->WatchLists().Sent.Contains(sent));
  AddSnapshot("814", OS::osWorking);
  future->Expire();
  // Not yet past the limit: nothing goes.
  future->Purge(platform::Now() - 1);
  EXPECT_EQ(orders->Count(), 3);
  future->Purge(platform::Now() + 1);
  EXPECT_EQ(orders->Count(), 0);
  EXPECT_EQ(future->OwnerCount(), 0u);
  EXPECT_EQ(orders->WatchLists().Sent.Count(), 0u);
  // Every entry, clones included, left the context's lists exactly once.
  auto forgotten = context->forgotten;
  // Sorting puts equal addresses side by side, so adjacent_find would reveal an entry that was
  // reported twice.
  std::sort(forgotten.begin(), forgotten.end());
  EXPECT_EQ(std::adjacent_find(forgotten.begin(), forgotten.end()), forgotten.end());
  // Four snapshots were added and expiry put a closing entry on each of the three live orders: 4 +
  // 3 = 7.
  EXPECT_EQ(forgotten.size(), 7u);
}

TEST_F(OrderItemTest, PricesAndLotsChecks) {
  struct Case {
    const char* price;
    const char* price2;
    std::int32_t lots;
    // The number of prices the order type needs. With 0 an empty price passes; with 2 an empty
    // second price gives 24, the same code as a blank first one.
    std::int32_t required;
    std::int32_t expected;
  };
  // Code 24 means a required price is blank, 27 a text that is not a plain decimal number and 29
  // lots below 1. A sign or a leading point is accepted, but digits are needed, and a comma, an
  // exponent or a second point is refused.
  const Case cases[] = {
      {"", "", 1, 0, 0},
      {"  ", "", 1, 1, 24},
      {"9000.5", "", 1, 1, 0},
      {"-.5", "", 1, 1, 0},
      {"9000,5", "", 1, 1, 27},
      {"1e3", "", 1, 1, 27},
      {"+", "", 1, 1, 27},
      {".", "", 1, 1, 27},
      {"1", "", 1, 2, 24},
      {"1", "2.2.", 1, 2, 27},
      {"1", "2", 0, 2, 29},
      {"", "", -1, 0, 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckPricesAndLots(c.price, c.price2, c.lots, limit, c.required), c.expected)
        << c.price << " / " << c.price2 << " / " << c.lots;
  }
  TOrderTypeItem rfq;
  rfq.OrderTypeID = 47;
  // This order type is exempt from the lots check: zero lots give 29 in the table above but 0
  // here.
  EXPECT_EQ(CheckPricesAndLots("", "", 0, &rfq, 0), 0);
}

TEST_F(OrderItemTest, NewOrderFromTheCallerRecord) {
  TOrderDetail record;
  record.TraderAccount = "ACC1";
  record.OrderType = "Limit";
  record.Exchange = "LME";
  record.ContractName = "CU";
  record.ContractDate = "MAR27";
  record.BuySell = 'B';
  record.Price = "9000.5";
  record.Lots = 4;
  record.Reference = std::string(30, 'x');
  // Day, month, year: this is 1 February 2024, as the EncodeDate call below spells out.
  record.TriggerDate = "01022024";
  record.TriggerTime = "130000";
  TOrderItem entry(context.get());
  OrderDetailResult result = SetFromOrderDetail(entry, record, "812", orders.get());
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.reportID, "812");
  EXPECT_EQ(entry.ID, "812");
  EXPECT_EQ(entry.BatchID, "812");
  EXPECT_EQ(entry.OrderStatus, OS::osQueued);
  EXPECT_EQ(entry.Contract, future);
  EXPECT_EQ(entry.TraderAccount, account);
  EXPECT_EQ(entry.Price, 9000.5);
  EXPECT_EQ(entry.TargetLots, 4);
  EXPECT_EQ(entry.UserName, "TRADER");
  EXPECT_EQ(entry.Reference(), std::string(25, 'x'));
  // The expected value goes through the same conversion as the order, so the test holds in
  // whatever time zone it runs. Date and time are converted together because the shift can move
  // the order to another day.
  const DateTime utc = ConvertTime(true, *EncodeDate(2024, 2, 1) + *EncodeTime(13, 0, 0, 0));
  EXPECT_EQ(entry.TriggerDate, FormatDateTime("yyyymmdd", utc));
  EXPECT_EQ(entry.TriggerTime, FormatDateTime("hhnnss", utc));

  // A synthetic type holds the order under a held ID, never the drawn one.
  record.OrderType = "SynthStop";
  TOrderItem held(context.get());
  result = SetFromOrderDetail(held, record, "813", orders.get());
  EXPECT_EQ(result.code, 0);
  // The passed "813" goes unused, and the context's first held number is taken in its place.
  EXPECT_EQ(held.ID, "S1");
  EXPECT_EQ(held.OrderStatus, OS::osHeldOrder);
}

TEST_F(OrderItemTest, NewOrderChecksStopAtTheFirstFailureBeforeAnythingIsDrawn) {
  AddAccount("VIEW", false);
  // The flag alone makes this type fail with 39; its other settings are those of "Limit".
  TOrderTypeItem* autoCreated = AddOrderType("LME", "Auto", 2, 1);
  autoCreated->AutoCreated = true;
  struct Case {
    std::string account, type, date, price, triggerDate;
    std::int32_t lots;
    std::int32_t expected;
    // Placed last with a default so that only the row about a missing time has to give one.
    std::string triggerTime = "120000";
  };
  // Most rows use the synthetic type, because it would draw a held number if a check let them
  // through. The four trigger rows share code 11: 31 February, a letter in the year, day 32, and a
  // valid date without a time.
  const Case cases[] = {
      {"NONE", "SynthStop", "MAR27", "1", "", 1, 9},
      {"VIEW", "SynthStop", "MAR27", "1", "", 1, 34},
      {"ACC1", "SynthStop", "JUN27", "1", "", 1, 22},
      {"ACC1", "Market", "MAR27", "1", "", 1, 21},
      {"ACC1", "Auto", "MAR27", "1", "", 1, 39},
      {"ACC1", "SynthStop", "MAR27", "", "", 1, 24},
      {"ACC1", "SynthStop", "MAR27", "x", "", 1, 27},
      {"ACC1", "SynthStop", "MAR27", "1", "", 0, 29},
      {"ACC1", "SynthStop", "MAR27", "1", "31022024", 1, 11},
      {"ACC1", "SynthStop", "MAR27", "1", "0102202x", 1, 11},
      {"ACC1", "SynthStop", "MAR27", "1", "32012027", 1, 11},
      {"ACC1", "SynthStop", "MAR27", "1", "01022027", 1, 11, ""},
  };
  for (const Case& c : cases) {
    TOrderDetail record;
    record.TraderAccount = c.account;
    record.OrderType = c.type;
    record.Exchange = "LME";
    record.ContractName = "CU";
    record.ContractDate = c.date;
    record.Price = c.price;
    record.Lots = c.lots;
    record.TriggerDate = c.triggerDate;
    record.TriggerTime = c.triggerTime;
    TOrderItem entry(context.get());
    EXPECT_EQ(SetFromOrderDetail(entry, record, "900", orders.get()).code, c.expected) << c.account << c.type;
    // The ID is set after the checks, so a refused order leaves the entry without one.
    EXPECT_TRUE(entry.ID.empty());
  }
  // No held-order number was spent.
  EXPECT_EQ(context->heldCounter, 0);
}

}  // namespace
}  // namespace razadur
