// The wholesale order message (code 3310): the two orders of a crossing, block, basis or
// against-actual trade in one message, the primary's fields as the first occurrence of group 2
// and the secondary's as the second, sent through the order-rate throttle like every order
// message. Crossing and block trades on a strategy also carry one off-market leg fill per leg
// and side, as occurrences of group 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/order_messages.h"

namespace razadur {

inline constexpr std::int32_t kWholesaleOrderCode = 3310;
// The group of the two orders' fields and the group of the leg fills.
inline constexpr std::int32_t kWholesaleOrderGroup = 2;
inline constexpr std::int32_t kWholesaleLegGroup = 0;
// The caller's leg prices: sixteen texts.
inline constexpr std::size_t kWholesaleLegCount = 16;
using TLegPrices = std::array<std::string, kWholesaleLegCount>;

// The basis details of a basis trade.
struct TBasisDetail {
  std::string ISINCode;
  std::string CashPrice;
  char Methodology = '\0';
  std::string BasisRef;
};

class TMSQTVSendWholesaleOrder : public TMSQTVSendOrder {
 public:
  // "Msg" 3310 and both orders' fields. Each order writes only into its own occurrence, so a
  // field that one order lacks never moves the other's value into the wrong block. Throws when
  // an order lacks its contract, commodity, order type or trader account.
  void BuildOrder(const TOrderItem& primary, const TOrderItem& secondary, OrderMessageContext& context);
  // "ISI", "CP", "Me" and "ReN", the same values in both orders' blocks.
  void AddBasisFields(const TBasisDetail& basis);
  // "AUs": `first` in the first block, `second` in the second.
  void AddAUsFields(std::string_view first, std::string_view second);

 protected:
  void AddOrderFields(const TOrderItem& item, std::int32_t occurrence, OrderMessageContext& context);
  void AddOrderField(std::string_view tag, std::string_view value, std::int32_t occurrence);
};

class TMSQTVSendWholesaleOrderWithLegs : public TMSQTVSendWholesaleOrder {
 public:
  // BuildOrder, then, when the primary's contract has more than one leg, a leg fill for the
  // primary's side and one for the secondary's per leg; legs past the sixteen that the caller
  // prices are left out.
  void BuildOrders(const TOrderItem& primary, const TOrderItem& secondary, const TLegPrices& legPrices,
                   OrderMessageContext& context);
};

}  // namespace razadur
