// A held synthetic order whose trigger the last trade met becomes a real order: the market,
// limit or market-limit type of its exchange, a new order ID, and message 3301.
#include "base/callback_builders.h"
#include "base/date_text.h"
#include "base/debug_switches.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/contract_item.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "session/order_changes.h"
#include "session/session.h"

namespace razadur {
namespace {

using S = TOrderStatus;

constexpr std::int32_t kMarket = 1;
constexpr std::int32_t kLimit = 2;
constexpr std::int32_t kMarketLimit = 18;

// The type a triggered synthetic order goes out as, and whether its second price becomes its
// price; 0 for a type that is not synthetic.
struct Conversion {
  std::int32_t typeID = 0;
  bool secondPrice = false;
};

Conversion ConversionOf(const TOrderTypeItem* type) {
  switch (type != nullptr ? type->OrderTypeID : 0) {
    case 6:  // otSyntheticStop
    case 9:  // otSyntheticMIT
      return {kMarket, false};
    case 7:  // otSyntheticStopLimit
      return {kLimit, true};
    case 19:  // otSyntheticMLM
      return {kMarketLimit, true};
    default:
      return {};
  }
}

void TraceSyntheticOrder(const TMSQTVSendOrder& message, const TContractItem& contract, double enteredPrice,
                         double enteredPrice2) {
  static constexpr std::pair<const char*, const char*> kLines[] = {
      {"  Message ID       ", "Msg"},
      {"  NORQ OrderID     ", "OID"},
      {"  Trader Accnt     ", "TA"},
      {"  User Name        ", "Usr"},
      {"  Exchange Name    ", "Ex"},
      {"  Contract Name    ", "C"},
      {"  Contract Date    ", "CD"},
      {"  Order Type       ", "OTy"},
      {"  Order Type ID    ", "TID"},
      {"  Buy/Sell         ", "BS"},
      {"  Target Lots      ", "TLt"},
      {"  Price            ", "Pr"},
      {"  Price 2          ", "Pr2"},
      {"  Total PL         ", "PnL"},
      {"  Margin Required  ", "Mar"},
      {"  Linked Order     ", "LID"},
      {"  Client X Ref P   ", "XR"},
      {"  Date/Time ClientSent  ", "CTX"},
      {"  Best Bid Price   ", "Bid"},
      {"  Best Offer Price ", "Ofr"},
  };
  std::string text = "TOrderQ.SendSyntheticOrder ";
  // Each labelled value on a line of its own, lines broken by CR LF as in the other order dumps.
  for (const auto& [label, tag] : kLines) text += "\r\n" + std::string(label) + message.Fields.GetFieldValue(tag, 0);
  text += "\r\n  Last Trade Price " + FloatToText(contract.GetPrice(kLastTradeSlot).Price);
  text += "\r\n  Entered Price    " + FloatToText(enteredPrice);
  text += "\r\n  Entered Price2   " + FloatToText(enteredPrice2);
  TraceLine(text);
}

}  // namespace

void SendSyntheticOrder(TClassAPI& session, TOrderList& history, TOrderSends& sends) {
  TOrderItem* entry = history.CurrentOrder();
  if (entry == nullptr || entry->OrderStatus != S::osHeldOrder || entry->Contract == nullptr || !session.OrderQ) {
    return;
  }
  TContractItem& contract = *entry->Contract;
  const Conversion conversion = ConversionOf(entry->OrderType);
  TOrderTypeItem* target =
      conversion.typeID != 0 && session.OrderTypeQ
          ? session.OrderTypeQ->FindByTypeID(contract.Exchange(), conversion.typeID)
          : nullptr;
  // Without the type to go out as, the order stays held, as it was; it triggers again on the
  // next last trade once the type exists.
  if (target == nullptr) {
    // Checked again on every last trade: traced only once debug output has been asked for.
    if (DebugRequested()) {
      TraceLine("TOrderQ.SendSyntheticOrder " + entry->ID + ": no order type " + std::to_string(conversion.typeID) +
                " on " + contract.ExchangeStr() + ", the order stays held");
    }
    return;
  }
  const std::string oldID = entry->ID;
  const std::string newID = session.GetNewOrderID();
  if (newID.empty()) {
    if (DebugRequested()) TraceLine("TOrderQ.SendSyntheticOrder " + oldID + ": no order ID, the order stays held");
    return;
  }
  const double enteredPrice = entry->Price;
  const double enteredPrice2 = entry->Price2;
  entry->OrderStatus = S::osQueued;
  const DateTime now = platform::Now();
  entry->DateClientSent = FormatDateTime("yyyymmdd", now);
  entry->TimeClientSent = FormatDateTime("hhnnss", now);
  if (conversion.secondPrice) {
    entry->Price = entry->Price2;
    entry->Price2 = 0;
  } else {
    entry->Price = 0;
  }
  entry->OrderType = target;
  session.Subscriptions.Unsubscribe(contract);

  // The history moves to its new key now that the walk over the held orders is over.
  TOrderList* renamed = session.OrderQ->RenameHistory(history, newID);
  entry = renamed->CurrentOrder();
  // A local ID goes out once the host's IDs arrive, with the other orders waiting for them.
  if (newID.front() != 'N') {
    auto message = std::make_unique<TMSQTVSendOrder>();
    message->BuildOrder(kNewOrderCode, *entry, *session.OrderMessages);
    message->Fields.AddField("OID", newID, true, -1, -1);
    if (DebugRequested()) TraceSyntheticOrder(*message, contract, enteredPrice, enteredPrice2);
    sends.Add(std::move(message));
  }
  // Watched as every queued order is: no answer from the host raises the queued failure.
  entry->QueuedTimeOut = session.QueuedFailureDelay;
  session.OrderQ->WatchLists().Queued.Add(entry);
  session.OrderQ->RemoveHeldOrderContract(HeldOrderContractKey(contract));
  QueueOrderCallback(nqOrder, newID, oldID, static_cast<std::uint8_t>(S::osQueued), entry->OFSeqNumber);
}

}  // namespace razadur
