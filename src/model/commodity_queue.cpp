/*
 * Moves a commodity through activation, deactivation, expiry and purge, and keeps the sorted list
 * that finds commodities by exchange and name. Status changes run down to the owners registered on
 * the commodity and, for activation and deactivation, up to its exchange, and end by queueing an
 * update callback. The exchange in turn lists its commodities as owners: AfterLoad builds that
 * link and ItemLeaving undoes it.
 */
#include "model/commodity_queue.h"

#include "base/number_text.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/margin_rating_queue.h"
#include "model/subscriptions.h"
#include "model/model_context.h"
#include "base/callback_builders.h"
#include "razadur.h"

namespace razadur {

std::string TCommodity::ExchangeName() const { return Exchange != nullptr ? Exchange->Name : std::string(); }

// Without a current model or its exchange list the link becomes null. Only the commodity's side is
// set here; AfterLoad registers the commodity with the exchange.
void TCommodity::SetExchangeName(std::string_view name) {
  TModelContext* model = CurrentModel();
  Exchange = model != nullptr && model->ExchangeQ ? model->ExchangeQ->FindOrAdd(name) : nullptr;
}

const PropertyTable& TCommodity::Properties() const {
  static const PropertyTable table(
      &TStreamable::Properties(),
      {
          StringAccessorProperty<&TCommodity::ExchangeName, &TCommodity::SetExchangeName, &TCommodity::Exchange>(
              "ExchangeName"),
          FieldProperty<&TCommodity::Name>("Name"),
          FieldProperty<&TCommodity::Currency>("Currency"),
          FieldProperty<&TCommodity::Group>("Group"),
          FieldProperty<&TCommodity::OnePoint>("OnePoint"),
          FieldProperty<&TCommodity::TickSize>("TickSize"),
          FieldProperty<&TCommodity::TicksPerPoint>("TicksPerPoint"),
          UnstoredProperty("VTSList"),
          SessionOnlyOrdinalProperty("MarketSubscriptionCount"),
      });
  return table;
}

void TCommodity::Activate(bool notify) {
  SetTimeStamp(kStampAdded);
  if (notify) NotifyOwners(OwnerAction::Activate);
  Status = kStatusActive;
  if (Exchange != nullptr && Exchange->Status != kStatusActive) Exchange->Activate(false);
  QueueCommodityCallback(nqCommodityUpdated, ExchangeName(), Name);
}

// Deactivates the exchange once all its commodities are inactive. An expired commodity does not
// count as inactive, so one inactive and one expired leave the exchange as it is, and so does an
// empty list. The inner block releases the owners lock before Deactivate is called.
void TCommodity::CheckExchangeDeactivation() {
  if (Exchange == nullptr) return;
  bool allInactive = true;
  {
    std::lock_guard lock(Exchange->OwnersLock());
    const std::vector<TUUIDStreamable*> commodities = Exchange->OwnersSnapshot();
    for (const TUUIDStreamable* commodity : commodities) {
      if (commodity->Status != kStatusInactive) {
        allInactive = false;
        break;
      }
    }
    if (commodities.empty()) allInactive = false;
  }
  if (allInactive) Exchange->Deactivate(false);
}

void TCommodity::Deactivate(bool /*notify*/) {
  SetTimeStamp(kStampUpdated);
  // Contract dates follow whatever the caller asked.
  NotifyOwners(OwnerAction::Deactivate);
  // Must precede the exchange check, which looks at this commodity too and would otherwise find it
  // not yet inactive.
  Status = kStatusInactive;
  CheckExchangeDeactivation();
  QueueCommodityCallback(nqCommodityUpdated, ExchangeName(), Name);
}

void TCommodity::Expire() {
  SetTimeStamp(kStampDeleted);
  NotifyOwners(OwnerAction::Expire);
  Status = kStatusExpired;
  QueueCommodityCallback(nqCommodityUpdated, ExchangeName(), Name);
}

// The owners are purged first, even when the commodity itself then proves not purgeable, since one
// that remains blocks the purge. After a true result the caller must not touch the commodity
// again.
bool TCommodity::Purge(DateTime limit) {
  NotifyOwners(OwnerAction::Purge, limit);
  if (!IsPurgeable(limit)) return false;
  // A contract date that was not purged still hangs here and still needs its commodity.
  if (OwnerCount() != 0) return false;
  TModelContext* model = CurrentModel();
  if (model == nullptr) return false;
  // One destroy path: the commodity's contracts and templates go first, then the commodity.
  if (model->ContractQ) model->ContractQ->RemoveCommodity(this);
  if (model->ContractTemplates) model->ContractTemplates->RemoveCommodity(this);
  if (Exchange != nullptr) Exchange->RemoveOwner(this);
  RemoveResult removed;
  if (model->CommodityQ) removed = model->CommodityQ->Remove(this);
  // `removed.item` frees this commodity as it goes out of scope; nothing may follow.
  return true;
}

TCommodityQ::TCommodityQ()
    : TTypedIndexList<TCommodity>("Commodities", "TCommodityQ", std::make_unique<TCommodity>(), true) {
  SetSorted(true);
}

std::string TCommodityQ::MakeKey(std::string_view exchange, std::string_view commodity) {
  std::string key(TrimView(exchange));
  // The separator keeps the two parts apart: without it, AB with C and A with BC would both give
  // ABC.
  key += '\x01';
  key += TrimView(commodity);
  return key;
}

std::string TCommodityQ::GetKey(const TStreamable& item) const {
  const auto& commodity = static_cast<const TCommodity&>(item);
  return MakeKey(commodity.ExchangeName(), commodity.Name);
}

TCommodity* TCommodityQ::Find(std::string_view exchange, std::string_view commodity) const {
  return ItemByKey(MakeKey(exchange, commodity));
}

// Clears what still points at the departing commodity: its exchange's owner list, the
// subscriptions, linked margin ratings and contract templates. Templates stay listed with a null
// commodity. The early return skips only the template loop, so other clean-up belongs above it.
void TCommodityQ::ItemLeaving(const TStreamable& item) {
  const auto& commodity = static_cast<const TCommodity&>(item);
  if (commodity.Exchange != nullptr) commodity.Exchange->RemoveOwner(&commodity);
  if (subscriptions_ != nullptr) subscriptions_->Forget(&commodity);
  TModelContext* model = CurrentModel();
  if (model != nullptr && model->MarginRatingQ) model->MarginRatingQ->RemoveLinkedTo(&commodity);
  if (model == nullptr || !model->ContractTemplates) return;
  for (std::int32_t i = 0; i < model->ContractTemplates->Count(); ++i) {
    TContractTemplate* contractTemplate = model->ContractTemplates->ItemAt(i);
    if (contractTemplate->commodity == &commodity) contractTemplate->commodity = nullptr;
  }
}

void TCommodityQ::AfterLoad() {
  for (std::int32_t i = 0; i < Count(); ++i) {
    TCommodity* commodity = ItemAt(i);
    // The HasOwner test keeps a commodity from being registered twice, so a repeated call adds
    // nothing.
    if (commodity->Exchange != nullptr && !commodity->Exchange->HasOwner(commodity)) {
      commodity->Exchange->AddOwner(commodity);
    }
  }
}

}  // namespace razadur
