/*
 * Applies one exchange message to the session's exchange queue, from a fixed-width record or from
 * decoded tags. Both ways need the queue and a non-empty name, and do their work under the model
 * lock. An exchange that is already known is overwritten in place, so items pointing at it stay
 * linked. Only the fixed-width form deletes; only the tagged form sets a UUID, queues a callback
 * and adds the OMI order types.
 */
#include <mutex>

#include "base/callback_builders.h"
#include "base/host_numbers.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/reference_data/reference_common.h"
#include "link/reference_data/reference_messages.h"
#include "model/exchange_queue.h"
#include "model/order_type_queue.h"
#include "razadur.h"

namespace razadur {
namespace {

// The four-digit code and a ten-character name at offset 4: 4 + 10 = 14 bytes.
constexpr int kExchangeLayoutLength = 14;

bool IsQueryExchange(const std::string& name) { return name == "Eurex" || name == "XEurex" || name == "Liffe"; }

}  // namespace

void TMExchange::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMExchange.Receive");
  TLinkSession* session = &session_;
  const FixedReader reader(buffer, length);
  if (!session->ExchangeQ || !HasFixedLength(reader, kExchangeLayoutLength, "TMExchange")) {
    return;
  }
  std::lock_guard lock(session->ModelLock);
  const std::string name = reader.trimmed(4, 10);
  if (name.empty()) return;
  // Every code other than 47 takes the add path below.
  if (FixedMessageCode(reader) == 47) {
    TraceDebugging("Exchange (del): " + name);
    // Commodities, order types and ratings still point at the exchange: it leaves the queue
    // but stays alive.
    if (TExchange* exchange = session->ExchangeQ->ItemByKey(name)) {
      session->RetiredItems.Keep(session->ExchangeQ->Remove(exchange).item);
    }
    return;
  }
  TExchange* exchange = session->ExchangeQ->FindOrAdd(name);
  TraceDebugging("Exchange (add): " + name);
  exchange->QueryEnabled = IsQueryExchange(name);
  exchange->AmendEnabled = true;
}

void TMExchange::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMExchange.ReceiveFields");
  TLinkSession* session = &session_;
  if (!session->ExchangeQ) return;
  std::int32_t code = HostMessageCode(fields);
  if (code == 3666) return;
  const std::string name = fields.GetFieldValue("Ex", 0);
  if (name.empty()) {
    TraceDebugging("Exchange message without a name, ignored");
    return;
  }
  std::lock_guard lock(session->ModelLock);
  TExchange* exchange = session->ExchangeQ->FindOrAdd(name);
  // An exchange that still has no UUID counts as an insert even when the message says 3665, so
  // that it is registered below. The test has to come before SetUUIDFromFields, which fills the
  // UUID.
  if (exchange->UUID.empty()) code = 3664;
  TraceDebugging((code == 3664 ? "Exchange (add): " : "Exchange (upd): ") + name);
  exchange->QueryEnabled = FieldIsYes(fields, "QE");
  exchange->AmendEnabled = true;
  exchange->CustomDecimal = FieldIsYes(fields, "Cde");
  exchange->Decimals = HostStrToInt(fields.GetFieldValue("Dcs", 0), 0);
  // Without the tag the old ticket type stays, whereas the yes/no flags are rewritten by every
  // message.
  if (fields.FieldCount("TicT") > 0) exchange->TicketType = FirstChar(fields.GetFieldValue("TicT", 0));
  exchange->RFQA = FieldIsYes(fields, "RFQA");
  exchange->RFQT = FieldIsYes(fields, "RFQT");
  ApplyActRule(*exchange, fields);
  SetUUIDFromFields(*exchange, fields);
  exchange->ISO = fields.GetFieldValue("ISO", 0);
  if (code == 3664) RegisterItemUUID(*session, *exchange, fields);
  if (!IsDownloading(*session)) QueueExchangeCallback(nqExchangeUpdated, exchange->Name);
  if (session->OMIEnabled && session->OrderTypeQ) {
    // The order types that OMI adds to every exchange, each only when the exchange lacks it.
    session->OrderTypeQ->FindOrAddAutoType(exchange, "CustReq", 26, 1);
    session->OrderTypeQ->FindOrAddAutoType(exchange, "AggOrder", 25, 0);
  }
}

}  // namespace razadur
