/*
 * Builds one message from two orders by writing the same tags twice, under occurrence 1 for the
 * primary and occurrence 2 for the secondary. BuildOrder writes the message code and both blocks,
 * and AddBasisFields and AddAUsFields put further tags into those blocks through AddOrderField.
 * BuildOrders starts with BuildOrder and then adds the leg fills to a second list, GroupFields. An
 * incomplete order ends the build with an exception, when earlier fields are already in the
 * message, so a message whose build threw is not complete.
 */
#include "link/wholesale_messages.h"

#include <stdexcept>

#include "base/host_numbers.h"
#include "base/number_text.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/order_item.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

constexpr std::size_t kBidSlot = 0;
constexpr std::size_t kOfferSlot = 1;
constexpr std::int32_t kPrimaryOccurrence = 1;
constexpr std::int32_t kSecondaryOccurrence = 2;

// Throws instead of returning null, so callers can use the reference without a check of their own.
const TCommodity& CommodityOf(const TContractItem* contract) {
  if (contract == nullptr) throw std::runtime_error("order has no contract");
  const TCommodity* commodity = contract->Commodity();
  if (commodity == nullptr) throw std::runtime_error("order contract has no commodity");
  return *commodity;
}

std::string_view SideText(TPurchase side) {
  switch (side) {
    case TPurchase::Buy: return "1";
    case TPurchase::Sell: return "2";
    // Any value besides Buy and Sell is sent as "3".
    default: return "3";
  }
}

// The premium of one lot at the order's price, or at the offer when its type takes no price,
// unconverted.
double PremiumFigure(const TOrderItem& item, const TContractItem& contract, OrderMessageContext& context) {
  const double price = item.OrderType->PricesRequired >= 1 ? item.Price : contract.GetPrice(kOfferSlot).Price;
  return context.OptionPremium(contract, item.BuySell, price);
}

}  // namespace

void TMSQTVSendWholesaleOrder::AddOrderField(std::string_view tag, std::string_view value, std::int32_t occurrence) {
  Fields.AddField(tag, value, false, kWholesaleOrderGroup, occurrence);
}

void TMSQTVSendWholesaleOrder::AddOrderFields(const TOrderItem& item, std::int32_t occurrence,
                                              OrderMessageContext& context) {
  // The checks come before the first field, so an incomplete order adds nothing to its own block.
  // This call also proves the contract non-null, which the dereference below relies on.
  const TCommodity& commodity = CommodityOf(item.Contract);
  if (item.OrderType == nullptr) throw std::runtime_error("order has no order type");
  if (item.TraderAccount == nullptr) throw std::runtime_error("order has no trader account");
  const TContractItem& contract = *item.Contract;
  const auto add = [&](std::string_view tag, std::string_view value) { AddOrderField(tag, value, occurrence); };
  add("OID", item.ID);
  add("Usr", item.UserName);
  add("TA", item.TraderAccountName());
  add("OTy", item.OrderType->Name);
  add("TID", IntToText(item.OrderType->OrderTypeID));
  add("Ex", commodity.ExchangeName());
  add("C", commodity.Name);
  add("CD", contract.ContractDateName);
  add("BS", SideText(item.BuySell));
  add("Pr", FixedText(item.Price, 8, 15));
  add("Pr2", FixedText(item.Price2, 8, 15));
  add("TLt", IntToText(item.TargetLots));
  // Date and time are joined without a separator, as are the trigger date and time under "TgD".
  add("CTX", item.DateClientSent + item.TimeClientSent);
  add("PnL", FixedText(context.TotalProfitLoss(*item.TraderAccount), 0, 10));
  add("Mar", FixedText(context.AccountMarginFigure(item), 8, 10));
  // "OPr" is left out altogether, not sent as zero, unless the context grants option margin and
  // the contract is an option.
  if (context.OptionMarginGranted() && contract.IsOption()) {
    add("OPr", FixedText(PremiumFigure(item, contract, context), 8, 10));
  }
  add("OC", CharText(item.OpenOrClose));
  add("LID", item.LinkedOrder);
  add("XR", IntToText(item.XRefP));
  add("Bid", FloatToText(contract.GetPrice(kBidSlot).Price));
  add("Ofr", FloatToText(contract.GetPrice(kOfferSlot).Price));
  // A date of 20300131 goes out as 20300131000000; an order without a date has no "GTD" field at
  // all.
  if (!item.GoodTillDate.empty()) add("GTD", item.GoodTillDate + "000000");
  add("Ref", item.Reference());
  add("Pri", IntToText(item.Priority));
  add("TgD", item.TriggerDate + item.TriggerTime);
  add("BtID", item.BatchID);
  add("BtTy", item.BatchType);
  add("BtCt", IntToText(item.BatchCount));
  add("BtSt", item.BatchStatus);
  if (!item.ESARef.empty()) add("ERf", item.ESARef);
}

void TMSQTVSendWholesaleOrder::BuildOrder(const TOrderItem& primary, const TOrderItem& secondary,
                                          OrderMessageContext& context) {
  AddMessageCode(IntToText(kWholesaleOrderCode));
  AddOrderFields(primary, kPrimaryOccurrence, context);
  AddOrderFields(secondary, kSecondaryOccurrence, context);
}

void TMSQTVSendWholesaleOrder::AddBasisFields(const TBasisDetail& basis) {
  for (const std::int32_t occurrence : {kPrimaryOccurrence, kSecondaryOccurrence}) {
    AddOrderField("ISI", basis.ISINCode, occurrence);
    AddOrderField("CP", basis.CashPrice, occurrence);
    AddOrderField("Me", CharText(basis.Methodology), occurrence);
    AddOrderField("ReN", basis.BasisRef, occurrence);
  }
}

void TMSQTVSendWholesaleOrder::AddAUsFields(std::string_view first, std::string_view second) {
  AddOrderField("AUs", first, kPrimaryOccurrence);
  AddOrderField("AUs", second, kSecondaryOccurrence);
}

void TMSQTVSendWholesaleOrderWithLegs::BuildOrders(const TOrderItem& primary, const TOrderItem& secondary,
                                                   const TLegPrices& legPrices, OrderMessageContext& context) {
  BuildOrder(primary, secondary, context);
  // BuildOrder has already thrown if the contract was missing, so the pointer can be dereferenced.
  TContractItem& contract = *primary.Contract;
  const std::int32_t legs = contract.Legs();
  if (legs <= 1) return;
  const std::string exchange = CommodityOf(&contract).ExchangeName();
  const auto priced = static_cast<std::int32_t>(kWholesaleLegCount);
  std::int32_t fillNumber = 0;
  // Legs count from 1 and the price array from 0, hence the leg - 1 below. With 20 legs the loop
  // stops after leg 16, having written 32 fills.
  for (std::int32_t leg = 1; leg <= legs && leg <= priced; ++leg) {
    TContractItem* legContract = contract.FindLegContract(leg);
    const TCommodity* legCommodity = legContract->Commodity();
    const std::int64_t ratio = HostStrToInt(contract.GetLeg(leg, 5), 1);
    // A leg with ratio 2 on an order of 10 lots is filled with 20. Both sides take the primary's
    // lots.
    const std::string filled = IntToText(ratio * primary.TargetLots);
    for (const TOrderItem* side : {&primary, &secondary}) {
      // The count runs on across sides and legs: leg 1 gives fills 1 and 2, leg 2 gives 3 and 4.
      // It is both the occurrence and the "FNo" value, so no two fills share a block.
      ++fillNumber;
      const auto add = [&](std::string_view tag, std::string_view value) {
        GroupFields.AddField(tag, value, false, kWholesaleLegGroup, fillNumber);
      };
      add("Ex", exchange);
      add("TdID", "OFFMARKET");
      add("FNo", IntToText(fillNumber));
      // Without a commodity object the contract's own commodity text stands in for the name.
      add("C", legCommodity != nullptr ? legCommodity->Name : legContract->CommodityStr());
      add("CD", legContract->ContractDateName);
      // Compared by address, which tells the two orders apart even if their contents are equal.
      add("BS", side == &primary ? "1" : "2");
      add("Fil", filled);
      add("Pr", legPrices[static_cast<std::size_t>(leg - 1)]);
      add("OID", side->ID);
      add("FTy", "52");
      add("Leg", IntToText(leg));
    }
  }
}

}  // namespace razadur
