/*
 * Enters two orders as one trade: it draws their IDs, builds and checks both, adds them to the
 * order queue and sends them in a single message. Enter takes the model lock and EnterUnderLock
 * works beneath it; the message comes back in Entered.sends and goes out only after the lock is
 * released. A refusal returns its code before either order is in the queue, while a failed build
 * throws and becomes a code in the outermost function. A held pair produces no message here and
 * waits on its contracts' prices instead.
 */
#include "session/wholesale_entry.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/callback_builders.h"
#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "base/unexpected_error.h"
#include "model/contract_item.h"
#include "model/order_context.h"
#include "model/order_queue.h"
#include "razadur.h"
#include "session/order_changes.h"
#include "session/session.h"

namespace razadur {
namespace {

bool WithLegs(WholesaleKind kind) { return kind == WholesaleKind::Crossing || kind == WholesaleKind::Block; }

std::string BatchTypeOf(const WholesaleRequest& request) {
  switch (request.kind) {
    case WholesaleKind::Crossing: return request.fak == 'K' || request.fak == 'k' ? "46" : "42";
    case WholesaleKind::Block: return "44";
    case WholesaleKind::Basis: return "43";
    case WholesaleKind::AgainstActual: return "45";
  }
  return {};
}

// A NUL character adds nothing to a trace line.
std::string Char(char value) { return value == '\0' ? std::string() : std::string(1, value); }

std::string OrderText(const TNewOrderValues& order) {
  return order.ContractName + " " + order.ContractDate + " " + Char(order.BuySell) + " " + IntToText(order.Lots);
}

// Blank legs are skipped and a comma follows each price: "1.5", "" and "2" give ", Leg Prices
// 1.5,2,".
std::string LegPricesText(const TLegPrices& legs) {
  std::string text = Trim(legs[0]).empty() ? std::string() : ", Leg Prices ";
  for (const std::string& leg : legs) {
    const std::string price = Trim(leg);
    if (!price.empty()) text += price + ",";
  }
  return text;
}

std::string TraceText(const WholesaleRequest& request) {
  const TNewOrderValues& p = request.primary;
  const TNewOrderValues& s = request.secondary;
  switch (request.kind) {
    case WholesaleKind::Crossing: {
      const std::string fak = Char(request.fak);
      return " nqAddCrossingOrder: Primary Order " + OrderText(p) + " " + fak + " " + ", Secondary Order" +
             OrderText(s) + " " + fak + LegPricesText(request.legPrices);
    }
    case WholesaleKind::Block:
      return "nqAddBlockOrder: Primary Order " + OrderText(p) + ", Secondary Order " + OrderText(s) +
             LegPricesText(request.legPrices);
    case WholesaleKind::Basis: {
      const TBasisDetail& basis = request.basis;
      return "nqAddBasisOrder: Order " + OrderText(p) + " " + basis.ISINCode + " " + basis.CashPrice + " " +
             Char(basis.Methodology) + " " + basis.BasisRef;
    }
    case WholesaleKind::AgainstActual:
      return "nqAddAAOrder: Order " + OrderText(p) + " " + request.aus1 + " " + request.aus2;
  }
  return {};
}

// What the work under the lock hands to the part that runs without it; the IDs are filled in only
// on success.
struct Entered {
  std::int32_t code = NQ_SUCCESS;
  std::string primaryID;
  std::string secondaryID;
  TOrderSends sends;
};

// Leaves the IDs and the sends empty, so the caller can run SendAll after a refusal too, with
// nothing to send.
Entered Refused(std::int32_t code) {
  Entered entered;
  entered.code = code;
  return entered;
}

// A snapshot of one record, or the failure that ends the call.
std::unique_ptr<TOrderItem> BuildOrder(TClassAPI& session, const TNewOrderValues& record, const std::string& drawnID,
                                       std::string_view failure) {
  auto entry = std::make_unique<TOrderItem>(session.OrderQ->Context());
  // Never matched to a waiting local order, which would merge one of the pair into another
  // order's history.
  if (SetFromOrderDetail(*entry, record, drawnID, nullptr).code != NQ_SUCCESS) {
    // The refusal's own code is not passed on: whatever it was, the call ends in this exception
    // and its text.
    throw std::runtime_error(std::string(failure));
  }
  return entry;
}

// Expects the orders as they stand in the queue, because the basis branch writes its values into
// both of them as well as into the message.
std::unique_ptr<TMSQTVSendOrder> BuildMessage(TClassAPI& session, const WholesaleRequest& request, TOrderItem& p,
                                              TOrderItem& s) {
  OrderMessageContext& context = *session.OrderMessages;
  if (WithLegs(request.kind)) {
    auto message = std::make_unique<TMSQTVSendWholesaleOrderWithLegs>();
    message->BuildOrders(p, s, request.legPrices, context);
    return message;
  }
  auto message = std::make_unique<TMSQTVSendWholesaleOrder>();
  message->BuildOrder(p, s, context);
  if (request.kind == WholesaleKind::Basis) {
    message->AddBasisFields(request.basis);
    for (TOrderItem* entry : {&p, &s}) {
      entry->ISINCode = request.basis.ISINCode;
      entry->CashPrice = request.basis.CashPrice;
      entry->Methodology = request.basis.Methodology;
      entry->BasisRef = request.basis.BasisRef;
    }
  } else {
    // The buyer's value goes first.
    const bool primaryBuys = p.BuySell == TPurchase::Buy;
    // With aus1 "7" and aus2 "9", a buying primary gives "7", "9" and a selling one "9", "7".
    message->AddAUsFields(primaryBuys ? request.aus1 : request.aus2, primaryBuys ? request.aus2 : request.aus1);
  }
  return message;
}

// A kept held order waits on its contract's prices, as a held order of the order entry does.
void HoldOrder(TClassAPI& session, TOrderItem& entry) {
  entry.UpdateSequence = session.NextRequestID();
  // SendSyntheticOrder gives back this subscription and the contract key below when an order
  // fires, once per order, so two held orders on one contract must each take their own.
  session.Subscriptions.Subscribe(*entry.Contract, false);
  session.OrderQ->AddHeldOrderContract(HeldOrderContractKey(*entry.Contract));
}

// Needs ModelLock held by the caller. The refusals all come before the first Add, so a returned
// error code means that neither order was put in the queue.
Entered EnterUnderLock(TClassAPI& session, const WholesaleRequest& request, const std::string& firstID,
                       const std::string& secondID) {
  // Ahead of the checks below, so that a pair they refuse is traced too.
  if (DebugOn(kTraceAppCalls)) TraceLine(TraceText(request));
  if (WithLegs(request.kind) && Trim(request.primary.Exchange) != Trim(request.secondary.Exchange)) {
    return Refused(NQ_CROSSING_MARKETS_DIFFER);
  }
  if (!session.OrderQ || !session.OrderMessages) throw std::logic_error("the session has no order queue");
  // Both are built before either is added: if the second build throws, the first order is freed
  // with its unique_ptr and never reaches the queue.
  std::unique_ptr<TOrderItem> p = BuildOrder(session, request.primary, firstID, "Error Building Primary Order");
  // Decides only the spacing of the failure text, which has one space fewer for crossing and block
  // trades.
  const bool twoWords = request.kind == WholesaleKind::Basis || request.kind == WholesaleKind::AgainstActual;
  std::unique_ptr<TOrderItem> s = BuildOrder(session, request.secondary, secondID,
                                             twoWords ? "Error Building Secondary Order" : "Error Building SecondaryOrder");

  // The pair travels in one message or not at all: one held order would leave the other
  // queued and never sent, and a local ID would send each order alone once host IDs arrive.
  const bool primaryHeld = p->OrderStatus == TOrderStatus::osHeldOrder;
  const bool secondaryHeld = s->OrderStatus == TOrderStatus::osHeldOrder;
  if (primaryHeld != secondaryHeld) return Refused(NQ_CROSSING_TYPES_DIFFER);
  const bool held = primaryHeld;
  // A local ID begins with 'N', so it does not read as a number and the default 0 refuses it. Held
  // orders are exempt, since SendSyntheticOrder draws a new ID when one fires.
  if (!held && (HostStrToInt(p->ID, 0) <= 0 || HostStrToInt(s->ID, 0) <= 0)) return Refused(NQ_DATABASE_DOWN);

  s->BatchID = p->BatchID;
  p->BatchType = BatchTypeOf(request);
  s->BatchType = p->BatchType;
  // Copied now because p and s are empty once moved into the queue; the callbacks below report
  // these as the old IDs.
  const std::string primaryOldID = p->ID;
  const std::string secondaryOldID = s->ID;
  TOrderItem& primary = *session.OrderQ->Add(std::move(p)).entry;
  TOrderItem& secondary = *session.OrderQ->Add(std::move(s)).entry;
  OrderContext* model = session.OrderQ->Context();
  for (TOrderItem* entry : {&primary, &secondary}) {
    if (model != nullptr && session.OptionMarginGranted() && entry->Contract->IsOption()) {
      model->UpdateMarginOrder(*entry);
    }
  }

  Entered entered;
  if (!held) {
    entered.sends.Add(BuildMessage(session, request, primary, secondary));
  } else {
    HoldOrder(session, primary);
    HoldOrder(session, secondary);
  }
  // Queued before an order can fire or the host can answer, so that the caller's callbacks
  // follow the orders' states.
  QueueOrderCallback(nqOrder, primary.ID, primaryOldID, static_cast<std::uint8_t>(primary.OrderStatus),
                     primary.OFSeqNumber);
  QueueOrderCallback(nqOrder, secondary.ID, secondaryOldID, static_cast<std::uint8_t>(secondary.OrderStatus),
                     secondary.OFSeqNumber);
  if (held && model != nullptr) {
    // Must follow HoldOrder, since an order that fires here gives up the subscription and contract
    // key taken there. Without 'Y' the order waits for a later trade.
    if (request.primary.TriggerNow == 'Y') model->CheckSyntheticOrders(*primary.Contract, primary.ID);
    if (request.secondary.TriggerNow == 'Y') model->CheckSyntheticOrders(*secondary.Contract, secondary.ID);
  }
  // An order fired at once has its host ID now.
  entered.primaryID = primary.ID;
  entered.secondaryID = secondary.ID;
  return entered;
}

Entered Enter(TClassAPI& session, const WholesaleRequest& request) {
  // Both are drawn before every other check, and spent whatever they find.
  const std::string firstID = session.GetNewOrderID();
  const std::string secondID = session.GetNewOrderID();
  if (firstID.empty() || secondID.empty()) return Refused(NQ_DATABASE_DOWN);
  if (const std::int32_t code = CheckOrderLinks(session); code != NQ_SUCCESS) return Refused(code);
  // Held for the whole entry, so that no other holder of the lock finds one order of the pair
  // without the other.
  std::lock_guard lock(session.ModelLock);
  return EnterUnderLock(session, request, firstID, secondID);
}

}  // namespace

std::string_view WholesaleRoutine(WholesaleKind kind) {
  switch (kind) {
    case WholesaleKind::Crossing: return "nqAddCrossingOrder";
    case WholesaleKind::Block: return "nqAddBlockOrder";
    case WholesaleKind::Basis: return "nqAddBasisOrder";
    case WholesaleKind::AgainstActual: return "nqAddAAOrder";
  }
  // Reached only by a value that is none of the enumerators; the error record still gets a routine
  // name.
  return "nqAddCrossingOrder";
}

WholesaleResult AddWholesaleOrderInternal(TClassAPI& session, const WholesaleRequest& request) {
  const std::string_view routine = WholesaleRoutine(request.kind);
  // SendAll is inside the try as well, so an exception while sending also ends as a code and not
  // in the caller.
  try {
    Entered entered = Enter(session, request);
    // Sent with no lock held: the throttle may make this thread wait.
    entered.sends.SendAll(*session.OrderMessages, ThrottleWait::Allowed);
    return {entered.code, entered.primaryID, entered.secondaryID};
  } catch (const std::exception& error) {
    return {HandleUnexpectedError(routine, error.what(), ExceptionClassName(error)), {}, {}};
  } catch (...) {
    // For a thrown object not derived from std::exception, which offers no text to report.
    return {HandleUnexpectedError(routine, "Unknown exception", "Unknown"), {}, {}};
  }
}

}  // namespace razadur
