#include "session/order_entry.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "base/callback_builders.h"
#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "base/unexpected_error.h"
#include "link/logon_rights.h"
#include "link/order_messages.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/order_context.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "razadur.h"
#include "session/session.h"
#include "session/order_changes.h"

namespace razadur {
namespace {

constexpr std::string_view kRoutine = "nqAddOrder";
// The price-link-required right: bit 7 of the first mask of nqEnabledFunctionality.
constexpr int kPriceLinkRequiredBit = 7;
// A batch type that makes an order without a batch ID its own batch.
constexpr std::string_view kSelfBatchType = "10000";

bool PriceLinkRequired(TClassAPI& session) {
  const std::atomic<bool>* flag = GrantedFlagForBit(session, kPriceLinkRequiredBit);
  return flag != nullptr && *flag;
}

// Any other character leaves the side undefined (Illegal), which the host refuses.
TPurchase SideOf(char buySell) {
  switch (buySell) {
    case 'B': return TPurchase::Buy;
    case 'S': return TPurchase::Sell;
    case 'T': return TPurchase::TwoSided;
    case 'X': return TPurchase::Cross;
    default: return TPurchase::Illegal;
  }
}

// The character test of a protection price: a sign, a point or a digit first, then digits
// and points, with at most one point in the whole text. An empty text passes.
bool ProtectionPriceCharacters(std::string_view text) {
  std::size_t points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      ++points;
    } else if (!(c >= '0' && c <= '9') && !(i == 0 && (c == '+' || c == '-'))) {
      return false;
    }
  }
  return points <= 1;
}

// A text that passed its test but does not convert ("", "+", "-", ".") is an unexpected
// failure of the call (99), as any conversion error inside it.
double ConvertedProtectionValue(std::string_view text) {
  const std::optional<double> value = TextToFloat(text);
  if (!value) throw std::invalid_argument("'" + std::string(text) + "' is not a valid floating point value");
  return *value;
}

// The protection levels into the entry: 27 when a price fails the character test; a price or
// a step that does not convert throws.
std::int32_t ApplyProtection(TOrderItem& entry, const TProtectionValues& protection) {
  const std::string* prices[] = {&protection.Pr1Price, &protection.Pr2Price, &protection.Pr3Price,
                                 &protection.StPrice};
  for (const std::string* price : prices) {
    if (!ProtectionPriceCharacters(*price)) return NQ_INVALID_PRICE;
    ConvertedProtectionValue(*price);
  }
  const double steps1 = ConvertedProtectionValue(protection.StSteps1);
  const double steps2 = ConvertedProtectionValue(protection.StSteps2);
  entry.Pr1Price = protection.Pr1Price;
  entry.Pr1Volume = protection.Pr1Volume;
  entry.Pr2Price = protection.Pr2Price;
  entry.Pr2Volume = protection.Pr2Volume;
  entry.Pr3Price = protection.Pr3Price;
  entry.Pr3Volume = protection.Pr3Volume;
  entry.StType = protection.StType;
  entry.StPrice = protection.StPrice;
  entry.StSteps1 = steps1;
  entry.StSteps2 = steps2;
  return NQ_SUCCESS;
}

// The record's fields that pass straight into their properties.
void CopyRecordFields(TOrderItem& entry, const TNewOrderValues& order) {
  entry.BatchCount = order.BatchCount;
  entry.BatchStatus = order.BatchStatus;
  entry.BatchType = order.BatchType;
  entry.ParentID = order.ParentID;
  entry.DoneForDay = order.DoneForDay;
  entry.BigRefField = order.BigRefField;
  entry.SenderLocationID = order.SenderLocationID;
  entry.Rawprice = order.Rawprice;
  entry.Rawprice2 = order.Rawprice2;
  entry.ExecutionID = order.ExecutionID;
  entry.ClientID = order.ClientID;
  entry.APIM = order.APIM;
  entry.APIMUser = order.APIMUser;
  entry.YDSPAudit = order.YDSPAudit;
  entry.ICSNearLegPrice = order.ICSNearLegPrice;
  entry.ICSFarLegPrice = order.ICSFarLegPrice;
  entry.MinClipSize = order.MinClipSize;
  entry.MaxClipSize = order.MaxClipSize;
  entry.Randomise = order.Randomise;
  entry.TicketType = order.TicketType;
  entry.TicketVersion = order.TicketVersion;
  entry.ExchangeField = order.ExchangeField;
  entry.BOFID = order.BOFID;
  entry.Badge = order.Badge;
  entry.LocalUserName = order.LocalUserName;
  entry.LocalTraderAccount = order.LocalTraderAccount;
  entry.LocalBOF = order.LocalBOF;
  entry.LocalOrderID = order.LocalOrderID;
  entry.LocalEAC = order.LocalEAC;
  entry.RoutingID1 = order.RoutingID1;
  entry.RoutingID2 = order.RoutingID2;
  entry.ESARef = order.ESARef;
}

enum class HeldDump { Synthetic,
                      Held };

// The trace dump of a new held order ("Debugging" switch).
void TraceHeldOrder(const TOrderItem& entry, HeldDump kind) {
  const bool held = kind == HeldDump::Held;
  std::string text = held ? "Held Order Added: " : "Synthetic Order Added: ";
  text += "\r\n  NORQ OrderID    " + entry.ID;
  const auto row = [&text](std::string_view caption, std::string_view value) {
    text += "\r\n";
    text += caption;
    text += value;
  };
  const TContractItem& contract = *entry.Contract;
  row("  Trader Accnt    ", entry.TraderAccountName());
  row("  User Name       ", entry.UserName);
  row("  Exchange Name   ", contract.ExchangeStr());
  row("  Contract Name   ", contract.CommodityStr());
  row("  Contract Date   ", contract.ContractDateName);
  row("  Order Type      ", entry.OrderType->Name);
  row("  Buy/Sell        ", held ? IntToText(static_cast<int>(entry.BuySell))
                                 : std::string(entry.BuySell == TPurchase::Buy ? "Y" : "N"));
  row("  Target Lots     ", IntToText(entry.TargetLots));
  row("  Price           ", FloatToText(entry.Price));
  row("  Price 2         ", FloatToText(entry.Price2));
  row("  Linked Order    ", entry.LinkedOrder);
  if (held) row("  Client X Ref    ", IntToText(entry.XRef));
  row("  Client X Ref P  ", IntToText(entry.XRefP));
  row("  Date ClientSent ", entry.DateClientSent);
  row("  Good Till Date  ", entry.GoodTillDate);
  row("  Reference       ", entry.Reference());
  TraceLine(text);
}

// What entering the order leaves to do once the model lock is released: the message to send.
struct EnteredOrder {
  std::int32_t code = NQ_SUCCESS;
  std::string orderID;
  TOrderSends sends;
};

EnteredOrder Refused(std::int32_t code) { return {code, {}, {}}; }

}  // namespace

std::int32_t CheckOrderLinks(TClassAPI& session) {
  if (!LinkConnected(session, TPriceSource::psHost)) return NQ_TRANSACTION_SERVER_DOWN;
  if (PriceLinkRequired(session) && !LinkConnected(session, TPriceSource::psPriceFeed)) {
    return NQ_MARKET_DATA_SERVER_DOWN;
  }
  return NQ_SUCCESS;
}

CheckedNewOrder CheckNewOrderRecord(TClassAPI& session, const TNewOrderValues& order, bool traceCall) {
  CheckedNewOrder checked;
  const auto refused = [&checked](std::int32_t code) {
    checked.code = code;
    return checked;
  };
  TTraderAccountItem* account = session.TraderAccountQ ? session.TraderAccountQ->FindOrAdd(order.TraderAccount)
                                                       : nullptr;
  if (account == nullptr) return refused(NQ_TRADER_NOT_FOUND);
  if (!account->Tradable) return refused(NQ_VIEW_ONLY_ACCOUNT);
  if (traceCall && DebugOn(kTraceAppCalls)) {
    TraceLine(std::string(kRoutine) + " " + order.ContractName + " " + order.ContractDate + " " +
              std::string(1, order.BuySell) + " " + IntToText(order.Lots));
  }
  TContractItem* contract =
      session.ContractQ ? session.ContractQ->GetContractItem(order.Exchange, order.ContractName, order.ContractDate)
                        : nullptr;
  if (contract == nullptr) return refused(NQ_UNKNOWN_CONTRACT);
  if (!contract->IsTradable()) return refused(NQ_CONTRACT_ACCESS_DENIED);
  if (!Trim(order.ParentID).empty() && (!session.OrderQ || session.OrderQ->GetCurrentOrder(order.ParentID) == nullptr)) {
    return refused(NQ_INVALID_ORDER_ID);
  }
  TOrderTypeItem* orderType = session.OrderTypeQ ? session.OrderTypeQ->Find(contract->ExchangeStr(), order.OrderType)
                                                 : nullptr;
  if (orderType == nullptr) return refused(NQ_UNKNOWN_ORDER_TYPE);
  if (orderType->AutoCreated) return refused(NQ_ORDER_TYPE_NOT_ALLOWED);
  if (const std::int32_t code =
          CheckPricesAndLots(order.Price, order.Price2, order.Lots, orderType, orderType->PricesRequired);
      code != NQ_SUCCESS) {
    return refused(code);
  }
  checked.items = {account, orderType, contract};
  return checked;
}

namespace {

// Steps from the account check to the callback, under the model lock.
EnteredOrder EnterUnderLock(TClassAPI& session, const TNewOrderValues& order, const TProtectionValues* protection,
                            const OrderEntryOptions& options, const std::string& drawnID) {
  const CheckedNewOrder checked = CheckNewOrderRecord(session, order, true);
  if (checked.code != NQ_SUCCESS) return Refused(checked.code);
  TContractItem* contract = checked.items.contract;
  TOrderTypeItem* orderType = checked.items.orderType;
  if (!session.OrderQ) throw std::logic_error("the session has no order queue");

  auto entry = std::make_unique<TOrderItem>(session.OrderQ->Context());
  const bool protectionGiven = protection != nullptr && !protection->Pr1Price.empty();
  entry->IsProtectionOrder = protectionGiven;
  const bool held = orderType->IsSynthetic();
  if (held) {
    entry->OrderStatus = TOrderStatus::osHeldOrder;
    entry->ID = session.NewHeldOrderID();
  } else {
    entry->OrderStatus = TOrderStatus::osQueued;
    entry->ID = drawnID.substr(0, kOrderIDLength);
  }
  entry->DisplayID.clear();
  if (protectionGiven) {
    if (const std::int32_t code = ApplyProtection(*entry, *protection); code != NQ_SUCCESS) return Refused(code);
  }
  // A trigger that names no moment fails as a conversion error, once the entry has spent its
  // IDs.
  const std::optional<TriggerMoment> trigger = TriggerToUTC(order.TriggerDate, order.TriggerTime);
  if (!trigger) throw std::invalid_argument("trigger date or time is not valid");
  FillNewOrderEntry(*entry, order, checked.items, *trigger);
  entry->UserName = options.userName;
  entry->BuySell = SideOf(order.BuySell);
  entry->BatchID = options.batchSelf ? entry->ID : order.BatchID;
  CopyRecordFields(*entry, order);
  if (entry->BatchID.empty() && order.BatchType == kSelfBatchType) entry->BatchID = entry->ID;
  // The order is new: it is never matched to a waiting local order, which would merge two
  // orders of the caller into one history and send only one of them.
  const std::string oldID = entry->ID;

  TOrderItem& kept = *session.OrderQ->Add(std::move(entry)).entry;
  OrderContext* model = session.OrderQ->Context();
  if (model != nullptr && session.OptionMarginGranted() && contract->IsOption()) model->UpdateMarginOrder(kept);

  EnteredOrder entered;
  if (!held) {
    // A local "N" ID waits for the host's IDs (CheckQueuedSQTVOrders).
    if (HostStrToInt(kept.ID, 0) > 0) {
      auto message = std::make_unique<TMSQTVSendOrder>();
      message->BuildOrder(kNewOrderCode, kept, *session.OrderMessages);
      entered.sends.Add(std::move(message));
    }
  } else {
    kept.UpdateSequence = session.NextRequestID();
    if (DebugOn(kDebugging)) TraceHeldOrder(kept, HeldDump::Synthetic);
    // The subscription and the contract key come before any trigger check, so that an order
    // fired at once gives back what it holds and no more.
    session.Subscriptions.Subscribe(*contract, false);
    session.OrderQ->AddHeldOrderContract(HeldOrderContractKey(*contract));
    if (DebugOn(kDebugging)) TraceHeldOrder(kept, HeldDump::Held);
  }
  // Queued before the order can fire or the host can answer, so that the caller's callbacks
  // follow the order's states.
  QueueOrderCallback(nqOrder, kept.ID, oldID, static_cast<std::uint8_t>(kept.OrderStatus), kept.OFSeqNumber);
  if (held && order.TriggerNow == 'Y' && model != nullptr) model->CheckSyntheticOrders(*contract, kept.ID);
  // A held order fired at once has its host ID now.
  entered.orderID = kept.ID;
  return entered;
}

EnteredOrder EnterOrder(TClassAPI& session, const TNewOrderValues& order, const TProtectionValues* protection,
                        const OrderEntryOptions& options) {
  // Drawn before every other check, and spent whatever they find.
  const std::string drawnID = session.GetNewOrderID();
  if (drawnID.empty()) return Refused(NQ_DATABASE_DOWN);
  if (const std::int32_t code = CheckOrderLinks(session); code != NQ_SUCCESS) return Refused(code);
  std::lock_guard lock(session.ModelLock);
  return EnterUnderLock(session, order, protection, options, drawnID);
}

}  // namespace

OrderEntryResult AddOrderInternal(TClassAPI& session, const TNewOrderValues& order,
                                  const TProtectionValues* protection, const OrderEntryOptions& options) {
  return GuardedEntry(kRoutine, [&]() -> OrderEntryResult {
    EnteredOrder entered = EnterOrder(session, order, protection, options);
    // Sent with no lock held: the throttle may make this thread wait.
    entered.sends.SendAll(*session.OrderMessages, ThrottleWait::Allowed);
    return {entered.code, entered.orderID};
  });
}

}  // namespace razadur
