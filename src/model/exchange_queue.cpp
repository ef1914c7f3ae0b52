/*
 * Moves an exchange through its life cycle and keeps the exchanges in a sorted list under their
 * names. Activating, deactivating and expiring set a time stamp, tell the owners (the first two
 * only when asked to), change the status and queue a callback with the exchange's name. Purging
 * rolls the session's fills up into positions before it passes the purge on to the owners.
 */
#include "model/exchange_queue.h"

#include "base/callback_builders.h"
#include "model/end_of_session.h"
#include "model/model_context.h"
#include "razadur.h"

namespace razadur {

const PropertyTable& TExchange::Properties() const {
  static const PropertyTable table(
      &TStreamable::Properties(),
      {
          FieldProperty<&TExchange::Name>("Name"),
          FieldProperty<&TExchange::QueryEnabled>("QueryEnabled"),
          FieldProperty<&TExchange::AmendEnabled>("AmendEnabled"),
          FieldProperty<&TExchange::StrategyCreator, 0, 2>("StrategyCreator"),
          FieldProperty<&TExchange::EnableBlock>("EnableBlock"),
          FieldProperty<&TExchange::EnableBasis>("EnableBasis"),
          FieldProperty<&TExchange::EnableAA>("EnableAA"),
          FieldProperty<&TExchange::EnableCross>("EnableCross"),
          FieldProperty<&TExchange::CustomDecimal>("CustomDecimal"),
          FieldProperty<&TExchange::Decimals>("Decimals"),
          FieldProperty<&TExchange::TicketType>("TicketType"),
          FieldProperty<&TExchange::RFQA>("RFQA"),
          FieldProperty<&TExchange::RFQT>("RFQT"),
          FieldProperty<&TExchange::ISO>("ISO"),
      });
  return table;
}

void TExchange::Activate(bool notify) {
  SetTimeStamp(kStampAdded);
  if (notify) NotifyOwners(OwnerAction::Activate);
  Status = kStatusActive;
  QueueExchangeCallback(nqExchangeUpdated, Name);
}

void TExchange::Deactivate(bool notify) {
  SetTimeStamp(kStampUpdated);
  if (notify) NotifyOwners(OwnerAction::Deactivate);
  Status = kStatusInactive;
  QueueExchangeCallback(nqExchangeUpdated, Name);
}

// There is no notify flag here: expiry is passed on to the owners in every case.
void TExchange::Expire() {
  SetTimeStamp(kStampDeleted);
  NotifyOwners(OwnerAction::Expire);
  Status = kStatusExpired;
  QueueExchangeCallback(nqExchangeUpdated, Name);
}

// The exchange's own check uses the current time; `limit` is only handed on to the owners. False
// means that nothing was rolled up, passed on or queued.
bool TExchange::Purge(DateTime limit) {
  if (!IsPurgeable(platform::Now())) return false;
  // The session's fills become the next session's start-of-day positions before they go.
  if (TModelContext* model = CurrentModel()) RollUpEndOfSession(*model, *this);
  NotifyOwners(OwnerAction::Purge, limit);
  QueueExchangeCallback(nqPurgeCompleted, Name);
  return true;
}

TExchangeQ::TExchangeQ()
    : TTypedIndexList<TExchange>("Exchanges", "TExchangeQ", std::make_unique<TExchange>(), true) {
  SetSorted(true);
}

std::string TExchangeQ::GetKey(const TStreamable& item) const {
  return static_cast<const TExchange&>(item).Name;
}

TExchange* TExchangeQ::FindOrAdd(std::string_view name) {
  if (TExchange* found = ItemByKey(name)) return found;
  auto exchange = std::make_unique<TExchange>();
  exchange->Name = std::string(name);
  // Taken before the move, which leaves `exchange` empty.
  TExchange* added = exchange.get();
  // When the list does not insert the new item, the one held under that name is looked up instead,
  // so the caller gets no pointer to the refused object.
  if (!AddItem(std::move(exchange)).inserted) return ItemByKey(name);
  return added;
}

}  // namespace razadur
