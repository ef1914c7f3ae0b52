/*
 * Turns one snapshot of an order's history into the fixed-layout record that the order query
 * exports hand out. BuildOrderDetail picks the snapshot by position, settles what can fail, zeroes
 * the record and then fills it field by field, with helpers for the side, the prices, the status
 * code and the lots of a cancelled order. It takes no lock itself: it reads the live queue, so the
 * caller must hold the model lock throughout. The caller also sets Index afterwards.
 */
#include "api/order_records.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/number_text.h"
#include "base/record_text.h"
#include "model/order_item.h"
#include "model/order_list.h"
#include "model/order_queue.h"

namespace razadur {
namespace {

// Callers read this record by its byte layout, so a field added, resized or packed differently
// ahead of one of these offsets must stop the build. The checks are spread over the record, and
// the first one to fail narrows down the stretch that moved.
static_assert(offsetof(TOrderDetailRec, BuySell) == 175);
static_assert(offsetof(TOrderDetailRec, Status) == 262);
static_assert(offsetof(TOrderDetailRec, TriggerDate) == 440);
static_assert(offsetof(TOrderDetailRec, BigRefField) == 509);
static_assert(offsetof(TOrderDetailRec, ItemStatus) == 1309);
static_assert(offsetof(TOrderDetailRec, RoutingID2) == 1399);

char SideLetter(TPurchase side) {
  // There is no default on purpose of the listing: a compiler that warns about unhandled
  // enumerators can point out a new side. Illegal, or a value outside the enumeration, ends as a
  // NUL, the same as an unset field.
  switch (side) {
    case TPurchase::Buy: return 'B';
    case TPurchase::Sell: return 'S';
    case TPurchase::TwoSided: return 'T';
    case TPurchase::Cross: return 'X';
    case TPurchase::Illegal: break;
  }
  return '\0';
}

// The target lots of a cancelled order as it stood before the cancel: those of its newest
// live snapshot, 0 when there is none or the queue has no history of that ID. A held order is
// never live in that sense, so a cancelled held order takes its newest held snapshot's lots.
std::int32_t LatestTargetLots(const TOrderQ& queue, const TOrderItem& cancelled) {
  // The ID is cut to the length of an order ID before the lookup; an ID that is already shorter
  // passes unchanged.
  const std::int32_t index = queue.IndexOfOrderID(std::string_view(cancelled.ID).substr(0, kOrderIDLength));
  if (index < 0) return 0;
  const TOrderList& history = *queue.HistoryAt(index);
  if (cancelled.OrderStatus == TOrderStatus::osCancHeldOrder) {
    // Position 0 is the newest, so the first match is the newest held snapshot with lots. Those
    // with 0 lots are passed over: for a cancelled-held snapshot, then held with 0, then held with
    // 25, the result is 25. Without a match the live lots below decide.
    for (std::int32_t i = 0; i < history.Count(); ++i) {
      const TOrderItem& entry = *history.At(i);
      if (entry.OrderStatus == TOrderStatus::osHeldOrder && entry.TargetLots > 0) return entry.TargetLots;
    }
  }
  return history.LiveTargetLots();
}

template <std::size_t Width>
void WritePrice(char (&field)[Width], double value) {
  // One byte of the field is kept for the NUL, so a 21-byte field gives the number 20 characters.
  // The number is fitted before it is written, because cutting its text afterwards could change
  // its value.
  WriteRecordText(field, FloatToTextFitting(value, Width - 1));
}

}  // namespace

// The codes are spelled out so that reordering the enumeration cannot change what callers receive.
// They are not contiguous: after 14 the next ones are 20 and 21. A status without a case gives 0,
// so a new one needs its own line here.
std::uint8_t CallerOrderStatus(TOrderStatus status) {
  using S = TOrderStatus;
  switch (status) {
    case S::osQueued: return 1;
    case S::osSent: return 2;
    case S::osWorking: return 3;
    case S::osRejected: return 4;
    case S::osCancelled: return 5;
    case S::osBalCancelled: return 6;
    case S::osPart: return 7;
    case S::osFilled: return 8;
    case S::osCancelPending: return 9;
    case S::osAmendPending: return 10;
    case S::osORPIFilled: return 11;
    case S::osORPIPart: return 12;
    case S::osHeldOrder: return 13;
    case S::osCancHeldOrder: return 14;
    case S::osTransferred: return 20;
    case S::osExternalCancelled: return 21;
    default: return 0;
  }
}

void BuildOrderDetail(const TOrderQ& queue, const TOrderList& history, std::int32_t position,
                      TOrderDetailRec& detail) {
  // The position is not checked here; callers must pass one from 0 to below history.Count(), which
  // also rules out an empty history.
  const TOrderItem& e = *history.At(position);
  // The trigger is converted before the record is touched, so when the conversion fails the
  // exception leaves the record as it was.
  const std::optional<TriggerMoment> trigger = TriggerToLocal(e.TriggerDate, e.TriggerTime);
  if (!trigger) throw std::invalid_argument("order trigger names no moment");

  // Clears whatever the caller's buffer held, including fields not filled below, such as Index.
  // This is why Index can only be set after the call.
  std::memset(&detail, 0, sizeof detail);
  // The newest snapshot, position 0, counts as historic only while the history is marked Fresh;
  // older ones count as historic in any case.
  detail.Historic = YesNo(position != 0 || history.Fresh);
  detail.Checked = YesNo(e.Checked);
  WriteRecordText(detail.OrderID, e.ID);
  WriteRecordText(detail.DisplayID, e.DisplayID);
  WriteRecordText(detail.ExchangeID, e.ExchangeID);
  WriteRecordText(detail.UserName, e.UserName);
  WriteRecordText(detail.TraderAccount, e.TraderAccountName());
  WriteRecordText(detail.OrderType, e.OrderTypeName());
  const StoredContractKey contract = e.ContractKey();
  WriteRecordText(detail.Exchange, contract.exchange);
  WriteRecordText(detail.ContractName, contract.commodity);
  WriteRecordText(detail.ContractDate, contract.contractDate);
  detail.BuySell = SideLetter(e.BuySell);
  WritePrice(detail.Price, e.Price);
  WritePrice(detail.Price2, e.Price2);
  // These three states take their lots from earlier snapshots through LatestTargetLots, so the
  // caller sees the size before the cancel. Other states, osExternalCancelled among them, report
  // the snapshot's own TargetLots.
  const bool cancelled = e.OrderStatus == TOrderStatus::osCancelled ||
                         e.OrderStatus == TOrderStatus::osBalCancelled ||
                         e.OrderStatus == TOrderStatus::osCancHeldOrder;
  detail.Lots = cancelled ? LatestTargetLots(queue, e) : e.TargetLots;
  // The link is kept on the history and not on the snapshot, so each snapshot of an order shows
  // the same linked order, older ones included.
  WriteRecordText(detail.LinkedOrder, history.LinkedOrder);
  detail.Filled = e.Filled;
  detail.NoOfFills = e.NoOfFills;
  WritePrice(detail.AveragePrice, e.AveragePrice);
  // Status is the translated code for callers, while ItemStatus further down carries the
  // snapshot's separate Status field unchanged.
  detail.Status = CallerOrderStatus(e.OrderStatus);
  detail.OpenOrClose = e.OpenOrClose;
  WriteRecordText(detail.DateClientSent, e.DateClientSent);
  WriteRecordText(detail.TimeClientSent, e.TimeClientSent);
  WriteRecordText(detail.DateHostReceived, e.DateHostReceived);
  WriteRecordText(detail.TimeHostReceived, e.TimeHostReceived);
  WriteRecordText(detail.DateExchangeReceived, e.DateExchangeReceived);
  WriteRecordText(detail.TimeExchangeReceived, e.TimeExchangeReceived);
  WriteRecordText(detail.DateExchangeAcknowledged, e.DateExchangeAcknowledged);
  WriteRecordText(detail.TimeExchangeAcknowledged, e.TimeExchangeAcknowledged);
  WriteRecordText(detail.NonExecReason, e.NonExecReason);
  detail.XRef = e.XRef;
  detail.XRefP = e.XRefP;
  detail.UpdateSequence = e.UpdateSequence;
  WriteRecordText(detail.GoodTillDate, e.GoodTillDate);
  WriteRecordText(detail.Reference, e.Reference());
  detail.Priority = e.Priority;
  // Date and time both come from the one conversion above, since a shift to local time can move
  // the date as well; taking either from the snapshot would mix two clocks.
  WriteRecordText(detail.TriggerDate, trigger->date);
  WriteRecordText(detail.TriggerTime, trigger->time);
  detail.SubState = e.SubState;
  WriteRecordText(detail.BatchID, e.BatchID);
  WriteRecordText(detail.BatchType, e.BatchType);
  detail.BatchCount = e.BatchCount;
  WriteRecordText(detail.BatchStatus, e.BatchStatus);
  WriteRecordText(detail.ParentID, e.ParentID);
  detail.DoneForDay = e.DoneForDay;
  WriteRecordText(detail.BigRefField, e.BigRefField);
  detail.TimeOut = e.TimeOut;
  WriteRecordText(detail.QuoteID, e.QuoteID);
  detail.LotsPosted = e.LotsPosted;
  detail.ChildCount = e.ChildCount;
  detail.ActualLots = e.ActualLots;
  WriteRecordText(detail.SenderLocationID, e.SenderLocationID);
  // The raw prices are already text in the snapshot and are written as such, without the number
  // fitting that Price and Price2 go through.
  WriteRecordText(detail.Rawprice, e.Rawprice);
  WriteRecordText(detail.Rawprice2, e.Rawprice2);
  WriteRecordText(detail.ExecutionID, e.ExecutionID);
  WriteRecordText(detail.ClientID, e.ClientID);
  WriteRecordText(detail.ESARef, e.ESARef);
  WriteRecordText(detail.ISINCode, e.ISINCode);
  WriteRecordText(detail.CashPrice, e.CashPrice);
  detail.Methodology = e.Methodology;
  WriteRecordText(detail.BasisRef, e.BasisRef);
  WriteRecordText(detail.EntryDate, e.EntryDate);
  WriteRecordText(detail.EntryTime, e.EntryTime);
  detail.APIM = e.APIM;
  WriteRecordText(detail.APIMUser, e.APIMUser);
  WriteRecordText(detail.ICSNearLegPrice, e.ICSNearLegPrice);
  WriteRecordText(detail.ICSFarLegPrice, e.ICSFarLegPrice);
  WriteRecordText(detail.CreationDate, e.CreationDate);
  detail.OrderHistorySeq = e.OrderHistorySeq;
  detail.MinClipSize = e.MinClipSize;
  detail.MaxClipSize = e.MaxClipSize;
  detail.Randomise = e.Randomise;
  detail.ProfitLevel = e.ProfitLevel;
  detail.OFSeqNumber = e.OFSeqNumber;
  WriteRecordText(detail.ExchangeField, e.ExchangeField);
  WriteRecordText(detail.BOFID, e.BOFID);
  WriteRecordText(detail.Badge, e.Badge);
  detail.ItemStatus = e.Status;
  WriteRecordText(detail.LocalUserName, e.LocalUserName);
  WriteRecordText(detail.LocalTraderAccount, e.LocalTraderAccount);
  WriteRecordText(detail.LocalBOF, e.LocalBOF);
  WriteRecordText(detail.LocalOrderID, e.LocalOrderID);
  WriteRecordText(detail.LocalEAC, e.LocalEAC);
  WriteRecordText(detail.RoutingID1, e.RoutingID1);
  WriteRecordText(detail.RoutingID2, e.RoutingID2);
}

}  // namespace razadur
