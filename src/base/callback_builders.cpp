/*
 * Turns the values of an event into a fixed-layout record and hands it to AddCallbackRecord under
 * its callback kind. Each builder starts from a zeroed record, so fields and bytes it does not
 * write stay zero. Texts are written into the record's own arrays, either trimmed or as they
 * stand, depending on the callback. Two builders may return without queueing: the price callback
 * while one is still pending for the contract, and the ticker when no side has changed.
 */
#include "base/callback_builders.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/callback_queue.h"
#include "base/debug_switches.h"
#include "base/number_text.h"
#include "base/record_text.h"
#include "base/trace.h"
#include "razadur.h"

namespace razadur {
namespace {

// Order status names for the order log; 21 and above have none.
constexpr const char* kOrderStatusNames[] = {
    "osIllegal",
    "osQueued",
    "osSent",
    "osWorking",
    "osRejected",
    "osCancelled",
    "osBalCancelled",
    "osPart",
    "osUnabled",
    "osBalUnabled",
    "osFilled",
    "osCancelPending",
    "osAmendPending",
    "osORPIFilled",
    "osORPIPart",
    "osHeldOrder",
    "osCancHeldOrder",
    "osPartRejected",
    "osParked",
    "osCancelParked",
    "osTransferred",
};

// The status byte is the index into the names, so their order must not change: 3 gives "osWorking"
// and 10 gives "osFilled". The bound keeps a larger byte from reading past the table.
std::string OrderStatusName(std::uint8_t status) {
  return status < std::size(kOrderStatusNames) ? kOrderStatusNames[status] : "";
}

// A template because several record types share these three field names. `trimmed` follows the
// callback: the status, ticker and nqDOMUpdate records carry the names as they stand, the others
// trimmed.
template <class Record>
void FillContractNames(Record& record, const ContractNames& names, bool trimmed) {
  if (trimmed) {
    WriteTrimmedRecordText(record.Exchange, names.exchange);
    WriteTrimmedRecordText(record.Commodity, names.commodity);
    WriteTrimmedRecordText(record.ContractDate, names.contractDate);
  } else {
    WriteRecordText(record.Exchange, names.exchange);
    WriteRecordText(record.Commodity, names.commodity);
    WriteRecordText(record.ContractDate, names.contractDate);
  }
}

// The width is deduced from the array, so this takes a real field and not a bare pointer. One byte
// is kept for the NUL: a 20-byte field leaves 19 characters for the number.
template <std::size_t Width>
void WritePriceText(char (&field)[Width], double price) {
  WriteRecordText(field, FloatToTextFitting(price, Width - 1));
}

}  // namespace

void QueueLinkStateCallback(std::int32_t kind, std::uint8_t previousState, std::uint8_t newState) {
  nqLinkStateCallbackRecord record{};
  record.PreviousState = previousState;
  record.NewState = newState;
  AddCallbackRecord(kind, record);
}

void QueueMessageCallback(std::string_view messageID) {
  nqMessageCallbackRecord record{};
  WriteRecordText(record.MessageID, messageID);
  AddCallbackRecord(nqMessage, record);
}

void QueueOrderCallback(std::int32_t kind, std::string_view orderID, std::string_view oldOrderID,
                        std::uint8_t status, std::int32_t ofSeqNumber) {
  nqOrderCallbackRecord record{};
  WriteTrimmedRecordText(record.OrderID, orderID);
  WriteTrimmedRecordText(record.OldOrderID, oldOrderID);
  record.Status = status;
  record.OFSeqNumber = ofSeqNumber;
  // The log text is put together only when the switch is on. It shows the IDs as passed in, while
  // the record holds them trimmed, and it names the status that the record carries as a number.
  if (DebugOn(kGenerateOrderLog)) {
    TraceLine("Adding Order Callback " + std::string(orderID) + ", Old ID=" +
              std::string(oldOrderID) + " status= " + OrderStatusName(status));
  }
  AddCallbackRecord(kind, record);
}

void QueueFillCallback(std::string_view orderID, std::string_view fillID) {
  nqFillCallbackRecord record{};
  WriteTrimmedRecordText(record.OrderID, orderID);
  WriteTrimmedRecordText(record.FillID, fillID);
  AddCallbackRecord(nqFill, record);
}

void QueueContractCallback(std::int32_t kind, const ContractNames& names) {
  nqContractCallbackRecord record{};
  FillContractNames(record, names, kind != nqDOMUpdate);
  AddCallbackRecord(kind, record);
}

// Lets a burst of updates collapse into one record: if three arrive before the reader clears the
// flag, the first is queued and the other two return. Nothing is lost by that, as the record
// carries only names and the reader fetches the current prices itself.
void QueuePriceCallback(PriceCallbackPending& pending, const ContractNames& names) {
  nqContractCallbackRecord record{};
  FillContractNames(record, names, true);
  // The names of the trace, made only when the price-feed log is on (prices are frequent).
  const auto where = [&record] {
    return ReadRecordText(record.Exchange, sizeof record.Exchange) + "\\" +
           ReadRecordText(record.Commodity, sizeof record.Commodity) + "\\" +
           ReadRecordText(record.ContractDate, sizeof record.ContractDate);
  };
  // Test and set are one atomic step, so of two threads arriving together only one queues. The
  // flag must be set before the record is queued: set afterwards, it could follow the reader's
  // Clear and stay set with no record waiting, which would silence the contract.
  if (!pending.TrySet()) {
    if (DebugOn(kGeneratePriceFeedLog)) TraceLine("Pricecallback already listed for " + where());
    return;
  }
  AddCallbackRecord(nqPriceUpdate, record);
  if (DebugOn(kGeneratePriceFeedLog)) TraceLine("Pricecallback added for " + where());
}

void QueueStatusCallback(const ContractNames& names, std::int32_t status) {
  nqStatusCallbackRecord record{};
  FillContractNames(record, names, false);
  record.Status = status;
  AddCallbackRecord(nqStatusChange, record);
}

void QueueExchangeRateCallback(std::string_view currency) {
  nqCurrencyCallbackRecord record{};
  WriteTrimmedRecordText(record.Currency, currency);
  AddCallbackRecord(nqExchangeRate, record);
}

// The fields go by position, fields[0] to Field1 and so on up to fields[9] to Field10. The array
// type fixes the count at ten, so no length check is needed; an absent value is passed as an empty
// view.
void QueueConnectivityStatusCallback(const std::array<std::string_view, 10>& fields) {
  nqConnectivityCallbackRecord record{};
  WriteTrimmedRecordText(record.Field1, fields[0]);
  WriteTrimmedRecordText(record.Field2, fields[1]);
  WriteTrimmedRecordText(record.Field3, fields[2]);
  WriteTrimmedRecordText(record.Field4, fields[3]);
  WriteTrimmedRecordText(record.Field5, fields[4]);
  WriteTrimmedRecordText(record.Field6, fields[5]);
  WriteTrimmedRecordText(record.Field7, fields[6]);
  WriteTrimmedRecordText(record.Field8, fields[7]);
  WriteTrimmedRecordText(record.Field9, fields[8]);
  WriteTrimmedRecordText(record.Field10, fields[9]);
  AddCallbackRecord(nqConnectivityStatus, record);
}

void QueueOrderFailureCallback(std::int32_t kind, std::string_view orderID) {
  nqOrderFailureCallbackRecord record{};
  WriteTrimmedRecordText(record.OrderID, orderID);
  AddCallbackRecord(kind, record);
}

// Prices and volumes of all three sides are written even when just one has changed. If only the
// bid moved, the offer and last values are still there, and the three Changed flags tell the
// reader which side is new.
void QueueTickerCallback(const ContractNames& names, const TickerSide& bid,
                         const TickerSide& offer, const TickerSide& last) {
  if (!bid.changed && !offer.changed && !last.changed) return;
  nqTickerCallbackRecord record{};
  FillContractNames(record, names, false);
  WritePriceText(record.BidPrice, bid.price);
  record.BidVolume = bid.volume;
  WritePriceText(record.OfferPrice, offer.price);
  record.OfferVolume = offer.volume;
  WritePriceText(record.LastPrice, last.price);
  record.LastVolume = last.volume;
  record.BidChanged = YesNo(bid.changed);
  record.OfferChanged = YesNo(offer.changed);
  record.LastChanged = YesNo(last.changed);
  AddCallbackRecord(nqTickerUpdate, record);
}

// Only maps the type to a slot and stores nothing. The slots do not follow the order of the types
// (24 gives 77 but 25 gives 76), so they cannot be computed from them. A type not listed, such as
// 23, gives no value, and the caller has to test for that.
std::optional<int> SettlementPriceSlot(std::int32_t priceType) {
  switch (priceType) {
    case 7: return 75;
    case 21: return 70;
    case 22: return 71;
    case 24: return 77;
    case 25: return 76;
    default: return std::nullopt;
  }
}

void QueueSettlementCallback(const ContractNames& names, std::string_view priceText,
                             std::int32_t priceType, std::string_view dateText,
                             std::string_view timeText) {
  constexpr std::size_t kPriceCharacters = 10;
  nqSettlementCallbackRecord record{};
  FillContractNames(record, names, true);
  record.PriceType = priceType;
  // Trimmed before the cut, so that leading blanks do not use up the ten characters: "
  // 1234.5678901" becomes "1234.56789".
  const std::string_view price = TrimView(priceText).substr(0, kPriceCharacters);
  // A blank price is sent as "0", so the reader finds a number in the field.
  WriteRecordText(record.Price, price.empty() ? std::string_view("0") : price);
  // The head of the date runs into the time unterminated, as the bytes from 98 always read.
  const std::string_view date = dateText.substr(0, dateText.find('\0'));
  // The copy is bounded by the field. A shorter date leaves zero bytes behind it, as the record
  // began zeroed; one that fills the field gets no NUL, so read DateHead by its size. The date is
  // also written to its own Date field below.
  std::memcpy(record.DateHead, date.data(), std::min(date.size(), sizeof record.DateHead));
  WriteRecordText(record.Time, timeText);
  WriteRecordText(record.Date, date);
  AddCallbackRecord(nqSettlementCallback, record);
}

// Success and failure share this layout; `kind` tells the reader whether Result holds a contract
// date or a failure text.
void QueueStrategyCallback(std::int32_t kind, const StrategyTexts& texts) {
  nqStrategyCallbackRecord record{};
  WriteTrimmedRecordText(record.User, texts.user);
  WriteTrimmedRecordText(record.Exchange, texts.exchange);
  WriteTrimmedRecordText(record.Commodity, texts.commodity);
  WriteTrimmedRecordText(record.ContractDate, texts.contractDate);
  WriteTrimmedRecordText(record.Result, texts.result);
  AddCallbackRecord(kind, record);
}

void QueueGenericPriceCallback(const ContractNames& names, std::int32_t priceType,
                               std::string_view qualifier) {
  nqGenericPriceCallbackRecord record{};
  FillContractNames(record, names, true);
  record.PriceType = priceType;
  // The qualifier is written as it stands, although the names of the same record are trimmed.
  WriteRecordText(record.Qualifier, qualifier);
  AddCallbackRecord(nqGenericPriceUpdate, record);
}

void QueueExchangeCallback(std::int32_t kind, std::string_view exchange) {
  nqExchangeCallbackRecord record{};
  WriteTrimmedRecordText(record.Exchange, exchange);
  AddCallbackRecord(kind, record);
}

void QueueCommodityCallback(std::int32_t kind, std::string_view exchange,
                            std::string_view commodity) {
  nqCommodityCallbackRecord record{};
  WriteTrimmedRecordText(record.Exchange, exchange);
  WriteTrimmedRecordText(record.Commodity, commodity);
  AddCallbackRecord(kind, record);
}

void QueueTraderAddedCallback(std::int32_t kind, const TraderAccountValues& trader) {
  nqTraderCallbackRecord record{};
  WriteTrimmedRecordText(record.TraderAccount, trader.traderAccount);
  WriteTrimmedRecordText(record.BackOfficeID, trader.backOfficeID);
  record.Tradable = YesNo(trader.tradable);
  record.LossLimit = trader.lossLimit;
  AddCallbackRecord(kind, record);
}

// Of the flags only autoCreated is a bool and goes through YesNo. The three characters and the
// numeric values are copied unchanged, so the caller must pass them as the callback's reader is to
// see them.
void QueueOrderTypeCallback(const OrderTypeValues& orderType) {
  nqOrderTypeCallbackRecord record{};
  WriteTrimmedRecordText(record.Name, orderType.name);
  WriteTrimmedRecordText(record.ExchangeName, orderType.exchangeName);
  record.OrderTypeID = orderType.orderTypeID;
  record.PricesRequired = orderType.pricesRequired;
  record.VolumesRequired = orderType.volumesRequired;
  record.DatesRequired = orderType.datesRequired;
  record.AutoCreated = YesNo(orderType.autoCreated);
  record.TimeTriggered = orderType.timeTriggered;
  record.RealSynthetic = orderType.realSynthetic;
  record.GTCFlag = orderType.gtcFlag;
  WriteTrimmedRecordText(record.TicketType, orderType.ticketType);
  AddCallbackRecord(nqOrderTypeUpdate, record);
}

}  // namespace razadur
