/*
 * Keeps the session's exchange rates, keyed by currency, up to date from fixed-width or tagged
 * messages. The fixed-width form adds or updates by whether the currency is known, while the
 * tagged form follows its code and drops an insert of a known currency or an update of an unknown
 * one. Lookup, change and callback all happen under the model lock. A stored rate queues a
 * callback unless a download is running.
 */
#include <mutex>

#include "base/callback_builders.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/reference_data/reference_common.h"
#include "link/reference_data/reference_messages.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

// Code, currency at offset 4 and rate at offset 14: 4 + 10 + 10 = 24 bytes.
constexpr int kExchangeRateLayoutLength = 24;

}  // namespace

void TMExchangeRate::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMExchangeRate.Receive");
  TLinkSession* session = &session_;
  const FixedReader reader(buffer, length);
  if (!session->ExchangeRateQ ||
      !HasFixedLength(reader, kExchangeRateLayoutLength, "TMExchangeRate")) {
    return;
  }
  const std::string currency = reader.trimmed(4, 10);
  if (currency.empty()) return;
  std::lock_guard lock(session->ModelLock);
  TraceDebugging("ExchangeRate: " + currency + " = " + reader.text(14, 10));
  TExchangeRate* rate = session->ExchangeRateQ->ItemByKey(currency);
  // Owns a new rate until the queue takes it, and doubles as the mark that this currency was
  // unknown.
  std::unique_ptr<TExchangeRate> created;
  if (rate == nullptr) {
    created = std::make_unique<TExchangeRate>();
    created->Currency = currency;
    rate = created.get();
  }
  // Set before the item is added, so the queue receives a complete rate. Text that is no number
  // gives 0.
  rate->Rate = HostStrToFloat(reader.trimmed(14, 10), 0);
  // When the queue refuses the item there is nothing to report. After the move only the currency
  // text is used, not the rate pointer.
  if (created && !session->ExchangeRateQ->AddItem(std::move(created)).inserted) return;
  if (!IsDownloading(*session)) QueueExchangeRateCallback(currency);
}

void TMExchangeRate::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMExchangeRate.ReceiveFields");
  TLinkSession* session = &session_;
  if (!session->ExchangeRateQ) return;
  const std::int32_t code = HostMessageCode(fields);
  const std::string currency = fields.GetFieldValue("Cur", 0);
  if (currency.empty()) return;
  const std::string rateText = fields.GetFieldValue("ER", 0);
  std::lock_guard lock(session->ModelLock);
  TExchangeRate* rate = session->ExchangeRateQ->ItemByKey(currency);
  switch (code) {
    case 3661: {
      if (rate != nullptr) return;
      auto created = std::make_unique<TExchangeRate>();
      created->Currency = currency;
      created->Rate = HostStrToFloat(rateText, 0);
      if (!session->ExchangeRateQ->AddItem(std::move(created)).inserted) return;
      TraceDebugging("ExchangeRate (Ins): " + currency + " = " + rateText);
      break;
    }
    case 3662:
      if (rate == nullptr) return;
      rate->Rate = HostStrToFloat(rateText, 0);
      TraceDebugging("ExchangeRate (Upd): " + currency + " = " + rateText);
      break;
    case 3663:
      if (rate == nullptr) return;
      TraceDebugging("ExchangeRate (del): " + currency);
      // Position and profit figures may hold the rate: it leaves the queue but stays alive.
      session->RetiredItems.Keep(session->ExchangeRateQ->Remove(rate).item);
      // A delete leaves here and so queues no callback.
      return;
    default: return;
  }
  if (!IsDownloading(*session)) QueueExchangeRateCallback(currency);
}

}  // namespace razadur
