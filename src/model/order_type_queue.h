// Order types that each exchange accepts (TOrderTypeItem in TOrderTypeQ, keyed by the trimmed
// exchange and order type names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/index_list.h"
#include "model/streamable.h"

namespace razadur {

class TExchange;

// Order-type numbers run from 0 to 500.
inline constexpr std::int32_t kMaxOrderTypeID = 500;

class TOrderTypeItem : public TStreamable {
 public:
  std::string Name;
  TExchange* Exchange = nullptr;
  std::uint8_t PricesRequired = 0;
  std::uint8_t VolumesRequired = 0;
  std::uint8_t DatesRequired = 0;
  std::uint16_t OrderTypeID = 0;
  bool AutoCreated = false;
  char TimeTriggered = '\0';
  char RealSynthetic = '\0';
  char GTCFlag = '\0';
  std::string TicketType = "00";

  // The trimmed exchange name, empty without exchange.
  std::string ExchangeName() const;
  // Looks the name up; an unknown name leaves no exchange (never creates one).
  void SetExchangeName(std::string_view name);
  // Client-side synthetic types: held locally.
  bool IsSynthetic() const;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TOrderTypeItem>(); }
  std::string_view ClassName() const override { return "TOrderTypeItem"; }
  const PropertyTable& Properties() const override;
};

class TOrderTypeQ : public TTypedIndexList<TOrderTypeItem> {
 public:
  TOrderTypeQ();
  static std::string MakeKey(std::string_view exchange, std::string_view orderType);
  std::string GetKey(const TStreamable& item) const override;
  TOrderTypeItem* Find(std::string_view exchange, std::string_view orderType) const;
  // The exchange's type of that name; when it has none, one made by the library itself
  // (AutoCreated) with the number and the prices it requires is added first. `exchange` may be
  // nullptr: the type then stands under an empty exchange name.
  TOrderTypeItem& FindOrAddAutoType(TExchange* exchange, std::string_view name, std::uint16_t typeID,
                                    std::uint8_t pricesRequired);
  // The first order type of that very exchange with that number.
  TOrderTypeItem* FindByTypeID(const TExchange* exchange, std::int32_t type) const;
};

}  // namespace razadur
