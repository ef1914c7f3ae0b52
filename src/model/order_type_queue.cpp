/*
 * Keeps order types in a sorted list under a key made from exchange and type name, and finds them
 * by that key or by a walk over exchange and number. The key is computed from the item's own
 * fields, so the exchange and name must be set before an item is added. Items hold a pointer to
 * their exchange, while the property table shows it as a name that is resolved through the current
 * model.
 */
#include "model/order_type_queue.h"

#include "base/number_text.h"
#include "model/commodity_queue.h"
#include "model/exchange_queue.h"
#include "model/model_context.h"

namespace razadur {

std::string TOrderTypeItem::ExchangeName() const {
  return Exchange != nullptr ? Trim(Exchange->Name) : std::string();
}

void TOrderTypeItem::SetExchangeName(std::string_view name) {
  // Any earlier exchange is overwritten even when the lookup fails, and with no current model or
  // exchange queue the result is nullptr as well. The exchanges must therefore be in their queue
  // before order types are given their names.
  TModelContext* model = CurrentModel();
  Exchange = model != nullptr && model->ExchangeQ ? model->ExchangeQ->ItemByKey(name) : nullptr;
}

bool TOrderTypeItem::IsSynthetic() const {
  // otSyntheticStop, otSyntheticStopLimit, otSyntheticMIT, otSyntheticMLM
  return OrderTypeID == 6 || OrderTypeID == 7 || OrderTypeID == 9 || OrderTypeID == 19;
}

const PropertyTable& TOrderTypeItem::Properties() const {
  // Built on the first call and shared by every item afterwards.
  static const PropertyTable table(
      &TStreamable::Properties(),
      {
          FieldProperty<&TOrderTypeItem::Name>("Name"),
          StringAccessorProperty<&TOrderTypeItem::ExchangeName, &TOrderTypeItem::SetExchangeName,
                                 &TOrderTypeItem::Exchange>("ExchangeName"),
          FieldProperty<&TOrderTypeItem::PricesRequired, 0, 255>("PricesRequired"),
          FieldProperty<&TOrderTypeItem::VolumesRequired, 0, 255>("VolumesRequired"),
          FieldProperty<&TOrderTypeItem::DatesRequired, 0, 255>("DatesRequired"),
          FieldProperty<&TOrderTypeItem::OrderTypeID, 0, kMaxOrderTypeID>("OrderTypeID"),
          FieldProperty<&TOrderTypeItem::AutoCreated>("AutoCreated"),
          FieldProperty<&TOrderTypeItem::TimeTriggered>("TimeTriggered"),
          FieldProperty<&TOrderTypeItem::RealSynthetic>("RealSynthetic"),
          FieldProperty<&TOrderTypeItem::GTCFlag>("GTCFlag"),
          FieldProperty<&TOrderTypeItem::TicketType>("TicketType"),
      });
  return table;
}

TOrderTypeQ::TOrderTypeQ()
    : TTypedIndexList<TOrderTypeItem>("Order Type", "TOrderTypeQ", std::make_unique<TOrderTypeItem>(), true) {
  SetSorted(true);
}

std::string TOrderTypeQ::MakeKey(std::string_view exchange, std::string_view orderType) {
  // The key format is shared with the commodity queue, so a change there changes these keys too.
  return TCommodityQ::MakeKey(exchange, orderType);
}

std::string TOrderTypeQ::GetKey(const TStreamable& item) const {
  const auto& orderType = static_cast<const TOrderTypeItem&>(item);
  return MakeKey(orderType.ExchangeName(), orderType.Name);
}

TOrderTypeItem* TOrderTypeQ::Find(std::string_view exchange, std::string_view orderType) const {
  return ItemByKey(MakeKey(exchange, orderType));
}

TOrderTypeItem& TOrderTypeQ::FindOrAddAutoType(TExchange* exchange, std::string_view name, std::uint16_t typeID,
                                               std::uint8_t pricesRequired) {
  const std::string exchangeName = exchange != nullptr ? exchange->Name : std::string();
  // An existing type is returned as it stands: the number and required prices passed in are not
  // applied to it.
  if (TOrderTypeItem* found = Find(exchangeName, name)) return *found;
  auto orderType = std::make_unique<TOrderTypeItem>();
  orderType->Name = std::string(name);
  orderType->Exchange = exchange;
  orderType->OrderTypeID = typeID;
  orderType->AutoCreated = true;
  orderType->PricesRequired = pricesRequired;
  // Adding hands over ownership and the sorted list picks the position, so the item is reached
  // again through the reported index.
  const AddResult added = AddItem(std::move(orderType));
  return *ItemAt(added.index);
}

TOrderTypeItem* TOrderTypeQ::FindByTypeID(const TExchange* exchange, std::int32_t type) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    TOrderTypeItem* item = ItemAt(i);
    // Exchanges are compared by pointer, not by name, so nullptr finds a type that has no
    // exchange.
    if (item->Exchange == exchange && item->OrderTypeID == type) return item;
  }
  return nullptr;
}

}  // namespace razadur
