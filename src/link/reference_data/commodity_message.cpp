/*
 * Applies commodity messages to the session's commodity list. Receive reads the fixed-width form,
 * which adds, updates or, with code 25, deletes; ReceiveFields reads the tagged form, which adds
 * or updates. Both look the commodity up by exchange and name under ModelLock, write the values
 * into the stored or a new object, and add a new one after it is filled. ReceiveFields also
 * handles the UUID and the link to the exchange, and queues a callback outside a download.
 */
#include <mutex>

#include "base/callback_builders.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/reference_data/reference_common.h"
#include "link/reference_data/reference_messages.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "razadur.h"

namespace razadur {
namespace {

// The last field starts at 74 and is 10 wide: 74 + 10 = 84. A delete needs just the names, which
// end at 24 + 10 = 34.
constexpr int kCommodityLayoutLength = 84;
constexpr int kCommodityDeleteLength = 34;

void TraceCommodityBlock(const TCommodity& commodity) {
  TraceDebugging("  Market Name    " + commodity.ExchangeName() + "\r\n  Currency       " + commodity.Currency +
                 "\r\n  Contract Type  " + commodity.Group + "\r\n  One Point      " +
                 FloatToText(commodity.OnePoint) + "\r\n  Ticks / Point  " + IntToText(commodity.TicksPerPoint) +
                 "\r\n  Tick Size      " + FloatToText(commodity.TickSize));
}

// Contract dates of a deleted commodity leave the queue; orders and fills may still point at
// them, so they stay alive like the commodity itself.
void RetireCommodity(TLinkSession& session, TCommodity* commodity) {
  // ModelLock must be held by the caller, as Receive does, since both queues are changed.
  if (session.ContractQ) {
    // Runs from the end, so that removing an item does not shift those still to be visited.
    for (std::int32_t i = session.ContractQ->Count() - 1; i >= 0; --i) {
      TContractItem* contract = session.ContractQ->ItemAt(i);
      if (contract->Commodity() == commodity) session.RetiredItems.Keep(session.ContractQ->Remove(contract));
    }
  }
  session.RetiredItems.Keep(session.CommodityQ->Remove(commodity).item);
}

}  // namespace

// Works without callbacks: the list changes, but nothing is queued for the caller.
void TMCommodity::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMCommodity.Receive");
  TLinkSession* session = &session_;
  const FixedReader reader(buffer, length);
  const std::int32_t code = FixedMessageCode(reader);
  if (!session->CommodityQ ||
      !HasFixedLength(reader, code == 25 ? kCommodityDeleteLength : kCommodityLayoutLength, "TMCommodity")) {
    return;
  }
  std::lock_guard lock(session->ModelLock);
  const std::string name = reader.trimmed(4, 10);
  const std::string exchangeName = reader.trimmed(24, 10);
  if (name.empty() || exchangeName.empty()) return;
  TraceDebugging("Commodity: " + name);
  TCommodity* commodity = session->CommodityQ->Find(exchangeName, name);
  if (code == 25) {
    TraceDebugging("  Delete contract");
    // Deleting an unknown commodity does nothing.
    if (commodity != nullptr) RetireCommodity(*session, commodity);
    return;
  }
  // Owns a new commodity until the list takes it; `commodity` points at the stored or the new one,
  // so the assignments below serve both cases.
  std::unique_ptr<TCommodity> created;
  if (commodity == nullptr) {
    created = std::make_unique<TCommodity>();
    created->Name = name;
    created->SetExchangeName(exchangeName);
    commodity = created.get();
  }
  commodity->Currency = reader.trimmed(34, 10);
  commodity->Group = reader.trimmed(44, 10);
  commodity->OnePoint = HostStrToFloat(reader.trimmed(54, 10), 0);
  commodity->TicksPerPoint = HostStrToInt(reader.trimmed(64, 10), 0);
  commodity->TickSize = HostStrToFloat(reader.trimmed(74, 10), 0);
  TraceCommodityBlock(*commodity);
  if (created) session->CommodityQ->AddItem(std::move(created));
}

void TMCommodity::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMCommodity.ReceiveFields");
  TLinkSession* session = &session_;
  if (!session->CommodityQ) return;
  std::int32_t code = HostMessageCode(fields);
  const std::string exchangeName = fields.GetFieldValue("Ex", 0);
  const std::string name = fields.GetFieldValue("C", 0);
  TraceDebugging("Commodity: " + name);
  // This code changes nothing: the message is traced and a stored commodity stays as it is.
  if (code == 3657) return;
  if (exchangeName.empty() || name.empty()) return;
  std::lock_guard lock(session->ModelLock);
  TCommodity* commodity = session->CommodityQ->Find(exchangeName, name);
  std::unique_ptr<TCommodity> created;
  // The lookup, not the code sent, decides between adding and updating. An unknown commodity is
  // created whatever the code, and a 3655 for a stored one is traced and carried out as an update.
  if (commodity == nullptr) {
    created = std::make_unique<TCommodity>();
    commodity = created.get();
    code = 3655;
  } else if (code == 3655) {
    code = 3656;
    TraceDebugging("  Market Name    " + exchangeName + "\r\n  Commodity Name " + name +
                   "\r\n  Attempted Insert of pre existing Commodity");
  }
  commodity->Name = name;
  commodity->SetExchangeName(exchangeName);
  // Group is not read from this form, so an update keeps the stored one.
  commodity->Currency = fields.GetFieldValue("Cur", 0);
  commodity->OnePoint = HostStrToFloat(fields.GetFieldValue("VOP", 0), 0);
  commodity->TicksPerPoint = HostStrToInt(fields.GetFieldValue("TPP", 0), 0);
  commodity->TickSize = HostStrToFloat(fields.GetFieldValue("TSz", 0), 0);
  TraceCommodityBlock(*commodity);
  ApplyActRule(*commodity, fields);
  SetUUIDFromFields(*commodity, fields);
  if (created) {
    RegisterItemUUID(*session, *commodity, fields);
    // When the list refuses the commodity, the object may already be gone, so `commodity` must not
    // be used after this return.
    if (!session->CommodityQ->AddItem(std::move(created)).inserted) return;
    // A commodity without an exchange object is kept in the list but registered with no owner.
    if (commodity->Exchange != nullptr) commodity->Exchange->AddOwner(commodity);
  }
  // During a download the list is filled silently. The callback carries the names, not a pointer
  // to the commodity.
  if (!IsDownloading(*session)) QueueCommodityCallback(nqCommodityUpdated, exchangeName, name);
}

}  // namespace razadur
