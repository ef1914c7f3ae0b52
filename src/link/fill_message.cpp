/*
 * Turns a received fill, in tagged or fixed-width form, into an entry of the session's fill queue
 * and spreads its effects. Both entry points trim the fill ID, take the model lock, resolve the
 * contract, then look the fill up by a key made of its ID and type. A known fill is overwritten in
 * place; an unknown one is filled in first and then handed to the queue, so that its readers never
 * meet a half-built entry. Only a newly stored fill changes positions through the storing step and
 * is counted on its order, while updates are announced as well. The model lock is taken before the
 * fill queue's lock, and that order must be kept.
 */
#include "link/fill_message.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/callback_builders.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "link/fixed_width.h"
#include "link/link_session.h"
#include "link/positional_subscription.h"
#include "link/reference_data/reference_common.h"
#include "model/contract_queue.h"
#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/order_queue.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"

namespace razadur {
namespace {

constexpr int kFillConfirmation = 10;

// The range is checked before the cast, so a number from the host never becomes an enumerator that
// does not exist: -1 and kMaxFillType + 1 both give fltpIllegal.
TFillType FillTypeOf(std::int32_t value) {
  return value >= 0 && value <= kMaxFillType ? static_cast<TFillType>(value) : TFillType::fltpIllegal;
}

// Only 1 and 2 are sides; 0, which is also the fallback the callers pass for the conversion, gives
// Illegal rather than a buy or a sell.
TPurchase PurchaseOf(std::int32_t value) {
  return value == 1 || value == 2 ? static_cast<TPurchase>(value) : TPurchase::Illegal;
}

// The fill queue's key of a fill ID of the type: netted and retained fills have the byte 255
// in front.
std::string FillKey(const std::string& fillID, TFillType type) {
  // A throwaway fill builds the key, so the look-up follows the same rule as TFill::Key() does for
  // stored fills. Both members have to be set before Key() is called.
  TFill probe;
  probe.FillID = fillID;
  probe.FillType = type;
  return probe.Key();
}

void TraceMissingContract(const std::string& exchange, const std::string& commodity, const std::string& date,
                          const std::string& fillID) {
  TraceLine("Cannot find Contract " + exchange + " \\ " + commodity + " \\ " + date + " for Fill " + fillID);
}

// The fill's UUID joins its order's current entry's owners and its own group, once: an entry
// that held a fill twice would expire and purge it twice. Only a fill the queue holds is
// registered, so a refused one leaves no reference behind.
void RegisterFillUUID(TLinkSession& session, TFill& fill, const TFieldsList& fields) {
  if (TOrderQ* orders = session.OrderQ.get()) {
    TOrderItem* order = orders->GetCurrentOrder(fill.OrderID);
    if (order != nullptr && !order->HasOwner(&fill)) order->AddOwner(&fill);
  }
  RegisterItemUUID(session, fill, fields);
}

// A new fill enters the queue and the positions once and is counted on its order; false when
// the queue refused it (another thread stored the same fill first, which is the one applied
// and announced). The tagged form also adds the contract to the account's fill contracts and
// nets an external fill into the account's margin orders.
bool StoreNewFill(TLinkSession& session, std::unique_ptr<TFill> created, bool tagged) {
  // Taken before the move, which leaves `created` empty; the steps below reach the fill through
  // this pointer.
  const TFill* added = created.get();
  AddResult result;
  {
    // The queue's lock covers the insertion alone and is released before positions and orders are
    // touched.
    FillQueueLock lock(*session.FillQ);
    result = session.FillQ->Add(std::move(created));
  }
  if (!result.inserted) {
    TraceLine("Fill " + added->FillID + " is in the fill queue already, dropped");
    return false;
  }
  // Without a position model the fill is still stored, counted and announced; only the position
  // step is skipped.
  if (ModelPositions* positions = session.PositionModel.get()) {
    if (tagged) {
      ApplyReceivedFill(*positions, *added);
    } else if (AppliesToPositions(*added)) {
      added->Contract->Positions().AddFill(*positions, *added);
    }
  }
  // Other types, such as netted fills, enter the queue without raising the order's fill count.
  if (added->FillType == TFillType::fltpFILL) {
    if (TOrderQ* orders = session.OrderQ.get()) orders->IncNoOfFills(added->OrderID);
  }
  return true;
}

// The fill is confirmed (tagged form) and announced, unless its type gets no callback or a
// download is under way.
void Announce(TLinkSession& session, const TFill& fill, bool tagged) {
  const std::string callbackID = fill.CallbackOrderID();
  if (callbackID == "ILLEGAL" || IsDownloading(session)) return;
  if (tagged) session.SendConfirmMsg(fill.OrderID, kFillConfirmation);
  QueueFillCallback(callbackID, fill.FillID);
}

// Shows the field texts as received, before any conversion, so a value that failed to parse can
// still be seen in the trace. Only the fill ID comes in trimmed.
std::string TaggedDump(const TFieldsList& fields, const std::string& fillID) {
  const auto value = [&fields](const char* tag) { return fields.GetFieldValue(tag, 0); };
  const std::string type = value("FTy");
  return "Fill.ReceiveFields: \r\n  NORQ OrderID  " + value("OID") + "\r\n  Fill ID       " + fillID +
         "\r\n  Exchange Name " + value("Ex") + "\r\n  Contract Name " + value("C") + "\r\n  Contract Date " +
         value("CD") + "\r\n  Buy/Sell      " + value("BS") + "\r\n  Lots          " + value("Fil") +
         "\r\n  Price         " + value("Pr") + "\r\n  Fill Type     " + type + "\r\n  Exch Raw Price    " +
         value("ErPr") + "\r\n  Exch Fill ID    " + value("EFID") + "\r\n  Execution ID    " + value("XcnId") +
         "\r\n  Fill Type     " + type + "\r\n  Fill Type     " + type + "\r\n  Trader Accnt  " + value("TA");
}

// Repeats the column positions that Receive reads, so a change of layout has to be made in both.
// The columns adjoin: the fill ID at 4 with 70 characters ends where the exchange starts, at 74.
std::string FixedDump(const FixedReader& reader) {
  return "Fill: \r\n  NORQ OrderID  " + reader.text(165, 10) + "\r\n  Fill ID       " + reader.text(4, 70) +
         "\r\n  Exchange Name " + reader.text(74, 10) + "\r\n  Contract Name " + reader.text(84, 10) +
         "\r\n  Contract Date " + reader.text(94, 50) + "\r\n  Buy/Sell      " + reader.text(144, 1) +
         "\r\n  Lots          " + reader.text(145, 10) + "\r\n  Price         " + reader.text(155, 10) +
         "\r\n  Fill Type     " + reader.text(233, 1) + "\r\n  Trader Accnt  " + reader.text(234, 20);
}

// The order queue and the position model are not required here; the code that uses them tests each
// one itself.
bool QueuesReady(const TLinkSession& session) {
  return session.ContractQ && session.FillQ && session.TraderAccountQ;
}

}  // namespace

void TMFill::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMFill.ReceiveFields");
  const std::string fillID = Trim(fields.GetFieldValue("FID", 0));
  if (fillID.empty() || !QueuesReady(session_)) return;
  const std::string exchange = Trim(fields.GetFieldValue("Ex", 0));
  const std::string commodity = Trim(fields.GetFieldValue("C", 0));
  const std::string date = Trim(fields.GetFieldValue("CD", 0));
  // Held until the method returns, so the look-ups, the update, the position changes and the
  // announcement form one step for other holders of this lock.
  std::lock_guard lock(session_.ModelLock);
  TContractItem* contract = session_.ContractQ->GetContractItem(exchange, commodity, date);
  if (contract == nullptr) {
    TraceMissingContract(exchange, commodity, date, fillID);
    return;
  }
  // Runs for repeated fills too, since it comes before the fill is looked up.
  session_.ContractQ->AddPosition(contract);
  SubscribePositionalContract(session_, *contract);

  // Needed before the look-up because the type is part of the key: one fill ID under two types can
  // be two entries.
  const TFillType type = FillTypeOf(HostStrToInt(fields.GetFieldValue("FTy", 0), 0));
  std::unique_ptr<TFill> created;
  TFill* fill = session_.FillQ->FindFill(FillKey(fillID, type));
  // `created` stays null for a fill the queue already holds, and that is what later tells an
  // update from a new fill.
  if (fill == nullptr) {
    created = std::make_unique<TFill>();
    created->FillID = fillID;
    fill = created.get();
  }
  {
    // A stored fill changes under the fill lock, which its readers take.
    FillQueueLock fillLock(*session_.FillQ);
    fill->SetContract(contract);
    fill->BuySell = PurchaseOf(HostStrToInt(fields.GetFieldValue("BS", 0), 0));
    fill->Lots = HostStrToInt(fields.GetFieldValue("Fil", 0), 0);
    fill->Price = HostStrToFloat(fields.GetFieldValue("Pr", 0), 0);
    fill->OrderID = Trim(fields.GetFieldValue("OID", 0));
    // One field carries both date and time here, whereas the fixed form has a column for each.
    const DateAndTime filled = SplitDateTime(fields.GetFieldValue("DF", 0));
    fill->SetDateFilled(filled.date);
    fill->SetTimeFilled(filled.time);
    const DateAndTime received = SplitDateTime(fields.GetFieldValue("HRx", 0));
    fill->SetDateHostReceived(received.date);
    fill->SetTimeHostReceived(received.time);
    fill->ExchangeOrderID = Trim(fields.GetFieldValue("EID", 0));
    fill->FillType = type;
    fill->SetAccountName(fields.GetFieldValue("TA", 0));
    fill->UserName = Trim(fields.GetFieldValue("Usr", 0));
    fill->ExchangeFillID = Trim(fields.GetFieldValue("EFID", 0));
    fill->ExchangeRawPrice = fields.GetFieldValue("ErPr", 0);
    fill->ExecutionID = Trim(fields.GetFieldValue("XcnId", 0));
    // Also clears the mark on a stored fill that this message updates.
    fill->IsSODFill = false;
    ApplyActRule(*fill, fields);
    SetUUIDFromFields(*fill, fields);
    fill->FillSubType = HostStrToInt(fields.GetFieldValue("FSTy", 0), 0);
    fill->CounterParty = fields.GetFieldValue("CtP", 0);
  }
  TraceDebugging(TaggedDump(fields, fillID));
  // Comes after the fields are set, as it reads the new values, and before a new fill is put in
  // the queue.
  if (fill->ExchangeOrderID == "NETTED" && fill->FillType == TFillType::fltpNETTED && session_.PositionModel) {
    contract->Positions().RebuildAccount(*session_.PositionModel, *fill);
  }
  // A refused fill ends here, neither registered nor announced. An update skips the storing step,
  // so it is not counted on its order a second time.
  if (created != nullptr && !StoreNewFill(session_, std::move(created), true)) return;
  RegisterFillUUID(session_, *fill, fields);
  Announce(session_, *fill, true);
}

// The fixed-width counterpart of ReceiveFields. It subscribes no prices, registers no UUID and
// sends no confirmation.
void TMFill::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMFill.Receive");
  const FixedReader reader(buffer, length);
  // Comes before any column is read, so a message of the wrong length changes nothing.
  if (!HasFixedLength(reader, kFixedFillLength, "TMFill")) return;
  const std::string fillID = reader.trimmed(4, 70);
  if (fillID.empty() || !QueuesReady(session_)) return;
  const std::string exchange = reader.trimmed(74, 10);
  const std::string commodity = reader.trimmed(84, 10);
  const std::string date = reader.trimmed(94, 50);
  std::lock_guard lock(session_.ModelLock);
  TContractItem* contract = session_.ContractQ->GetContractItem(exchange, commodity, date);
  if (contract == nullptr) {
    TraceMissingContract(exchange, commodity, date, fillID);
    return;
  }
  // One key in the positions list for both forms: the contract's own names.
  session_.ContractQ->AddPosition(contract);

  const TFillType type = FillTypeOf(HostStrToInt(reader.text(233, 1), 0));
  std::unique_ptr<TFill> created;
  TFill* fill = session_.FillQ->FindFill(FillKey(fillID, type));
  if (fill == nullptr) {
    created = std::make_unique<TFill>();
    created->FillID = fillID;
    fill = created.get();
  }
  {
    FillQueueLock fillLock(*session_.FillQ);
    fill->SetContract(contract);
    fill->BuySell = PurchaseOf(HostStrToInt(reader.text(144, 1), 0));
    fill->Lots = HostStrToInt(reader.text(145, 10), 0);
    fill->Price = HostStrToFloat(reader.text(155, 10), 0);
    fill->OrderID = reader.trimmed(165, 10);
    // Date and time are adjoining columns: 175 + 8 = 183 for the fill, 189 + 8 = 197 for the
    // host's receipt.
    fill->SetDateFilled(reader.text(175, 8));
    fill->SetTimeFilled(reader.text(183, 6));
    fill->SetDateHostReceived(reader.text(189, 8));
    fill->SetTimeHostReceived(reader.text(197, 6));
    fill->ExchangeOrderID = reader.trimmed(203, 30);
    fill->FillType = type;
    fill->SetAccountName(reader.trimmed(234, 20));
    // Members this form has no column for, such as ExchangeFillID and ExecutionID, keep their
    // values when a stored fill is updated.
    fill->UserName = reader.trimmed(254, 10);
  }
  TraceDebugging(FixedDump(reader));
  if (fill->ExchangeOrderID == "NETTED" && fill->FillType == TFillType::fltpNETTED && session_.PositionModel) {
    contract->Positions().RebuildAccount(*session_.PositionModel, *fill);
  }
  // Passing false makes AppliesToPositions decide whether the new fill reaches the positions.
  if (created != nullptr && !StoreNewFill(session_, std::move(created), false)) return;
  Announce(session_, *fill, false);
}

}  // namespace razadur
