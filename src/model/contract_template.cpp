#include "model/contract_template.h"

#include <cmath>

#include "base/number_text.h"
#include "model/commodity_queue.h"
#include "model/exchange_queue.h"
#include "model/model_context.h"

namespace razadur {

std::string TContractTemplate::ExchangeName() const {
  return commodity != nullptr ? commodity->ExchangeName() : std::string();
}

std::string TContractTemplate::CommodityName() const {
  return commodity != nullptr ? commodity->Name : std::string();
}

const PropertyTable& TContractTemplate::Properties() const {
  static const PropertyTable table(
      &TStreamable::Properties(),
      {
          FieldProperty<&TContractTemplate::expiryDate>("expiryDate"),
          FieldProperty<&TContractTemplate::ESATemplate>("ESATemplate"),
          FieldProperty<&TContractTemplate::margin>("margin"),
          UnstoredProperty("commodity"),
          FieldProperty<&TContractTemplate::lastTrade>("lastTrade"),
          FieldProperty<&TContractTemplate::marketReference>("marketReference"),
          FieldProperty<&TContractTemplate::TicksPerPoint>("TicksPerPoint"),
          FieldProperty<&TContractTemplate::TickSize>("TickSize"),
          FieldProperty<&TContractTemplate::ContractType>("ContractType"),
          FieldProperty<&TContractTemplate::lnCommodity>("lnCommodity"),
          FieldProperty<&TContractTemplate::lnExchange>("lnExchange"),
          FieldProperty<&TContractTemplate::lnContract>("lnContract"),
      });
  return table;
}

void TContractTemplate::WriteExtra(TMemoryStream& stream) const {
  WriteStreamString(stream, ExchangeName());
  WriteStreamString(stream, CommodityName());
}

void TContractTemplate::ReadExtra(TMemoryStream& stream) {
  std::string exchange;
  std::string name;
  ReadStreamString(stream, exchange);
  ReadStreamString(stream, name);
  TModelContext* model = CurrentModel();
  commodity = model != nullptr && model->CommodityQ ? model->CommodityQ->Find(exchange, name) : nullptr;
}

void TContractTemplate::CopyExtraFrom(const TStreamable& source) {
  commodity = static_cast<const TContractTemplate&>(source).commodity;
}

TContractTemplateList::TContractTemplateList()
    : TTypedIndexList<TContractTemplate>("Contract Templates", "TContractTemplateList",
                                         std::make_unique<TContractTemplate>(), true) {
  SetSorted(true);
}

std::string TContractTemplateList::MakeKey(std::string_view exchange, std::string_view commodity,
                                           std::string_view type) {
  std::string key(exchange);
  key += '\x01';
  key += commodity;
  key += '\x01';
  key += type;
  return key;
}

std::string TContractTemplateList::GetKey(const TStreamable& item) const {
  const auto& contractTemplate = static_cast<const TContractTemplate&>(item);
  return MakeKey(contractTemplate.ExchangeName(), contractTemplate.CommodityName(), contractTemplate.ContractType);
}

void TContractTemplateList::RemoveCommodity(const TCommodity* commodity) {
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    if (ItemAt(i)->commodity == commodity) Delete(i);
  }
}

void TContractDeltaList::SetDelta(std::string_view tag, std::string_view value) {
  std::lock_guard lock(lock_);
  for (auto& item : tags_) {
    if (item.Tag == tag) {
      item.Value = std::string(value);
      return;
    }
  }
  tags_.push_back({std::string(tag), std::string(value)});
}

std::string TContractDeltaList::GetDelta(std::string_view tag) const {
  std::lock_guard lock(lock_);
  for (const auto& item : tags_) {
    if (item.Tag == tag) return item.Value;
  }
  return {};
}

bool TContractDeltaList::HasDelta(std::string_view tag) const {
  std::lock_guard lock(lock_);
  for (const auto& item : tags_) {
    if (item.Tag == tag) return true;
  }
  return false;
}

void TContractDeltaList::RemoveDelta(std::string_view tag) {
  std::lock_guard lock(lock_);
  std::erase_if(tags_, [tag](const TNorqTag& item) { return item.Tag == tag; });
}

std::vector<TNorqTag> TContractDeltaList::Tags() const {
  std::lock_guard lock(lock_);
  return tags_;
}

std::int32_t TContractDeltaList::LegCount() const {
  std::lock_guard lock(lock_);
  return static_cast<std::int32_t>(legs_.size());
}

std::string TContractDeltaList::Leg(std::int32_t leg, std::int32_t field) const {
  std::lock_guard lock(lock_);
  if (leg < 1 || leg > static_cast<std::int32_t>(legs_.size()) || field < 1 || field > 5) return {};
  return legs_[static_cast<std::size_t>(leg - 1)][static_cast<std::size_t>(field - 1)];
}

void TContractDeltaList::SetLegs(std::vector<TContractLeg> legs) {
  std::lock_guard lock(lock_);
  legs_ = std::move(legs);
}

std::vector<TContractLeg> TContractDeltaList::Legs() const {
  std::lock_guard lock(lock_);
  return legs_;
}

namespace {

// A count stored as an extended float: a whole number that the bytes left can hold.
std::size_t ReadStoredCount(TMemoryStream& stream, std::size_t bytesPerEntry) {
  const double value = ReadExtended(stream);
  if (!(value >= 0) || value != std::floor(value) ||
      value > static_cast<double>(stream.Remaining() / bytesPerEntry)) {
    throw StreamError("Invalid delta list count");
  }
  return static_cast<std::size_t>(value);
}

}  // namespace

void TContractDeltaList::WriteToStream(TMemoryStream& stream) const {
  std::lock_guard lock(lock_);
  WriteExtended(stream, static_cast<double>(tags_.size()));
  for (const auto& item : tags_) {
    WriteStreamString(stream, item.Tag);
    WriteStreamString(stream, item.Value);
  }
  WriteExtended(stream, static_cast<double>(legs_.size()));
  for (const auto& leg : legs_) {
    for (const auto& field : leg) WriteStreamString(stream, field);
  }
}

void TContractDeltaList::ReadFromStream(TMemoryStream& stream) {
  std::vector<TNorqTag> tags(ReadStoredCount(stream, 2));
  for (auto& item : tags) {
    ReadStreamString(stream, item.Tag);
    ReadStreamString(stream, item.Value);
  }
  std::vector<TContractLeg> legs(ReadStoredCount(stream, 5));
  for (auto& leg : legs) {
    for (auto& field : leg) ReadStreamString(stream, field);
  }
  std::lock_guard lock(lock_);
  for (auto& item : tags) tags_.push_back(std::move(item));
  legs_ = std::move(legs);
}

void TContractDeltaList::CopyFrom(const TContractDeltaList& other) {
  if (&other == this) return;
  std::scoped_lock lock(lock_, other.lock_);
  tags_ = other.tags_;
  legs_ = other.legs_;
}

}  // namespace razadur
