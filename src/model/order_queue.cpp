/*
 * Keeps every order's history in a list sorted by order ID and turns each incoming report into an
 * entry of the right history. Add compares the report with the entries already held, settles which
 * status it really stands for, stores it, and then updates margin, the watch lists and any parked
 * amendment. Two side maps, histories by account and contract and working lots by account and
 * contract, mirror the current entries, so a change of a current entry has to be followed by
 * IndexCurrentOrder or Recount. Renaming, local closing, loading and removal of histories keep the
 * same maps in step.
 */
#include "model/order_queue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>

#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/margin_order_list.h"
#include "model/model_context.h"
#include "model/order_context.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

using S = TOrderStatus;

// An absolute difference in price units, compared strictly; it absorbs floating-point noise
// between a price entered here and the same price reported back.
constexpr double kPriceMatchTolerance = 1e-8;

// Lookups and new histories both go through this, so a padded or overlong ID finds the history
// stored under its shortened form. Trimming comes before the cut, so the blanks removed do not use
// up the length.
std::string OrderKeyID(std::string_view id) { return Trim(id).substr(0, kOrderIDLength); }

// The model lock when there is a context to give it.
std::unique_lock<std::recursive_mutex> LockModel(OrderContext* context) {
  // An empty lock owns no mutex, so callers can hold the result in either case. The mutex is
  // recursive because work done under the lock, such as ProcessAmendingOrder at the end of Add,
  // may come back into this queue on the same thread.
  if (context == nullptr) return {};
  return std::unique_lock<std::recursive_mutex>(context->ModelLock());
}

// The trace of the reconciliation, written only while the order log is on.
class OrderLog {
 public:
  // The switch is read once per object, so one reconciliation is traced under one setting even if
  // the switch changes meanwhile.
  OrderLog() : on_(DebugOn(kGenerateOrderLog)) {}
  bool On() const { return on_; }
  void Step(std::string_view text) const {
    if (on_) TraceLine(text);
  }
  void Rule() const { Step(std::string(96, '-')); }
  void Dump(const TOrderItem* entry) const {
    if (on_) DumpOrder(entry);
  }

 private:
  bool on_;
};

bool IsOneOf(S status, std::initializer_list<S> statuses) {
  return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// The number after a one-letter prefix ("S12", "N3"), when the rest is all digits.
std::optional<std::int32_t> LocalNumber(std::string_view id, char prefix) {
  // A prefix alone carries no number: "S12" gives 12, while "S" and "N12" asked for with prefix S
  // give nothing.
  if (id.size() < 2 || id.front() != prefix) return std::nullopt;
  return ReadHostInt(id.substr(1));
}

// Tells whether a host report describes an order still queued here, when the two share no ID yet.
// Every field compared must agree, prices within the tolerance; contract and account are compared
// by address, so both entries must point at the same model objects.
bool SamePendingOrder(const TOrderItem& pending, const TOrderItem& reported) {
  return pending.OrderStatus == S::osQueued && pending.TargetLots == reported.TargetLots &&
         std::fabs(pending.Price - reported.Price) < kPriceMatchTolerance &&
         std::fabs(pending.Price2 - reported.Price2) < kPriceMatchTolerance && pending.BuySell == reported.BuySell &&
         Trim(pending.DateClientSent) == Trim(reported.DateClientSent) &&
         Trim(pending.TimeClientSent) == Trim(reported.TimeClientSent) && pending.Contract == reported.Contract &&
         pending.OrderType == reported.OrderType && Trim(pending.LinkedOrder) == Trim(reported.LinkedOrder) &&
         pending.XRefP == reported.XRefP && pending.TraderAccount == reported.TraderAccount;
}

// The entry time of an order is that of its first snapshot, handed on from entry to entry, so it
// overrides whatever the new report carries. Only when date and time are both empty afterwards
// does the host's receipt time stand in; a date without a time is left as it is.
void CarryEntryTime(TOrderItem& entry, const TOrderItem* current) {
  if (current != nullptr) {
    entry.EntryDate = current->EntryDate;
    entry.EntryTime = current->EntryTime;
  }
  if (entry.EntryDate.empty() && entry.EntryTime.empty()) {
    entry.EntryDate = Trim(entry.DateHostReceived);
    entry.EntryTime = Trim(entry.TimeHostReceived);
  }
}

}  // namespace

// Decides by status alone, so filled and balance-cancelled orders pass as well; UnfilledLots then
// settles how many lots they add. Held, rejected and cancelled orders do not count. Queued orders
// count only on request; Recount asks for them and keeps them in a separate total.
bool CountsAsWorkingOrder(TOrderStatus status, bool queuedToo) {
  switch (status) {
    case S::osQueued: return queuedToo;
    case S::osSent:
    case S::osWorking:
    case S::osBalCancelled:
    case S::osPart:
    case S::osFilled:
    case S::osCancelPending:
    case S::osAmendPending:
    case S::osORPIFilled:
    case S::osORPIPart: return true;
    default: return false;
  }
}

// Target 10 with 4 filled leaves 6. A balance-cancelled order uses its filled lots as target and
// so leaves 0, and an overfilled one, 12 of 10, is held at 0 rather than going negative.
std::int64_t UnfilledLots(const TOrderItem& order) {
  const std::int64_t target = order.OrderStatus == S::osBalCancelled ? order.Filled : order.TargetLots;
  return std::max<std::int64_t>(0, target - order.Filled);
}

TOrderQ::TOrderQ(OrderContext* context) : TIndexList("Order List", "TOrderQ", nullptr, true), context_(context) {
  // Lookups by ID and the walks that start at "N" or "S" depend on the keys being in order.
  SetSorted(true);
}

TOrderQ::~TOrderQ() {
  // The histories go while the watch lists they leave still exist.
  Clear();
}

// A history without an ID gets a zero byte followed by its serial, padded to 20 digits, which is
// enough for the largest 64-bit value. The zero byte sorts it ahead of printable IDs, and the
// padding makes byte order equal numeric order, so serial 9 comes before serial 10.
std::string TOrderQ::GetKey(const TStreamable& item) const {
  const auto& history = static_cast<const TOrderList&>(item);
  if (!history.ID().empty()) return history.ID();
  char serial[24];
  std::snprintf(serial, sizeof serial, "%020llu", static_cast<unsigned long long>(history.serial_));
  return std::string(1, '\0') + serial;
}

std::unique_ptr<TOrderList> TOrderQ::MakeHistory(std::string_view id) {
  auto history = std::make_unique<TOrderList>(id, context_);
  history->queue_ = this;
  // Has to be set before the list takes the history, because GetKey reads it; without it, two
  // histories lacking an ID would have the same key.
  if (history->ID().empty()) history->serial_ = ++nextSerial_;
  return history;
}

TOrderList* TOrderQ::NewOrderList(std::string_view id) {
  std::unique_ptr<TOrderList> history = MakeHistory(id);
  TOrderList* made = history.get();
  // Qualified because the class's own Add takes an order entry, not a history. The raw pointer
  // taken above is returned only if the list accepted the history.
  AddResult added = TIndexList::Add(std::move(history));
  if (added.inserted) return made;
  // A key already held (only a malformed ID can make one) gives the history that holds it.
  return added.index >= 0 ? HistoryAt(added.index) : nullptr;
}

// Returns -1 when nothing is found. A blank ID yields just the first of the histories without one,
// the one with the lowest serial, so it cannot tell several such orders apart.
std::int32_t TOrderQ::IndexOfOrderID(std::string_view id) const {
  const std::string wanted = OrderKeyID(id);
  if (wanted.empty()) {
    // Histories without an ID sort first.
    return Count() > 0 && HistoryAt(0)->ID().empty() ? 0 : -1;
  }
  std::int32_t index = -1;
  return Find(wanted, index) ? index : -1;
}

TOrderList* TOrderQ::FindOrderList(std::string_view id, bool create) {
  const std::int32_t index = IndexOfOrderID(id);
  if (index >= 0) return HistoryAt(index);
  return create ? NewOrderList(OrderKeyID(id)) : nullptr;
}

TOrderItem* TOrderQ::GetCurrentOrder(std::string_view id) const {
  const std::int32_t index = IndexOfOrderID(id);
  return index >= 0 ? HistoryAt(index)->CurrentOrder() : nullptr;
}

// Counts on the current entry only; Add copies the number to the next snapshot, so the count
// survives new reports. An unknown ID changes nothing.
void TOrderQ::IncNoOfFills(std::string_view id) {
  if (TOrderItem* current = GetCurrentOrder(id)) ++current->NoOfFills;
}

// Takes ownership of the report and may rewrite its status and lots before storing it. The order
// of the steps matters: the status is settled from the current and previous entries, which may
// then be changed or freed, and only after the insertion are the maps, margin and watch lists
// brought up to date. A null report gives an empty result.
OrderAddResult TOrderQ::Add(std::unique_ptr<TOrderItem> incoming) {
  RingScope ring("TOrderQ.Add");
  if (!incoming) return {};
  auto modelLock = LockModel(context_);
  const OrderLog log;
  if (log.On()) {
    log.Rule();
    log.Step("Start Orderq.Add incoming order is");
    log.Dump(incoming.get());
  }
  TOrderItem& in = *incoming;
  if (in.Context() == nullptr) in.context_ = context_;
  // The data file keeps only the contracts of its positions list: an order's contract is
  // kept with it, so that the order finds it again after a restart.
  if (in.Contract != nullptr && context_ != nullptr && context_->Contracts() != nullptr) {
    context_->Contracts()->AddPosition(in.Contract);
  }

  // 1-3: the sequence, the history, the current and previous entries.
  if (context_ != nullptr) in.UpdateSequence = context_->NextRequestID();
  // A queued order without an ID must have a history of its own; a lookup by blank ID would return
  // the first such history and mix two different orders.
  TOrderList* history = in.OrderStatus == S::osQueued && Trim(in.ID).empty() ? NewOrderList(in.ID)
                                                                             : FindOrderList(in.ID, true);
  TOrderItem* current = history->Count() > 0 ? history->At(0) : nullptr;
  TOrderItem* previous = history->Count() > 1 ? history->At(1) : nullptr;
  // No entry of a history that had none waits on a watch list, and no other history's entry
  // is found under the same ID; histories without an ID share theirs.
  const bool watchedBefore = current != nullptr || Trim(in.ID).empty();

  // 4: fields carried from snapshot to snapshot.
  CarryEntryTime(in, current);
  if (current != nullptr) {
    // The cross reference and fill count belong to the order, not the report, so the values
    // already held replace those that came in.
    in.XRef = current->XRef;
    in.NoOfFills = current->NoOfFills;
  } else {
    in.NoOfFills = 0;
  }

  // 5: the order moved to another account.
  if (current != nullptr && current->TraderAccount != in.TraderAccount && context_ != nullptr &&
      !context_->Downloading()) {
    // Runs before the insertion, since the former account is read from the entry that the new one
    // is about to replace as current.
    context_->MoveOrderFills(Trim(in.ID), current->TraderAccount, in.TraderAccount, in);
  }

  if (log.On()) {
    log.Step("Current state is");
    log.Dump(current);
    log.Step("Previous to that was");
    log.Dump(previous);
  }

  // 7: a cancel watch ends with any report that is not a step on the way.
  if (!IsOneOf(in.OrderStatus, {S::osQueued, S::osSent, S::osWorking, S::osPart, S::osCancelPending,
                                S::osAmendPending, S::osORPIFilled, S::osORPIPart})) {
    watchLists_.Cancel.RemoveFirstWithID(in.ID);
  }

  // The two flags differ: hidden places the entry by InsertHidden instead of by sequence number,
  // while quiet ends the work after indexing, with no change to margin, watch lists or parked
  // amendments. A report can be quiet without being hidden.
  bool hidden = false;
  bool quiet = false;
  // 8: what the report really stands for.
  switch (in.OrderStatus) {
    case S::osCancelled:
    case S::osBalCancelled:
      if (current != nullptr && current->OrderStatus == S::osFilled) {
        // The filled state stays current; the cancel report is kept below it.
        log.Step("... 1 - C or BC, already filled, ignore");
        hidden = true;
        quiet = true;
      } else if (in.TargetLots == in.ActualLots && in.TargetLots <= in.Filled) {
        // The cancel is complete once target and actual lots agree and do not exceed the filled
        // lots, as with target 4, actual 4, filled 4. With target 10, actual 10, filled 4 the
        // order still has lots open, so a live order goes to cancel pending instead.
        log.Step("... 2 - cancel confirmation");
      } else if (current != nullptr && current->OrderStatus != S::osCancelled &&
                 current->OrderStatus != S::osBalCancelled) {
        log.Step("... 3 - mid-cancel, -> cancel pending");
        in.OrderStatus = S::osCancelPending;
        // The lots of the live order are kept until the cancel is confirmed, so an order with
        // target 10 and 4 filled still counts 6 working lots.
        in.ActualLots = current->ActualLots;
        in.TargetLots = current->TargetLots;
        in.Filled = current->Filled;
      } else {
        log.Step("... 4 - odd *** accept as is");
      }
      break;
    case S::osWorking:
    case S::osPart:
      if (current != nullptr) {
        log.Step("... 5 - rcv working/part");
        log.Step(current->OrderStatus == S::osSent && in.OrderStatus == S::osPart ? "... 6 - rcvd part, skip working"
                                                                                  : "... 7 - rcvd working");
        // The new report repeats the fill already held, so the held entry is turned back into the
        // working step before it. With 4 of 10 filled in both, the held entry becomes working with
        // 0 filled and the report alone shows the 4. The change is made in place, so the checks
        // below already see a working entry.
        if (current->OrderStatus == S::osPart && current->Filled == in.Filled && current->TargetLots == in.TargetLots) {
          current->OrderStatus = S::osWorking;
          current->Filled = 0;
          current->ExchangeID = in.ExchangeID;
          current->DateExchangeAcknowledged = in.DateExchangeAcknowledged;
          current->TimeExchangeAcknowledged = in.TimeExchangeAcknowledged;
          log.Step("... 9 LastOrder -> W");
        }
      }
      if (current != nullptr && previous != nullptr) {
        log.Step("... 10 - got 2 prev states");
        // First assumes the amendment is still under way; the check on target and actual lots
        // further down may overrule this, so the two must stay in this order.
        if (previous->OrderStatus == S::osWorking && current->OrderStatus == S::osAmendPending) {
          log.Step("... 11 -> ap ");
          in.OrderStatus = S::osAmendPending;
        }
      }
      if (current != nullptr) {
        log.Step("... 12 - at least 1 prev");
        if (current->OrderStatus == S::osAmendPending) {
          log.Step(".. 13 - prev was working");
          // Equal target and actual lots mean the amendment has taken effect. Target 5, actual 5,
          // filled 2 becomes part filled, and with nothing filled it becomes working; target 8
          // with actual 5 leaves the status as set above.
          if (in.TargetLots == in.ActualLots) {
            if (in.Filled > 0) {
              in.OrderStatus = S::osPart;
              log.Step("... 14 - part filled");
            } else {
              in.OrderStatus = S::osWorking;
              log.Step("... 15 - no fills, working");
            }
          }
        }
      }
      break;
    case S::osSent:
      log.Step("... 16 - order conf");
      if (current != nullptr) {
        log.Step("... 17 - got prev");
        if (current->OrderStatus == S::osAmendPending) {
          log.Step("... 18 - must be amending");
          in.OrderStatus = S::osAmendPending;
        }
      }
      break;
    default:
      break;
  }

  // An amendment confirmed (step 12); step 9 frees no entry for a working report.
  TOrderItem* confirmedAmendment =
      in.OrderStatus == S::osWorking && current != nullptr && current->OrderStatus == S::osAmendPending ? current
                                                                                                        : nullptr;

  // 9: reports that show fewer lots filled than one already held stay hidden.
  switch (in.OrderStatus) {
    case S::osFilled: {
      if (current != nullptr && current->OrderStatus == S::osFilled) {
        // A repeated fill report may come with zero lots; the amounts already known are kept then.
        if (in.Filled == 0) in.Filled = current->Filled;
        if (in.ActualLots == 0) in.ActualLots = current->ActualLots;
      }
      if (const TOrderItem* oldest = history->FindOldestWithStatus(S::osORPIFilled)) {
        log.Step("... 19 found orpi-filled item");
        // If the held entry shows 10 filled and this report 6, the report is stored hidden under
        // the held status. From 10 upwards it counts, and ReplaceStatus settles the earlier
        // entries. That call frees the entry `oldest` points to, so nothing may read it
        // afterwards.
        if (oldest->Filled > in.Filled) {
          log.Step("... 21 hide new as an orpi-fill");
          in.OrderStatus = S::osORPIFilled;
          hidden = true;
          quiet = true;
        } else {
          log.Step("... 20 reset any orpi-filled to filled");
          history->ReplaceStatus(S::osORPIFilled, S::osFilled);
        }
      }
      break;
    }
    case S::osPart: {
      if (const TOrderItem* oldest = history->FindOldestWithStatus(S::osORPIPart)) {
        log.Step("... 23 got a prev orpi-part-filled");
        // Same rule as for filled reports: only a strictly higher held amount hides the new one,
        // so an equal amount replaces it.
        if (oldest->Filled > in.Filled) {
          log.Step("... 25 hide new as a orpi-part-fill");
          in.OrderStatus = S::osORPIPart;
          hidden = true;
          quiet = true;
        } else {
          log.Step("... 24 reset to part-filled");
          history->ReplaceStatus(S::osORPIPart, S::osPart);
        }
      }
      break;
    }
    case S::osORPIFilled:
    case S::osORPIPart:
      // Unfilled lots are counted from the target, so with 10 actual and 4 filled this entry
      // leaves 6 whatever target the report carried.
      in.TargetLots = in.ActualLots;
      if (current != nullptr) {
        if (current->OrderStatus == S::osFilled || current->OrderStatus == S::osORPIFilled) {
          log.Step("... 27 already got later status, ignore");
          // Quiet but not hidden: the entry still takes its place by sequence number and can
          // become the current one.
          quiet = true;
        } else if (IsOneOf(current->OrderStatus, {S::osWorking, S::osPart, S::osORPIPart}) &&
                   current->Filled >= in.Filled) {
          log.Step("... 28 already got prev higher vol, ignore");
          // With 6 filled in the current entry, a report of 4 or 6 brings nothing new, while one
          // of 7 counts.
          quiet = true;
        }
      }
      break;
    default:
      break;
  }
  // ReplaceStatus may have freed either of them.
  current = nullptr;
  previous = nullptr;

  // 10-11: into the history.
  log.Step("... 30 add new entry to list");
  // A value that does not read as a positive number leaves the link found earlier in place.
  if (HostStrToInt(in.LinkedOrder, 0) > 0) history->LinkedOrder = Trim(in.LinkedOrder);
  // Taken before the pointer is moved; the entry itself stays at the same address once the history
  // owns it.
  TOrderItem* added = incoming.get();
  if (hidden) {
    history->InsertHidden(std::move(incoming));
  } else {
    added->OFSeqNumber = history->Count() + 1;
    history->AddOrder(std::move(incoming));
  }
  OrderAddResult result{added, history, hidden, quiet};
  // Done for quiet reports too, because such a report may have become the current entry, and the
  // maps must match it before Add returns.
  IndexCurrentOrder(*history);
  if (quiet) return result;

  // 12: what follows a report that counts.
  log.Rule();
  if (confirmedAmendment != nullptr && context_ != nullptr) {
    context_->RemoveMarginOrder(*confirmedAmendment);
    context_->UpdateMarginOrder(*added);
  }
  if (watchedBefore) {
    watchLists_.Sent.RemoveFirstWithID(added->ID);
    watchLists_.Queued.RemoveFirstWithID(added->ID);
  }
  if (added->OrderStatus == S::osQueued) {
    added->QueuedTimeOut = context_ != nullptr ? context_->QueuedFailureDelay() : 0;
    // The watch list gets the history's current entry, which is not the new one if the report's
    // sequence number lies behind one already held.
    watchLists_.Queued.Add(history->CurrentOrder());
  } else if (added->OrderStatus == S::osSent) {
    added->SentTimeOut = context_ != nullptr ? context_->SentFailureDelay() : 0;
    // Once any entry shows an answer from the exchange, a later sent step, such as that of an
    // amendment, is no longer watched.
    if (!HasExchangeResponse(history)) watchLists_.Sent.Add(history->CurrentOrder());
  }
  // An amendment or cancel parked while the host had not acknowledged the order goes out
  // once the order has moved on: after its confirmed amendment, and also after the first
  // acknowledgement of a queued order (which no amendment precedes). Last, as it may add
  // to this history.
  const TOrderItem* now = history->CurrentOrder();
  if (context_ != nullptr &&
      (confirmedAmendment != nullptr ||
       (now != nullptr && !IsOneOf(now->OrderStatus, {S::osQueued, S::osSent, S::osCancelPending, S::osAmendPending,
                                                      S::osHeldOrder})))) {
    context_->ProcessAmendingOrder(added->ID);
  }
  return result;
}

// Stores an entry without judging its status and without touching margin or watch lists, and
// reports it as hidden and quiet. In a history that is still fresh the entry goes to the front,
// which is why the current entry has to be indexed again here.
OrderAddResult TOrderQ::AddHidden(std::unique_ptr<TOrderItem> entry) {
  if (!entry) return {};
  auto modelLock = LockModel(context_);
  if (entry->Context() == nullptr) entry->context_ = context_;
  TOrderList* history = FindOrderList(entry->ID, true);
  CarryEntryTime(*entry, history->CurrentOrder());
  TOrderItem* added = entry.get();
  history->InsertHidden(std::move(entry));
  IndexCurrentOrder(*history);
  return {added, history, true, true};
}

// Places only accumulate: a history whose order moves to another account stays listed under the
// old place too, once under each. Lots, in contrast, are counted only where the current entry
// stands now.
void TOrderQ::IndexCurrentOrder(TOrderList& history) {
  const TOrderItem* current = history.CurrentOrder();
  if (current != nullptr && current->TraderAccount != nullptr && current->Contract != nullptr) {
    const OrderPlace place{current->TraderAccount, current->Contract};
    if (std::find(history.indexedUnder_.begin(), history.indexedUnder_.end(), place) == history.indexedUnder_.end()) {
      history.indexedUnder_.push_back(place);
      historiesByPlace_[place].push_back(&history);
    }
  }
  Recount(history);
}

// Subtracts what was remembered when the lots were added, not what the entry shows now, since the
// entry may have changed or been freed in between. The flag makes a second call harmless, and a
// missing record, as after Clear, is simply passed over.
void TOrderQ::Uncount(TOrderList& history) {
  if (!history.counted_) return;
  history.counted_ = false;
  const auto found = workingLots_.find(history.countedAt_);
  if (found == workingLots_.end()) return;
  TWorkingLots& lots = found->second;
  if (history.countedQueued_) {
    lots.Queued -= history.countedLots_;
  } else {
    lots.Unqueued -= history.countedLots_;
    const auto byID = lots.UnqueuedByID.find(history.countedID_);
    if (byID != lots.UnqueuedByID.end()) {
      byID->second -= history.countedLots_;
      if (byID->second == TSideLots{}) lots.UnqueuedByID.erase(byID);
    }
  }
  // Records without lots are removed, so that a null result from WorkingLotsOf means no working
  // lots.
  if (lots.Queued == TSideLots{} && lots.Unqueued == TSideLots{} && lots.UnqueuedByID.empty()) {
    workingLots_.erase(found);
  }
}

// Takes the old contribution out before adding the new one, so repeated calls do not add up. A buy
// of 10 with 4 filled adds 6; when 7 are filled, the 6 come off and 3 go on.
void TOrderQ::Recount(TOrderList& history) {
  Uncount(history);
  // IndexCurrentOrder has put the history under the entry's place before this.
  const TOrderItem* current = history.CurrentOrder();
  if (current == nullptr || current->TraderAccount == nullptr || current->Contract == nullptr ||
      !CountsAsWorkingOrder(current->OrderStatus, true)) {
    return;
  }
  TSideLots lots;
  (current->BuySell == TPurchase::Buy ? lots.Buys : lots.Sells) = UnfilledLots(*current);
  if (lots == TSideLots{}) return;
  history.counted_ = true;
  history.countedQueued_ = current->OrderStatus == S::osQueued;
  history.countedAt_ = {current->TraderAccount, current->Contract};
  history.countedID_ = current->ID;
  history.countedLots_ = lots;
  TWorkingLots& held = workingLots_[history.countedAt_];
  if (history.countedQueued_) {
    held.Queued += lots;
  } else {
    held.Unqueued += lots;
    // The unqueued total must equal the sum over the IDs, so both are changed together here and in
    // Uncount.
    held.UnqueuedByID[history.countedID_] += lots;
  }
}

// The pointer leads into the map and is good only until the record is erased, which any recount of
// a history at this place can do.
const TWorkingLots* TOrderQ::WorkingLotsOf(const TTraderAccountItem* account, const TContractItem* contract) const {
  const auto found = workingLots_.find({account, contract});
  return found != workingLots_.end() ? &found->second : nullptr;
}

void TOrderQ::UnindexHistory(TOrderList& history) {
  Uncount(history);
  // The remembered places lead straight to the lists holding this history, so no search through
  // the whole map is needed.
  for (const OrderPlace& place : history.indexedUnder_) {
    const auto found = historiesByPlace_.find(place);
    if (found == historiesByPlace_.end()) continue;
    std::vector<TOrderList*>& histories = found->second;
    histories.erase(std::remove(histories.begin(), histories.end(), &history), histories.end());
    if (histories.empty()) historiesByPlace_.erase(found);
  }
  history.indexedUnder_.clear();
}

// Histories listed here may have a current entry at another account or contract, so callers must
// check it. The list changes as orders are added or removed, and it disappears with its last
// history; null means none was listed.
const std::vector<TOrderList*>* TOrderQ::HistoriesOf(const TTraderAccountItem* account,
                                                     const TContractItem* contract) const {
  const auto found = historiesByPlace_.find({account, contract});
  return found != historiesByPlace_.end() ? &found->second : nullptr;
}

// Ties a report under a host number to the local history it belongs to and renames that history,
// so that it is found under the host's ID from then on. Returns the former ID on a match and
// otherwise the report's own; IDs that are not numbers of 0 or more are not matched. The first
// fitting history in key order wins.
std::string TOrderQ::MatchPendingOrder(const TOrderItem& entry) {
  const OrderLog log;
  if (HostStrToInt(entry.ID, -1) < 0) {
    log.Step("Not matching " + entry.ID);
    return entry.ID;
  }
  std::string text = log.On() ? "Trying to Match " + entry.ID + " :" : std::string();
  std::int32_t index = 0;
  // Only the position matters, not whether "N" itself exists: the walk starts where that key would
  // stand and skips numeric IDs, which sort before it.
  Find("N", index);
  for (; index < Count(); ++index) {
    TOrderList* history = HistoryAt(index);
    const TOrderItem* pending = history->CurrentOrder();
    if (pending == nullptr) continue;
    if (log.On()) text += " " + pending->ID;
    if (!SamePendingOrder(*pending, entry)) continue;
    // Copied first, because renaming changes the ID of the pending entry. The loop must end after
    // the rename, as positions shift and a merge drops the history altogether.
    const std::string oldID = pending->ID;
    RenameHistory(*history, entry.ID);
    log.Step(text + ": Matched to " + oldID + " at Index " + std::to_string(index));
    return oldID;
  }
  log.Step(text + ": Not matched");
  return entry.ID;
}

// Returns the history that holds the entries afterwards. If the new ID already has another
// history, the two are merged and the one passed in leaves the queue, so callers must go on with
// the result.
TOrderList* TOrderQ::RenameHistory(TOrderList& history, std::string_view newID) {
  const std::string oldID = history.ID();
  const std::string id = OrderKeyID(newID);
  TOrderList* holder = id.empty() ? nullptr : FindOrderList(id, false);
  TOrderList* result = &history;
  if (holder == &history) {
    history.Rename(id);
  } else if (holder == nullptr) {
    history.Rename(id);
    // The sort key has changed with the ID, and lookups would miss the history at its old
    // position.
    Reposition(&history);
  } else {
    // The host's ID has a history already: the renamed entries join it.
    history.Rename(id);
    while (history.Count() > 0) {
      // Entries move oldest first. AddOrder puts an entry ahead of those with an equal sequence
      // number, so this direction keeps the order among equals.
      holder->AddOrder(history.Extract(static_cast<std::size_t>(history.Count() - 1)));
    }
    holder->Fresh = holder->Fresh && history.Fresh;
    if (holder->LinkedOrder.empty()) holder->LinkedOrder = history.LinkedOrder;
    DropHistory(history);
    result = holder;
  }
  // Working lots are also kept by order ID, so even a plain rename needs a recount to move them to
  // the new one.
  IndexCurrentOrder(*result);
  if (context_ != nullptr && oldID != id) context_->OrderRenamed(oldID, id);
  return result;
}

// Finds the held orders of a contract that its last trade sets off, without sending them. No trade
// volume or a zero price triggers nothing, and a blank order ID means all held orders of the
// contract.
std::vector<TOrderList*> TOrderQ::TriggeredSyntheticOrders(const TContractItem& contract,
                                                           std::string_view orderID) const {
  std::vector<TOrderList*> triggered;
  const TPriceSlot last = contract.GetPrice(kLastTradeSlot);
  if (last.Volume == 0 || last.Price == 0) return triggered;
  const std::string wanted = Trim(orderID);
  std::int32_t index = 0;
  Find("S", index);
  for (const std::int32_t end = Count(); index < end; ++index) {
    TOrderList* history = HistoryAt(index);
    // Keys are in byte order, so the held orders' "S" keys stand together.
    if (history->ID().empty() || history->ID().front() != 'S') break;
    const TOrderItem* current = history->CurrentOrder();
    if (current == nullptr || current->OrderStatus != S::osHeldOrder || current->Contract != &contract) continue;
    if (!wanted.empty() && Trim(current->ID) != wanted) continue;
    if (SyntheticTriggered(*current, last.Price, contract.TickSize())) triggered.push_back(history);
  }
  return triggered;
}

void TOrderQ::CheckSyntheticOrders(const TContractItem& contract, std::string_view orderID) {
  if (context_ == nullptr) return;
  auto modelLock = LockModel(context_);
  // The triggered histories are gathered before the first one is sent, so changes to the queue
  // during sending cannot disturb the walk by index.
  for (TOrderList* history : TriggeredSyntheticOrders(contract, orderID)) context_->SendSyntheticOrder(*history);
}

// Entries leave the other lists before the history goes, so none of those lists keeps a pointer to
// a freed entry. The result is false if the queue did not hold the history, and after success the
// reference must not be used.
bool TOrderQ::DropHistory(TOrderList& history) {
  history.ReleaseAll();
  RemoveResult removed = Remove(&history);
  return removed.index >= 0;
}

void TOrderQ::EntryLeaving(const TOrderItem& entry) { watchLists_.Remove(&entry); }

void TOrderQ::OrderClosedLocally(TOrderList& history, bool wasHeld) {
  // Goes through all entries, since a watched one need not be the current one any more.
  for (const auto& entry : history.entries_) watchLists_.Remove(entry.get());
  Recount(history);
  TOrderItem* current = history.CurrentOrder();
  if (wasHeld && current != nullptr && current->Contract != nullptr) {
    RemoveHeldOrderContract(HeldOrderContractKey(*current->Contract));
    if (context_ != nullptr) context_->HeldOrderClosed(*current->Contract);
  }
  // A margin item of the order follows the closing entry, as it follows a host's report.
  if (context_ == nullptr || current == nullptr || current->TraderAccount == nullptr || current->Contract == nullptr) {
    return;
  }
  const TMarginOrderList* margins = current->TraderAccount->MarginOrders.Find(*current->Contract);
  // Only an existing margin item is updated; closing an order does not create one.
  if (margins != nullptr && margins->Find(current->ID) != nullptr) context_->UpdateMarginOrder(*current);
}

// The queue pointer is cleared last, because the entries being released still have to come off
// this queue's watch lists.
void TOrderQ::ItemLeaving(const TStreamable& item) {
  auto& history = const_cast<TOrderList&>(static_cast<const TOrderList&>(item));
  UnindexHistory(history);
  history.ReleaseAll();
  history.queue_ = nullptr;
}

void TOrderQ::Clear() {
  // Emptied first, so that each history leaving finds nothing to take itself out of.
  historiesByPlace_.clear();
  workingLots_.clear();
  TIndexList::Clear();
  heldOrderContracts_.clear();
}

std::string HeldOrderContractKey(const TContractItem& contract) {
  return contract.ExchangeStr() + contract.CommodityStr() + contract.ContractDateName;
}

void TOrderQ::AddHeldOrderContract(std::string key) { heldOrderContracts_.push_back(std::move(key)); }

// Removes one occurrence only. The list holds one key per held order, so with two held orders on a
// contract, closing one leaves the contract marked for the other.
void TOrderQ::RemoveHeldOrderContract(std::string_view key) {
  const auto found = std::find(heldOrderContracts_.begin(), heldOrderContracts_.end(), key);
  if (found != heldOrderContracts_.end()) heldOrderContracts_.erase(found);
}

bool TOrderQ::HasHeldOrderContract(std::string_view key) const {
  return std::find(heldOrderContracts_.begin(), heldOrderContracts_.end(), key) != heldOrderContracts_.end();
}

// Reads in exactly the order WriteItem writes. A flag other than 0 or 1 shows that the data does
// not fit the format, and loading stops instead of reading on out of step. Indexing is left to
// AfterLoad.
std::unique_ptr<TStreamable> TOrderQ::ReadItem(TMemoryStream& stream) {
  std::string id;
  ReadStreamString(stream, id);
  const char fresh = ReadChar(stream);
  if (fresh != 0 && fresh != 1) throw StreamError("Invalid Fresh flag of order " + id);
  std::unique_ptr<TOrderList> history = MakeHistory(id);
  history->Fresh = fresh == 1;
  history->ReadEntries(stream);
  return history;
}

bool TOrderQ::WriteItem(TMemoryStream& stream, const TStreamable& item) {
  const auto& history = static_cast<const TOrderList&>(item);
  // Orders the host has not numbered (local "N", held "S") end with the session.
  const std::string& id = history.ID();
  // Decided before anything is written, so a skipped history leaves no partial record in the
  // stream.
  if (id.empty() || id.front() == 'N' || id.front() == 'S') return false;
  WriteStreamString(stream, history.ID());
  WriteChar(stream, history.Fresh ? 1 : 0);
  history.WriteEntries(stream);
  return true;
}

void TOrderQ::AfterLoad() {
  heldOrderContracts_.clear();
  historiesByPlace_.clear();
  workingLots_.clear();
  for (std::int32_t i = 0; i < Count(); ++i) {
    TOrderList* history = HistoryAt(i);
    history->queue_ = this;
    // The maps were emptied above, so the history's own notes must go as well: a remembered place
    // would keep IndexCurrentOrder from listing it again, and a set flag would subtract lots that
    // are no longer in the totals.
    history->indexedUnder_.clear();
    history->counted_ = false;
    IndexCurrentOrder(*history);
    const std::string& id = history->ID();
    if (context_ != nullptr) {
      // Numbers given out later must lie above those loaded: after "S12" a new held order may not
      // get 12 or less, or it would run into an existing key.
      if (const auto held = LocalNumber(id, 'S')) context_->KeepHeldOrderNumberAbove(*held);
      if (const auto local = LocalNumber(id, 'N')) context_->KeepLocalOrderNumberAbove(*local);
    }
    // Held orders wait on their contract's prices again, subscribed as when they were entered.
    const TOrderItem* current = history->CurrentOrder();
    if (current != nullptr && current->OrderStatus == S::osHeldOrder && current->Contract != nullptr &&
        LocalNumber(id, 'S')) {
      TContractItem& contract = *current->Contract;
      AddHeldOrderContract(HeldOrderContractKey(contract));
      if (TModelContext* model = CurrentModel()) model->Subscriptions.Subscribe(contract, false);
    }
  }
}

}  // namespace razadur
