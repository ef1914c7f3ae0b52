/*
 * Turns a host order report, tagged or fixed-width, into an order snapshot and hands it to the
 * session's order queue. Both receivers wait for the contracts, take ModelLock, check order ID and
 * status, apply the ORPI rule, remove a transferred order, find account, contract and order type,
 * fill a new snapshot, add it and queue a callback unless the session is downloading. The tagged
 * receiver also drops repeats, confirms to the host, subscribes the contract, joins UUID groups,
 * keeps margin items in step and may alert the user. The order of the steps matters, because the
 * hand-over moves the snapshot away.
 */
#include "link/order_message.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/callback_builders.h"
#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "link/fixed_width.h"
#include "link/link_session.h"
#include "link/positional_subscription.h"
#include "link/reference_data/reference_common.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/uuid_objects.h"
#include "model/margin_order_list.h"
#include "model/order_context.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/report_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_message_queue.h"
#include "razadur.h"

namespace razadur {
namespace {

using S = TOrderStatus;

// Two minutes. Once the wait returns, the report goes on without looking at its outcome; a
// contract still missing is then caught by the null test after the lookup.
constexpr auto kContractsReadLimit = std::chrono::milliseconds(120000);

// Order-type numbers the receiver knows by name or treats apart.
constexpr std::uint16_t kRFQ = 15;
constexpr std::uint16_t kFXRFQ = 24;
constexpr std::uint16_t kAggregateOrder = 25;
constexpr std::uint16_t kCustomerRequest = 26;
constexpr std::uint16_t kRFQi = 47;
constexpr std::uint16_t kRFQt = 48;

// Report kinds of "Flg".
constexpr std::int32_t kOrderUpdate = 1;
constexpr std::int32_t kAmendHistory = 3;
// The one report kind that may go on without a known contract, and the one whose snapshot never
// enters the order queue.
constexpr std::int32_t kOrderDetail = 4;

// Fixed-width codes with a hand-over of their own.
constexpr std::int32_t kFixedAcknowledgement = 74;
// Goes to the queue through AddHidden, as kAmendHistory does in the tagged form.
constexpr std::int32_t kFixedAmendHistory = 79;

// A status read from the wire; nothing for a value outside the enumeration.
std::optional<S> StatusOf(std::int32_t value) {
  // Both bounds are tested before the cast, so neither -1 nor a number above kMaxOrderStatus ever
  // becomes a status that the later comparisons would have to deal with.
  if (value < 0 || value > kMaxOrderStatus) return std::nullopt;
  return static_cast<S>(value);
}

// Milder than StatusOf: a side out of range does not drop the report, the order is kept with
// TPurchase::Illegal.
TPurchase PurchaseOf(std::int32_t value) {
  return value >= 0 && value <= kMaxPurchase ? static_cast<TPurchase>(value) : TPurchase::Illegal;
}

// A report that names no order would join the first history without an ID (a queued order
// not yet numbered).
bool NamesAnOrder(const std::string& orderID) {
  if (!orderID.empty()) return true;
  TraceLine("Order message without an order ID, dropped");
  return false;
}

void TraceBadStatus(const std::string& text, const std::string& orderID) {
  TraceLine("Order message with status " + text + " for order " + orderID + " is outside the order statuses, dropped");
}

// The words bring their own spaces because they are set directly behind the order ID. A status
// without a word gives an empty text, and the alert then reads "Order ID: 123 rejected due to
// ...".
std::string_view StatusWord(std::int32_t status) {
  switch (status) {
    case 2: return " Sent ";
    case 3: return " Working ";
    case 4: return " Rejection ";
    case 5:
    case 11: return " Cancellation ";
    case 6: return " Balance Cancellation ";
    case 7: return " Part Filled";
    case 10: return " Filled ";
    case 12: return " Amending ";
    case 13: return " ORPI Filled ";
    case 14: return " ORPI Part Filled ";
    case 15: return " Held Order ";
    case 16: return " Cancelled Held Order ";
    default: return "";
  }
}

// These four queues are used without further tests by both receivers, so a session that lacks one
// of them handles no order report. ReportQ, UserMessageQ and UUIDObjects are optional and tested
// where they are used.
bool QueuesReady(const TLinkSession& session) {
  return session.OrderQ && session.ContractQ && session.TraderAccountQ && session.OrderTypeQ;
}

// The ORPI rule of the 'G' environments: an ORPI state counts as working, with nothing filled,
// only while the order stands sent; any other is dropped. True when the message goes on.
bool ApplyORPIRule(const TLinkSession& session, const std::string& orderID, S& status, std::int32_t& filled) {
  // In other environments, and for other statuses, both reference arguments stay as they were
  // read.
  if ((session.Environment != 'G' && session.Environment != 'g') ||
      (status != S::osORPIFilled && status != S::osORPIPart)) {
    return true;
  }
  // Example: an ORPI fill of 5 lots for an order standing at sent goes on as working with filled
  // 0. The same report for an order already working, or for one the queue does not know, returns
  // false and the caller stops.
  const TOrderItem* current = session.OrderQ->GetCurrentOrder(orderID);
  if (current != nullptr && current->OrderStatus == S::osSent) {
    status = S::osWorking;
    filled = 0;
    return true;
  }
  if (current != nullptr) TraceDebugging("Ignoring ORPI state for order " + current->ID);
  return false;
}

// A transferred order leaves the session: its history and every link to it go, its margin
// item with them, before the history is freed; then the callback.
void RemoveTransferredOrder(TLinkSession& session, const std::string& orderID) {
  // An order unknown to the queue has nothing to remove, yet its callback is still queued below.
  if (TOrderList* history = session.OrderQ->FindOrderList(orderID, false)) {
    if (TOrderItem* current = history->CurrentOrder()) RemoveMarginOrder(*current);
    session.OrderQ->DropHistory(*history);
  }
  if (!IsDownloading(session)) {
    // No snapshot is left to take a sequence number from, so the callback carries 0, and no
    // earlier ID.
    QueueOrderCallback(nqOrder, orderID, "", static_cast<std::uint8_t>(S::osTransferred), 0);
  }
}

// A cancellation the host has taken waits for its answer on the cancel watch.
void WatchCancel(TLinkSession& session, const std::string& orderID) {
  // The snapshot put on the watch is the one current before this report, since the report's own is
  // built later. Its delay is set before it joins the list.
  if (TOrderItem* current = session.OrderQ->GetCurrentOrder(orderID)) {
    current->CancelTimeOut = session.CancelWatchDelay();
    session.OrderQ->WatchLists().Cancel.Add(current);
  }
}

// The order type by exchange and name; an unknown one is made and kept, marked as made here
// unless it is one of the two wholesale kinds the host names.
TOrderTypeItem* FindOrCreateOrderType(TLinkSession& session, const std::string& exchange, const std::string& name) {
  if (TOrderTypeItem* found = session.OrderTypeQ->Find(exchange, name)) return found;
  auto created = std::make_unique<TOrderTypeItem>();
  created->SetExchangeName(exchange);
  created->Name = name;
  if (name == "AggOrder") created->OrderTypeID = kAggregateOrder;
  if (name == "CustReq") created->OrderTypeID = kCustomerRequest;
  // Must follow the two name tests above, because it reads the OrderTypeID they set.
  created->AutoCreated = created->OrderTypeID != kAggregateOrder && created->OrderTypeID != kCustomerRequest;
  created->TicketType = "00";
  // An exchange the queue does not know leaves the type without one, under a key of its own:
  // a later report finds the type made before instead of making another.
  const std::string key = session.OrderTypeQ->GetKey(*created);
  TOrderTypeItem* item = created.get();
  // The key was computed before the move, which leaves `created` empty. When the queue already
  // holds that key nothing is inserted, and the caller must get the queue's item, not the address
  // of the one that was turned away.
  if (!session.OrderTypeQ->AddItem(std::move(created)).inserted) item = session.OrderTypeQ->ItemByKey(key);
  return item;
}

char CharOr(const std::string& text, char absent) { return text.empty() ? absent : text[0]; }

// The names of the order's market, commodity and contract date as the dump shows them: the
// host's texts for the tagged form, the contract's own names for the fixed form.
struct DumpNames {
  std::string exchange;
  std::string commodity;
  std::string date;
};

// A character that was never set is shown as nothing, so no NUL gets into the trace text.
std::string Chars(char value) { return value == '\0' ? std::string() : std::string(1, value); }
std::string Int(std::int32_t value) { return std::to_string(value); }

// One row of the order dumps: its label in the tagged and in the fixed form (empty: that form
// does not write it) and its value.
struct DumpRow {
  std::string_view tagged;
  std::string_view fixed;
  // A plain function pointer keeps the table constexpr. The lambdas can therefore capture nothing
  // and must find all they print in the two arguments.
  std::string (*value)(const TOrderItem&, const DumpNames&);
};

using E = const TOrderItem&;
using N = const DumpNames&;

// The order of the rows is the order of the lines in both dumps. An empty label leaves a row out
// of that form: Priority appears in the tagged dump alone, Reference in the fixed one alone.
constexpr DumpRow kDumpRows[] = {
    {"  ExchId    ", "  ExchId          ", [](E e, N) { return e.ExchangeID; }},
    {"  Xrefp     ", "  Xrefp           ", [](E e, N) { return Int(e.XRefP); }},
    {"  UserName  ", "  UserName        ", [](E e, N) { return e.UserName; }},
    {"  TrdAccnt  ", "  TrdAccnt        ", [](E e, N) { return e.TraderAccountName(); }},
    {"  OrderType ", "  OrderType       ",
     [](E e, N) { return e.OrderType != nullptr ? e.OrderType->Name : std::string(); }},
    {"  Market    ", "  Market          ", [](E, N n) { return n.exchange; }},
    {"  Contract  ", "  Contract        ", [](E, N n) { return n.commodity; }},
    {"  Date      ", "  Date            ", [](E, N n) { return n.date; }},
    {"  BuySell   ", "  BuySell         ", [](E e, N) { return Int(static_cast<std::int32_t>(e.BuySell)); }},
    {"  Price     ", "  Price           ", [](E e, N) { return FloatToText(e.Price); }},
    {"  Status    ", "  Status          ", [](E e, N) { return Int(static_cast<std::int32_t>(e.OrderStatus)); }},
    {"  Targ.Lots ", "  Targ.Lots       ", [](E e, N) { return Int(e.TargetLots); }},
    {"  Act.Lots  ", "  Act.Lots        ", [](E e, N) { return Int(e.ActualLots); }},
    {"  Filled    ", "  Filled          ", [](E e, N) { return Int(e.Filled); }},
    {"  AvgPrice  ", "  AvgPrice        ", [](E e, N) { return FloatToText(e.AveragePrice); }},
    {"  DateClientSent ", "  DateClientSent  ", [](E e, N) { return e.DateClientSent; }},
    {"  TimeClientSent ", "  TimeClientSent  ", [](E e, N) { return e.TimeClientSent; }},
    {"  DateHostRec    ", "  DateHostRec     ", [](E e, N) { return e.DateHostReceived; }},
    {"  TimeHostRec    ", "  TimeHostRec     ", [](E e, N) { return e.TimeHostReceived; }},
    {"  DateExchangeRec ", "  DateExchangeRec ", [](E e, N) { return e.DateExchangeReceived; }},
    {"  TimeExchangeRec ", "  TimeExchangeRec ", [](E e, N) { return e.TimeExchangeReceived; }},
    {"  DateExchangeAkn ", "  DateExchangeAkn ", [](E e, N) { return e.DateExchangeAcknowledged; }},
    {"  TimeExchangeAkn ", "  TimeExchangeAkn ", [](E e, N) { return e.TimeExchangeAcknowledged; }},
    {"  Reason ", "  Reason          ", [](E e, N) { return e.NonExecReason; }},
    {"  Good Till Date ", "  Good Till Date  ", [](E e, N) { return e.GoodTillDate; }},
    {"  Priority ", "", [](E e, N) { return Int(e.Priority); }},
    {"  Trigger Date ", "", [](E e, N) { return e.TriggerDate; }},
    {"  Trigger Time ", "", [](E e, N) { return e.TriggerTime; }},
    {"  SubState ", "", [](E e, N) { return Int(e.SubState); }},
    {"  BigRefField ", "", [](E e, N) { return e.BigRefField; }},
    {"  Sender Location ", "", [](E e, N) { return e.SenderLocationID; }},
    {"  Raw Price ", "", [](E e, N) { return e.Rawprice; }},
    {"  Raw Price 2 ", "", [](E e, N) { return e.Rawprice2; }},
    {"  ClientID ", "", [](E e, N) { return e.ClientID; }},
    {"  Esa Reference ", "", [](E e, N) { return e.ESARef; }},
    {"  MinClipSzie ", "", [](E e, N) { return Int(e.MinClipSize); }},
    {"  MaxClipSzie ", "", [](E e, N) { return Int(e.MaxClipSize); }},
    {"  Randomise ", "", [](E e, N) { return Chars(e.Randomise); }},
    {"", "  Reference       ", [](E e, N) { return e.Reference(); }},
};

// The dump of one form: its head, the ID, then each of its rows on a line of its own.
std::string OrderDump(const TOrderItem& entry, const DumpNames& names, bool tagged) {
  // The ID shares a line with its label in the head, so it has no row in the table. Each row puts
  // its line break in front, and the dump ends without one.
  std::string text = tagged ? "Order.ReceiveFields:\r\n  ID        " : "Order.Receive:\r\n  ID              ";
  text += entry.ID;
  for (const DumpRow& row : kDumpRows) {
    const std::string_view label = tagged ? row.tagged : row.fixed;
    if (label.empty()) continue;
    text += "\r\n";
    text += label;
    text += row.value(entry, names);
  }
  return text;
}

// A missing contract, or a contract without a commodity, leaves the names empty; their rows are
// still written, with the label alone.
std::string FixedDump(const TOrderItem& entry) {
  const TCommodity* commodity = entry.Contract != nullptr ? entry.Contract->Commodity() : nullptr;
  DumpNames names;
  if (commodity != nullptr) {
    names.exchange = commodity->ExchangeName();
    names.commodity = commodity->Name;
  }
  if (entry.Contract != nullptr) names.date = entry.Contract->ContractDateName;
  return OrderDump(entry, names, false);
}

// Every field of the host's report, in the order of its table.
void FillFromFields(TOrderItem& entry, const TFieldsList& fields, const TOrderItem* current) {
  // These readers take the first value of a tag, and the two numeric ones fall back to 0. Fields
  // assigned straight from them are overwritten by each report; they do not inherit from the
  // order's current snapshot.
  const auto value = [&fields](std::string_view tag) { return fields.GetFieldValue(tag, 0); };
  const auto decimal = [&](std::string_view tag) { return HostStrToInt(value(tag), 0); };
  const auto number = [&](std::string_view tag) { return HostStrToFloat(value(tag), 0); };
  // Requires text as well as the tag, which is what gives the [0] accesses below a character to
  // take.
  const auto present = [&](std::string_view tag) { return fields.FieldCount(tag) > 0 && !value(tag).empty(); };

  entry.NonExecReason = value("Txt");
  const std::int32_t sequence = decimal("Seq");
  // ReceiveFields compares the next report with this number to recognise a repeat. It is only ever
  // raised, so a missing "Seq", read as 0, cannot lower it.
  if (sequence > entry.LastSequence) entry.LastSequence = sequence;
  entry.ExchangeName = value("Ex");
  entry.ExchangeID = value("EID");
  entry.UserName = value("Usr");
  entry.BuySell = PurchaseOf(decimal("BS"));
  entry.Price = number("Pr");
  entry.Price2 = number("Pr2");
  entry.TargetLots = decimal("TLt");
  entry.ActualLots = decimal("ALt");
  entry.OpenOrClose = CharOr(value("OC"), 'O');
  entry.AveragePrice = number("AvP");
  const DateAndTime sent = SplitDateTime(value("CTX"));
  entry.DateClientSent = sent.date;
  entry.TimeClientSent = sent.time;
  const DateAndTime received = SplitDateTime(value("HRx"));
  entry.DateHostReceived = received.date;
  entry.TimeHostReceived = received.time;
  const DateAndTime exchangeReceived = SplitDateTime(value("ERx"));
  entry.DateExchangeReceived = exchangeReceived.date;
  entry.TimeExchangeReceived = exchangeReceived.time;
  // Without "EAk" the new snapshot keeps its own initial values; the current snapshot is not
  // consulted, unlike for the fields near the end. "TgD" is treated the same way.
  if (present("EAk")) {
    const DateAndTime acknowledged = SplitDateTime(value("EAk"));
    entry.DateExchangeAcknowledged = acknowledged.date;
    entry.TimeExchangeAcknowledged = acknowledged.time;
  }
  entry.LinkedOrder = value("Lnk");
  entry.XRefP = decimal("XR");
  // Only the date half is kept, as for "CrDt" below; a time sent with it is discarded.
  entry.GoodTillDate = SplitDateTime(value("GTD")).date;
  entry.SetReference(value("Ref"));
  entry.OPr = number("OPr");
  entry.Priority = decimal("Pri");
  if (present("TgD")) {
    const DateAndTime trigger = SplitDateTime(value("TgD"));
    entry.TriggerDate = trigger.date;
    entry.TriggerTime = trigger.time;
  }
  entry.SubState = decimal("SbS");
  const std::string batchID = value("BtID");
  // The host's "0" means no batch and is stored as empty. The comparison is with the text, so "00"
  // would be kept. The batch type follows the same rule.
  entry.BatchID = batchID == "0" ? std::string() : batchID;
  const std::string batchType = value("BtTy");
  entry.BatchType = batchType == "0" ? std::string() : batchType;
  entry.BigRefField = value("BgRf");
  entry.ISINCode = value("ISI");
  entry.CashPrice = value("CP");
  entry.BasisRef = value("ReN");
  if (present("Me")) entry.Methodology = value("Me")[0];
  entry.BatchCount = decimal("BtCt");
  entry.BatchStatus = value("BtSt");
  entry.ParentID = value("POD");
  entry.LotsPosted = decimal("LtsP");
  entry.ChildCount = decimal("CCnt");
  entry.SenderLocationID = value("sLoc");
  entry.Rawprice = value("rPr");
  entry.Rawprice2 = value("rPr2");
  entry.ExecutionID = value("XcnId");
  entry.ClientID = value("CID");
  entry.ESARef = value("ERf");
  if (present("APIM")) entry.APIM = value("APIM")[0];
  if (present("APUr")) entry.APIMUser = value("APUr");
  entry.CreationDate = SplitDateTime(value("CrDt")).date;
  entry.OrderHistorySeq = decimal("OHSq");
  entry.MaxClipSize = decimal("MxCS");
  entry.MinClipSize = decimal("MiCS");
  entry.Randomise = CharOr(value("RAN"), ' ');
  entry.VormsDateSent = value("SyDS");
  entry.VormsTimeSent = value("SyTS");
  entry.VormsStage = CharOr(value("SyST"), ' ');
  entry.TriggeredDate = value("TriD");
  entry.TriggeredTime = value("TriT");
  entry.TicketType = value("TicT");
  entry.ProfitLevel = CharOr(value("PfLv"), 'N');
  // Absent, these stand as the order's current snapshot has them.
  entry.ExchangeField = present("EAc") || current == nullptr ? value("EAc") : current->ExchangeField;
  // Without a current snapshot there is nothing to carry over, so the value is taken as read, even
  // when empty.
  entry.BOFID = present("BOF") || current == nullptr ? value("BOF") : current->BOFID;
  entry.Badge = present("Bdg") || current == nullptr ? value("Bdg") : current->Badge;
  // An aggregate order's done-for-day flag, which a report need not carry: absent, it stands as
  // the current snapshot has it ('N' for a new order), so that a report never clears it.
  if (present("DFD")) {
    entry.DoneForDay = value("DFD")[0];
  } else {
    // The '\0' test covers a current snapshot whose flag was never set: it gives 'N' instead of
    // passing the NUL on. A current 'Y' stays 'Y'.
    entry.DoneForDay = current != nullptr && current->DoneForDay != '\0' ? current->DoneForDay : 'N';
  }
  entry.LocalUserName = value("lUsr");
  entry.LocalTraderAccount = value("lTA");
  entry.LocalBOF = value("lBOF");
  entry.LocalOrderID = value("lOID");
  entry.LocalEAC = value("lEAc");
  entry.RoutingID1 = value("rRID1");
  entry.RoutingID2 = value("rRID2");
}

// The margin item that the order's account held before the report moved it to another.
void RemoveFromEarlierAccount(TTraderAccountItem* earlier, const TOrderItem& entry) {
  // Nothing to do for a new order or an unchanged account. The contract is needed because the
  // margin lists of an account are found by contract.
  if (earlier == nullptr || earlier == entry.TraderAccount || entry.Contract == nullptr) return;
  if (TMarginOrderList* list = earlier->MarginOrders.Find(*entry.Contract)) list->Remove(entry.ID);
}

// The snapshot's effects once the report has been handled, also when a step failed: a kept
// snapshot's margin items and sent watch; one not kept leaves whatever list it reached and is
// freed (by the caller's owner). A not-kept snapshot was never on a watch list itself, so the
// order's own entries stay on theirs.
void CleanUp(TLinkSession& session, TOrderItem* kept, TOrderItem* unkept, TTraderAccountItem* earlierAccount) {
  // At most one of the two pointers matters: `kept` belongs to the queue, `unkept` still to the
  // caller. After a hand-over the caller's owner is empty, so if the queue did not keep the entry
  // either, both are null and nothing is touched.
  if (kept != nullptr) {
    // The item leaves the earlier account before the update below. Otherwise an order moved from
    // account A to account B would stay listed under A, which the snapshot no longer names.
    RemoveFromEarlierAccount(earlierAccount, *kept);
    if (OrderContext* context = session.OrderModel.get()) context->UpdateMarginOrder(*kept);
    if (kept->OrderStatus == S::osWorking || kept->OrderStatus == S::osFilled) {
      // Removed by ID and not by address, because the entry on the sent watch may be an earlier
      // snapshot of the same order.
      session.OrderQ->WatchLists().Sent.RemoveFirstWithID(kept->ID);
    }
  } else if (unkept != nullptr) {
    session.OrderQ->WatchLists().Remove(unkept);
  }
}

// The entry, when the order's history holds it; found by address alone, so an entry that a
// failed hand-over freed is never touched.
TOrderItem* EntryInQueue(TOrderQ& queue, const std::string& orderID, const TOrderItem* entry) {
  // The ID comes as a separate argument because reading it through `entry` would touch memory that
  // may be gone.
  const TOrderList* history = queue.FindOrderList(orderID, false);
  if (history == nullptr) return nullptr;
  for (std::int32_t i = 0; i < history->Count(); ++i) {
    // Hands back the history's own pointer, so a result other than null proves that the entry is
    // still alive.
    if (history->At(i) == entry) return history->At(i);
  }
  return nullptr;
}

void QueueSnapshotCallback(const TOrderItem& entry, const std::string& oldID) {
  // ID and status are those of this snapshot, while the sequence number is that of the history's
  // current order, which can be a different snapshot. A snapshot without a history or a current
  // order falls back to its own number.
  const TOrderList* history = entry.History();
  const TOrderItem* current = history != nullptr ? history->CurrentOrder() : nullptr;
  QueueOrderCallback(nqOrder, entry.ID, oldID, static_cast<std::uint8_t>(entry.OrderStatus),
                     current != nullptr ? current->OFSeqNumber : entry.OFSeqNumber);
}

}  // namespace

// In "QUOTEID=77|TIMEOUT=30" the key QUOTEID is found at 0, its value starts at 0 + 7 + 1 = 8 and
// ends before the '|' at 10, giving "77". TIMEOUT is found at 11, its value starts at 19 and, with
// no further '|', runs to the end: "30".
std::string BigRefValue(std::string_view bigRef, std::string_view key) {
  const std::size_t found = bigRef.find(key);
  if (found == std::string_view::npos) return {};
  // The key and its one-character separator ("QUOTEID=").
  const std::size_t start = found + key.size() + 1;
  // Covers a key at the very end of the text, with or without its separator. For "TIMEOUT" alone
  // start is 8 in a text of 7 characters, and substr would throw.
  if (start >= bigRef.size()) return {};
  const std::size_t end = bigRef.find('|', start);
  return std::string(bigRef.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Builds one user message, adds it to the message queue and announces it by callback.
// `previousStatus` both decides whether there is an alert at all and supplies the word in the
// rejection sentence; `suppressBit` has an effect only when it is exactly 16.
void SendAlertToUser(TLinkSession& session, std::string_view orderID, std::string_view text,
                     std::int32_t previousStatus, std::int32_t suppressBit, const TOrderTypeItem* orderType) {
  RingScope ring("TMOrder.ReceiveFields - SendAlertToUser");
  TraceDebugging("TMOrder.ReceiveFields - SendAlertToUser");
  // An order update whose "OSt" is missing or 0 ends here, so even a rejection then brings no
  // alert, just the trace line.
  if (previousStatus == 0) {
    TraceDebugging(
        "TMOrder.ReceiveFields - SendAlertToUser\r\nInvalid Order PreviousStatus - osIllegal, No User Message Sent "
        "for Order " +
        std::string(orderID));
    return;
  }
  if (!session.UserMessageQ) return;
  // ReceiveFields already holds ModelLock when it calls this function, so the lock has to be one
  // that the same thread can take again.
  std::lock_guard lock(session.ModelLock);
  const std::string id = std::to_string(session.NextUserMessageID());
  // The sequence is the key of the message. If it is already taken, the new alert is dropped and
  // the earlier message stays as it is.
  if (session.UserMessageQ->FindBySequence(id) != nullptr) {
    TraceDebugging("TMOrder.ReceiveFields - SendAlertToUser unable to send user message: MsgID " + id +
                   " has already been used");
    return;
  }
  auto message = std::make_unique<TUserMessage>();
  message->Sequence = id;
  // Suppressed messages are still stored and announced, just marked differently. A text shorter
  // than four characters is no problem, as substr then returns what there is.
  message->IsAlert = text.substr(0, 4) == "*:*:" || suppressBit == 16 ? TAlert::alSuppress : TAlert::alAlert;
  // For order 123, previous status 3 and the text "Price limit" this begins "Order ID: 123
  // Working" and ends "rejected due to Price limit".
  const std::string rejection =
      "Order ID: " + std::string(orderID) + std::string(StatusWord(previousStatus)) + " rejected due to " + std::string(text);
  // A transferred order passes no type, and its text is shown as it came. The three RFQ kinds
  // ignore the text and name the order; the FX kind shows the text if it contains "submitted" and
  // the rejection sentence otherwise.
  if (orderType == nullptr) {
    message->Content = text;
  } else if (orderType->OrderTypeID == kRFQ || orderType->OrderTypeID == kRFQi || orderType->OrderTypeID == kRFQt) {
    message->Content = "RFQ submitted to Market " + std::string(orderID);
  } else if (orderType->OrderTypeID == kFXRFQ) {
    message->Content = text.find("submitted") != std::string_view::npos ? std::string(text) : rejection;
  } else {
    message->Content = rejection;
  }
  TraceDebugging("Order Rejected Message: " + id + ": " + std::string(text));
  message->Status = TAlertStatus::altPending;
  // An alert is announced whatever the message settings, and also while downloading.
  if (session.UserMessageQ->Add(std::move(message)).inserted) QueueMessageCallback(id);
}

// Most of what can drop a report is settled before the snapshot exists, so those early returns
// need no clean-up. From the snapshot on, both ways out pass through CleanUp.
void TMOrder::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMOrder.ReceiveFields");
  if (!QueuesReady(session_)) return;
  // Waits before taking ModelLock. With the order reversed, other threads needing the lock could
  // be held up for the whole wait.
  session_.ContractQ->AwaitContractsRead(kContractsReadLimit);
  std::lock_guard lock(session_.ModelLock);

  // 1-3: the status, range-checked, and the ORPI rule.
  const std::string orderTypeName = fields.GetFieldValue("OTy", 0);
  const std::string statusText = fields.GetFieldValue("Sts", 0);
  const std::string orderID = fields.GetFieldValue("OID", 0);
  if (!NamesAnOrder(orderID)) return;
  const std::optional<S> read = StatusOf(HostStrToInt(statusText, 0));
  if (!read) {
    TraceBadStatus(statusText, orderID);
    return;
  }
  // From here on the two local copies count, not the fields, since the ORPI rule may rewrite both.
  S status = *read;
  std::int32_t filled = HostStrToInt(fields.GetFieldValue("Fil", 0), 0);
  if (!ApplyORPIRule(session_, orderID, status, filled)) return;
  const bool downloading = IsDownloading(session_);

  // 4: a transferred order leaves.
  if (status == S::osTransferred) {
    RemoveTransferredOrder(session_, orderID);
    // The transferred status is passed as the previous one, since 0 would stop the alert. With no
    // order type the host's text becomes the whole message. This alert is also sent while
    // downloading, when the callback is not.
    SendAlertToUser(session_, "", fields.GetFieldValue("Txt", 0), static_cast<std::int32_t>(S::osTransferred), 0,
                    nullptr);
    return;
  }

  // 5-6: the cancel watch, repeated reports, the confirmation.
  if (!downloading) {
    // Comes before the test for repeats, so a repeated report of a pending cancellation sets the
    // delay anew.
    if (status == S::osCancelPending) WatchCancel(session_, orderID);
    const std::string sequenceText = fields.GetFieldValue("Seq", 0);
    const std::int32_t sequence = HostStrToInt(sequenceText, 0);
    const TOrderItem* current = session_.OrderQ->GetCurrentOrder(orderID);
    // With LastSequence 12, a report with "Seq" 12 is dropped, while one with 11 or 13 goes on. A
    // missing "Seq" reads as 0 and never counts as a repeat. During a download the test is skipped
    // altogether.
    if (current != nullptr && sequence > 0 && sequence == current->LastSequence) {
      TraceLine("Order message previously received.  Order ID : " + orderID + ", Sequence : " + sequenceText);
      return;
    }
    // Only these three states are confirmed to the host. This happens before account and contract
    // are looked up, so it does not depend on the report being kept.
    if (status == S::osSent || status == S::osCancelPending || status == S::osAmendPending) {
      session_.SendConfirmMsg(orderID, static_cast<int>(status));
    }
  }

  // 7-11: account, contract, positional subscription, order type.
  const std::string accountName = fields.GetFieldValue("TA", 0);
  TTraderAccountItem* account = session_.TraderAccountQ->FindOrAdd(accountName);
  if (account == nullptr) {
    TraceLine("No Such Account " + accountName);
    return;
  }
  const TOrderItem* current = session_.OrderQ->GetCurrentOrder(orderID);
  // Noted now because after the hand-over the order's current snapshot can be the new one, which
  // names the new account. CleanUp needs the old account to take the margin item out of it.
  TTraderAccountItem* const earlierAccount = current != nullptr ? current->TraderAccount : nullptr;
  const std::string exchange = fields.GetFieldValue("Ex", 0);
  const std::string commodity = fields.GetFieldValue("C", 0);
  const std::string date = fields.GetFieldValue("CD", 0);
  const std::int32_t flag = HostStrToInt(fields.GetFieldValue("Flg", 0), 0);
  TContractItem* contract = session_.ContractQ->GetContractItem(exchange, commodity, date);
  // For a detail report the contract may stay null from here on, so each later use of it in this
  // method has to allow for that.
  if (contract == nullptr && flag != kOrderDetail) {
    TraceLine("No Such Contract " + exchange + "\\" + commodity + "\\" + date);
    return;
  }
  // A contract already marked as a forced subscription is not subscribed a second time.
  if (contract != nullptr && !contract->ForcedSubscription) {
    session_.ContractQ->AddPosition(contract);
    SubscribePositionalContract(session_, *contract);
  }
  TOrderTypeItem* orderType = FindOrCreateOrderType(session_, exchange, orderTypeName);

  // 12-18: the snapshot, handed over; the clean-up runs however the steps end.
  auto snapshot = std::make_unique<TOrderItem>(session_.OrderModel.get());
  // Keeps the address after the snapshot has been moved into the queue. From then on it may be
  // compared but not read through, because the queue decides whether the object lives.
  TOrderItem* const entry = snapshot.get();
  TOrderItem* kept = nullptr;
  bool handedOver = false;
  try {
    entry->CancelSent = false;
    entry->Checked = false;
    entry->ID = orderID;
    entry->DisplayID = orderID;
    entry->OrderStatus = status;
    entry->Filled = filled;
    entry->TraderAccount = account;
    entry->OrderType = orderType;
    entry->Contract = contract;
    // `current` points into the queue and supplies the carried-over fields, so this has to run
    // before the hand-over.
    FillFromFields(*entry, fields, current);
    // Both values are cut out of BigRefField, which FillFromFields has just set. Without a TIMEOUT
    // part the result is 0.
    entry->QuoteID = BigRefValue(entry->BigRefField, "QUOTEID");
    entry->TimeOut = HostStrToInt(BigRefValue(entry->BigRefField, "TIMEOUT"), 0);
    // Relies on the receipt date and time filled in above, which become the entry time of a sent
    // order that has none yet.
    if (status == S::osSent && entry->EntryTime.empty()) {
      entry->EntryDate = entry->DateHostReceived;
      entry->EntryTime = entry->TimeHostReceived;
    }
    if (flag == kOrderDetail) {
      const DateAndTime filledAt = SplitDateTime(fields.GetFieldValue("DF", 0));
      entry->DateFilled = filledAt.date;
      entry->TimeFilled = filledAt.time;
    }
    // Copies for the alert, taken while the snapshot is still owned here. For report kinds other
    // than an update they stay 0 and empty.
    std::int32_t previousStatus = 0;
    std::string rememberedReason;
    std::string rememberedID;
    if (flag == kOrderUpdate) {
      // Only the low byte is kept: 259 becomes 3.
      previousStatus = HostStrToInt(fields.GetFieldValue("OSt", 0), 0) & 0xFF;
      rememberedReason = entry->NonExecReason;
      rememberedID = entry->ID;
    }

    // 13: the UUID group.
    if (session_.VLOK) {
      ApplyActRule(*entry, fields);
      SetUUIDFromFields(*entry, fields);
      // Every entry keeps its UUID; a report of the host's receipt joins the group the host named.
      entry->AddBelongsTo(entry->UUID);
      if (status == S::osSent && session_.UUIDObjects && !fields.GetFieldValue("GUID", 0).empty()) {
        session_.UUIDObjects->Add(*entry);
      }
    }
    if (DebugOn(kDebugging)) TraceLine(OrderDump(*entry, {exchange, commodity, date}, true));

    // 15: the hand-over.
    const std::string oldID = entry->ID;
    // Set before the move, so that if Add or AddHidden throws, the handler knows the entry may
    // already be in the queue. For a detail report it stays false and the snapshot keeps its
    // owner.
    handedOver = flag != kOrderDetail;
    if (flag == kOrderUpdate) {
      TraceDebugging("OrderUpdate");
      kept = session_.OrderQ->Add(std::move(snapshot)).entry;
    } else if (flag == kAmendHistory) {
      kept = session_.OrderQ->AddHidden(std::move(snapshot)).entry;
      TraceDebugging("DownloadOrderAmendHistory");
    } else if (flag == kOrderDetail) {
      // The trade report copies what it needs of the detail; the snapshot is not kept.
      if (session_.ReportQ) {
        session_.ReportQ->AddOrderToReport(*entry, fields.GetFieldValue("TrD", 0), exchange, commodity, date);
      }
      TraceDebugging("DownloadOrderDetail");
    } else {
      // Any other "Flg", including a missing one read as 0, is added like an update, but with no
      // previous status and no alert.
      kept = session_.OrderQ->Add(std::move(snapshot)).entry;
      TraceDebugging("other order action: " + std::to_string(flag));
    }

    // 16-17: margin orders, the callback and the alert.
    if (kept != nullptr && !CountsAsWorkingOrder(kept->OrderStatus, false)) RemoveMarginOrder(*kept);
    if (!downloading && flag != kOrderDetail && kept != nullptr) QueueSnapshotCallback(*kept, oldID);
    // A rejection qualifies whatever came before it, and so does any status after 11 or 12. A
    // cancellation qualifies only after 3: cancelled after working alerts, cancelled after sent
    // (2) does not.
    const bool alerts = status == S::osRejected || previousStatus == 11 || previousStatus == 12 ||
                        (status == S::osCancelled && previousStatus == 3);
    if (kept != nullptr && flag == kOrderUpdate && session_.NotifiesAllMessages() && !rememberedReason.empty() &&
        alerts) {
      // The mask gives 16 or 0, the two values `suppressBit` distinguishes: a SubState of 20 gives
      // 16 and suppresses, 8 gives 0. Unlike the callback, the alert does not depend on the
      // session being past its download.
      SendAlertToUser(session_, rememberedID, rememberedReason, previousStatus, kept->SubState & 16, orderType);
    }
  } catch (...) {
    // A hand-over that failed may still have kept the entry, or freed it.
    if (handedOver && kept == nullptr) kept = EntryInQueue(*session_.OrderQ, orderID, entry);
    CleanUp(session_, kept, snapshot.get(), earlierAccount);
    TraceDebugging(" ");
    throw;
  }
  // On this path the snapshot is still owned here only after a detail report, whose entry must be
  // off the watch lists before it is freed on return.
  CleanUp(session_, kept, snapshot.get(), earlierAccount);
  TraceDebugging(" ");
}

// Reads each field by offset and length. Unlike ReceiveFields it makes no test for repeats, sends
// no confirmation or alert and does not subscribe the contract.
void TMOrder::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMOrder.Receive");
  const FixedReader reader(buffer, length);
  // The fields read below reach up to 375 + 25 = 400 bytes, so a message of the wrong length has
  // to be turned away before the first of them.
  if (!HasFixedLength(reader, kFixedOrderLength, "TMOrder")) return;
  if (!QueuesReady(session_)) return;
  session_.ContractQ->AwaitContractsRead(kContractsReadLimit);
  std::lock_guard lock(session_.ModelLock);

  const std::int32_t code = FixedMessageCode(reader);
  const std::string orderID = reader.trimmed(4, 10);
  if (!NamesAnOrder(orderID)) return;
  const std::string statusText = reader.trimmed(198, 2);
  const std::optional<S> read = StatusOf(HostStrToInt(statusText, 0));
  if (!read) {
    TraceBadStatus(statusText, orderID);
    return;
  }
  S status = *read;
  const bool downloading = IsDownloading(session_);
  if (!downloading && status == S::osCancelPending) WatchCancel(session_, orderID);
  std::int32_t filled = HostStrToInt(reader.text(200, 10), 0);
  if (!ApplyORPIRule(session_, orderID, status, filled)) return;
  if (status == S::osTransferred) {
    RemoveTransferredOrder(session_, orderID);
    return;
  }

  TTraderAccountItem* account = session_.TraderAccountQ->FindOrAdd(reader.trimmed(54, 20));
  if (account == nullptr) return;
  const std::string exchange = reader.trimmed(87, 10);
  TContractItem* contract =
      session_.ContractQ->GetContractItem(exchange, reader.trimmed(97, 10), reader.trimmed(107, 50));
  // There is no exempt report kind as in the tagged form: without a contract the report ends here,
  // and the snapshot always has one.
  if (contract == nullptr) return;
  TOrderTypeItem* orderType = FindOrCreateOrderType(session_, exchange, reader.trimmed(74, 10));

  auto snapshot = std::make_unique<TOrderItem>(session_.OrderModel.get());
  TOrderItem& entry = *snapshot;
  entry.ID = orderID;
  entry.DisplayID = orderID;
  entry.ExchangeID = reader.trimmed(14, 30);
  entry.UserName = reader.trimmed(44, 10);
  entry.TraderAccount = account;
  entry.OrderType = orderType;
  entry.Contract = contract;
  entry.BuySell = PurchaseOf(HostStrToInt(reader.text(157, 1), 0));
  entry.Price = HostStrToFloat(reader.text(158, 10), 0);
  entry.Price2 = HostStrToFloat(reader.text(168, 10), 0);
  entry.TargetLots = HostStrToInt(reader.text(178, 10), 0);
  entry.ActualLots = HostStrToInt(reader.text(188, 10), 0);
  entry.OrderStatus = status;
  entry.Filled = filled;
  entry.AveragePrice = HostStrToFloat(reader.text(210, 10), 0);
  entry.DateClientSent = reader.trimmed(220, 8);
  entry.TimeClientSent = reader.trimmed(228, 6);
  entry.DateHostReceived = reader.trimmed(234, 8);
  entry.TimeHostReceived = reader.trimmed(242, 6);
  entry.DateExchangeReceived = reader.trimmed(248, 8);
  entry.TimeExchangeReceived = reader.trimmed(256, 6);
  entry.DateExchangeAcknowledged = reader.trimmed(262, 8);
  entry.TimeExchangeAcknowledged = reader.trimmed(270, 6);
  // The fields do not follow each other without gaps: 84 to 86, 276, 278 to 280 and 369 to 374 are
  // not read. An offset can therefore not be worked out by adding up the lengths before it.
  entry.OpenOrClose = reader.at(277);
  entry.LinkedOrder = reader.trimmed(281, 10);
  entry.NonExecReason = reader.trimmed(291, 60);
  entry.XRefP = HostStrToInt(reader.text(351, 10), 0);
  const std::string goodTill = reader.trimmed(361, 8);
  // The text 00010101 marks an order without a good-till date and is stored as empty; any other
  // text is kept as read.
  entry.GoodTillDate = goodTill == "00010101" ? std::string() : goodTill;
  entry.SetReference(reader.trimmed(375, 25));
  if (DebugOn(kDebugging)) TraceLine(FixedDump(entry));

  std::string oldID = entry.ID;
  TOrderItem* kept = nullptr;
  if (code == kFixedAcknowledgement) {
    TraceDebugging("l_midOrderAckn");
    // Has to run before Add, while `entry` still refers to a snapshot owned here. The ID it
    // returns goes into the callback as the old one, so a listener can connect the two.
    oldID = session_.OrderQ->MatchPendingOrder(entry);
    kept = session_.OrderQ->Add(std::move(snapshot)).entry;
  } else if (code == kFixedAmendHistory) {
    kept = session_.OrderQ->AddHidden(std::move(snapshot)).entry;
    TraceDebugging("l_midOrderAmendHistoryDL");
  } else {
    kept = session_.OrderQ->Add(std::move(snapshot)).entry;
    TraceDebugging("other order action: " + std::to_string(code));
  }
  // Uses `kept` and not `entry`, since the snapshot was moved away and only the queue's answer
  // tells what is still there.
  if (!downloading && kept != nullptr) QueueSnapshotCallback(*kept, oldID);
}

}  // namespace razadur
