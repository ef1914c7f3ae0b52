/*
 * Works out the margin an account needs for its positions, its working orders and a proposed
 * trade. Ratings give an amount per lot, which is cached on the account; bought options are
 * charged their premium instead. CalcMarginReq sums AcalcMargin over the contracts held.
 * AcalcMargin sends futures to FutureCalcs, and runs options through SODCalcs, FilledCalcs and
 * WorkingCalcs in that order, since lot counts pass from one to the next by reference. Lots are
 * signed: above zero buys, below zero sells. These steps catch exceptions, record them through
 * Fail and carry on with what they have.
 */
#include "model/margin_calculation.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/margin_context.h"
#include "model/margin_order_list.h"
#include "model/margin_rating_queue.h"
#include "model/order_item.h"
#include "model/order_list.h"
#include "model/order_queue.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"

namespace razadur {
namespace {

constexpr std::string_view kOptionIndicator = "O";
constexpr std::string_view kOtherIndicator = " ";

// Takes the raw status byte of a margin order; the range test comes before the cast, so a byte
// above kMaxOrderStatus counts as not working.
bool CountsAsWorking(std::uint8_t status, bool queuedToo) {
  return status <= kMaxOrderStatus && CountsAsWorkingOrder(static_cast<TOrderStatus>(status), queuedToo);
}

// For these two kinds a contract outside option mode costs nothing, and an option's short total is
// taken as 0.
bool DropsShortSide(std::uint8_t kind) { return kind == kMarginBurnRate || kind == kMarginPremiumOnly; }

// Takes the smaller of the two off both.
void Offset(std::int64_t& a, std::int64_t& b) {
  // Both values must be zero or more: 5 and 3 become 2 and 0, but a negative one would raise both,
  // as -2 and 3 become 0 and 5. Callers clamp with max first.
  const std::int64_t taken = std::min(a, b);
  a -= taken;
  b -= taken;
}

// Null when the contract has no positions or none for this account; callers read that as no
// position.
const TPositionRecord* PositionOf(const TContractItem& contract, const TTraderAccountItem& account) {
  const TTraderPosition* positions = contract.FindPositions();
  return positions != nullptr ? positions->Find(account.TraderAccount) : nullptr;
}

const TMarginOrderList* MarginOrdersOf(const TTraderAccountItem& account, const TContractItem& contract) {
  return account.MarginOrders.Find(contract);
}

// Turns an infinity or NaN into a MarginFailure, so that it cannot spread through the sums and
// comparisons that follow.
double Checked(double value) {
  if (!std::isfinite(value)) throw MarginFailure("margin figure is not finite");
  return value;
}

}  // namespace

// Searches from the narrowest row to the widest and returns the first hit: commodity with date,
// commodity alone, exchange alone, then no exchange at all. An empty account asks for the default
// rows. Nullopt means that no row matched, which MarginPerLot treats differently from a row of
// zeros.
std::optional<TMarginRatingValue> FindMarginRating(MarginContext& context, std::string_view account,
                                                   std::string_view rating, std::string_view date,
                                                   std::string_view commodity, std::string_view exchange) {
  const TMarginRatingQ* ratings = context.MarginRatings();
  if (ratings == nullptr) return std::nullopt;
  bool option = false;
  if (context.OptionMarginGranted()) {
    const TContractQ* contracts = context.Contracts();
    const TContractItem* contract = contracts != nullptr ? contracts->FindByName(exchange, commodity, date) : nullptr;
    option = contract != nullptr && contract->IsOption();
  }
  const std::string_view indicators[] = {kOptionIndicator, kOtherIndicator};
  // An option goes through all the widths under its own indicator before it falls back to the
  // other one, so a wide option row wins over a narrow general row. Anything else starts at index
  // 1.
  for (std::size_t i = option ? 0 : 1; i < 2; ++i) {
    const std::string_view indicator = indicators[i];
    const std::pair<std::string_view, std::string_view> narrowing[] = {
        {commodity, date}, {commodity, {}}, {{}, {}}};
    for (const auto& [c, d] : narrowing) {
      if (const TMarginRating* found = ratings->FindRating(rating, account, exchange, c, d, indicator)) {
        return TMarginRatingValue{static_cast<double>(found->MarginReq), static_cast<double>(found->MarginPC)};
      }
    }
    if (const TMarginRating* found = ratings->FindRating(rating, account, {}, {}, {}, indicator)) {
      return TMarginRatingValue{static_cast<double>(found->MarginReq), static_cast<double>(found->MarginPC)};
    }
  }
  return std::nullopt;
}

// Combines the account's own rating with the default one. With only one of them found, the result
// is that one's MarginReq; with neither it is 0. The result, 0 included, is cached under the three
// names, so a change in the ratings does not show while that entry stays.
double MarginPerLot(MarginContext& context, TTraderAccountItem& account, std::string_view exchange,
                    std::string_view date, std::string_view commodity) {
  if (const TContractRating* cached = account.FindContractRating(exchange, commodity, date)) return cached->Rating;
  const std::string& code = account.MarginRating;
  const std::optional<TMarginRatingValue> own =
      FindMarginRating(context, account.TraderAccount, code, date, commodity, exchange);
  const std::optional<TMarginRatingValue> byDefault = FindMarginRating(context, {}, code, date, commodity, exchange);
  const double reqA = own ? own->MarginReq : 0;
  const double pcA = own ? own->MarginPC : 0;
  double reqB = byDefault ? byDefault->MarginReq : 0;
  const double pcB = byDefault ? byDefault->MarginPC : 100;
  // The own percentage scales the default amount, except when all three names are empty. With own
  // 50 and 120 percent, and default 1000 and 100 percent, reqB becomes 1250 and the value 1300;
  // with empty names it is 1050.
  if (own && byDefault && !(exchange.empty() && commodity.empty() && date.empty())) reqB = reqB * pcA / 100 + reqA;
  const double value = reqA * pcB / 100 + reqB;
  account.AddContractRating({std::string(exchange), std::string(commodity), std::string(date), value});
  return value;
}

// Looks the account up by name with FindOrAdd, so a mere query may add an account. Without an
// account the answer is 0.
double MarginPerLot(MarginContext& context, std::string_view account, std::string_view exchange,
                    std::string_view date, std::string_view commodity) {
  TTraderAccountQ* accounts = context.Accounts();
  TTraderAccountItem* item = accounts != nullptr ? accounts->FindOrAdd(account) : nullptr;
  if (item == nullptr) return 0;
  return MarginPerLot(context, *item, exchange, date, commodity);
}

double MarginPerLot(MarginContext& context, TTraderAccountItem& account, const TContractItem& contract) {
  return MarginPerLot(context, account, contract.ExchangeStr(), contract.ContractDateName, contract.CommodityStr());
}

double CalcOptionPremium(MarginContext& context, const TContractItem& contract, double lots, TPurchase side,
                         double price) {
  if (side == TPurchase::Sell) return 0;
  const TCommodity* commodity = contract.Commodity();
  const TExchangeRateQ* rates = context.ExchangeRates();
  const double onePoint = commodity != nullptr ? commodity->OnePoint : 0;
  const double rate = commodity != nullptr && rates != nullptr ? rates->GetRate(commodity->Currency) : 0;
  if (rate == 0) throw MarginFailure("no exchange rate for the currency of " + contract.GetDisplayName());
  return Checked(onePoint * lots * price / rate);
}

bool TMarginCalculation::OptionMode(const TContractItem& contract) const {
  return context_.OptionMarginGranted() && contract.IsOption();
}

// The flag stays set while the calculation goes on, so a returned figure may be partial or 0 after
// a failure.
void TMarginCalculation::Fail(std::string_view trace) {
  failed_ = true;
  TraceLine(trace);
}

// Gathers the orders once per account and contract and keeps the list in this object, so order
// changes after the first call are not seen by it. The key holds addresses, so both items must
// outlive their use here.
const std::vector<const TOrderItem*>& TMarginCalculation::WorkingOrders(const TTraderAccountItem& account,
                                                                        const TContractItem& contract) {
  const WorkingKey key{&account, &contract};
  if (const auto found = working_.find(key); found != working_.end()) return found->second;
  // The entry is made before the look-up, so that an empty answer is remembered as well.
  std::vector<const TOrderItem*>& working = working_[key];
  const TOrderQ* orders = context_.Orders();
  const std::vector<TOrderList*>* histories = orders != nullptr ? orders->HistoriesOf(&account, &contract) : nullptr;
  if (histories == nullptr) return working;
  for (const TOrderList* history : *histories) {
    const TOrderItem* order = history->CurrentOrder();
    // A history is listed under this pair, but its current order decides: one that now names
    // another account or contract is left out.
    if (order == nullptr || order->TraderAccount != &account || order->Contract != &contract ||
        !CountsAsWorkingOrder(order->OrderStatus, true)) {
      continue;
    }
    working.push_back(order);
  }
  return working;
}

// Sums unfilled lots per side from the orders themselves. The order with the given ID is left out
// only when queued orders are too; with queuedToo set, orderID has no effect.
TSideLots TMarginCalculation::WalkWorkingLots(const TTraderAccountItem& account, const TContractItem& contract,
                                              std::string_view orderID, bool queuedToo) {
  TSideLots lots;
  for (const TOrderItem* order : WorkingOrders(account, contract)) {
    if (!queuedToo && (order->OrderStatus == TOrderStatus::osQueued || order->ID == orderID)) continue;
    (order->BuySell == TPurchase::Buy ? lots.Buys : lots.Sells) += UnfilledLots(*order);
  }
  return lots;
}

// Makes the same selection as WalkWorkingLots, but from the totals the order queue holds, without
// visiting each order.
TSideLots TMarginCalculation::RunningWorkingLots(const TTraderAccountItem& account, const TContractItem& contract,
                                                 std::string_view orderID, bool queuedToo) const {
  const TOrderQ* orders = context_.Orders();
  const TWorkingLots* held = orders != nullptr ? orders->WorkingLotsOf(&account, &contract) : nullptr;
  if (held == nullptr) return {};
  TSideLots lots = held->Unqueued;
  if (queuedToo) {
    lots += held->Queued;
  } else if (const auto found = held->UnqueuedByID.find(std::string(orderID)); found != held->UnqueuedByID.end()) {
    // The order being recalculated is taken out, because the caller adds its lots back as the
    // proposed trade.
    lots -= found->second;
  }
  return lots;
}

// Reduces an order's signed lots to the part not yet filled, stopping at zero: with 4 filled, 10
// becomes 6, -10 becomes -6 and 3 becomes 0. Without an ID, or with an unknown one, the lots come
// back unchanged.
std::int64_t TMarginCalculation::LotsBeyondFilled(std::string_view orderID, std::int64_t lots) const {
  if (orderID.empty()) return lots;
  const TOrderQ* orders = context_.Orders();
  const TOrderItem* order = orders != nullptr ? orders->GetCurrentOrder(orderID) : nullptr;
  if (order == nullptr) return lots;
  const std::int64_t filled = order->Filled;
  return lots > 0 ? std::max<std::int64_t>(lots - filled, 0) : std::min<std::int64_t>(filled + lots, 0);
}

// With no contract, the same lots are applied to each contract held and the results are summed.
// Exceptions are not caught here, so a missing exchange rate reaches the caller.
double TMarginCalculation::MarginForTrade(TTraderAccountItem& account, const TContractItem* contract,
                                          std::int64_t lots) {
  if (contract == nullptr) {
    double total = 0;
    for (const auto& [key, held] : account.ContractPositions) {
      if (held != nullptr) total += MarginForTrade(account, held, lots);
    }
    return total;
  }
  const double perLot = MarginPerLot(context_, account, *contract);
  const TPositionRecord* record = PositionOf(*contract, account);
  const std::int64_t net = record != nullptr ? std::int64_t{record->Buys} - record->Sells : 0;
  if (OptionMode(*contract)) {
    double buyValue = 0;
    double sellMargin = 0;
    // In option mode the position is not used. Working buys count by premium and working sells by
    // margin per lot, both on the order's full Lots; a proposed buy adds nothing, as there is no
    // price for it.
    if (const TMarginOrderList* list = MarginOrdersOf(account, *contract)) {
      for (const auto& item : list->Items()) {
        if (!CountsAsWorking(item->Status, true)) continue;
        if (item->BuySell == static_cast<std::uint8_t>(TPurchase::Buy)) {
          buyValue += CalcOptionPremium(context_, *contract, item->Lots, TPurchase::Buy, item->Price);
        } else {
          sellMargin += item->Lots * perLot;
        }
      }
    }
    const double sellLots = lots < 0 ? static_cast<double>(-lots) : 0;
    return std::max(buyValue, sellLots * perLot + sellMargin);
  }
  const TSideLots working = RunningWorkingLots(account, *contract, {}, true);
  std::int64_t buys = working.Buys;
  std::int64_t sells = working.Sells;
  if (lots > 0) buys += lots;
  if (lots < 0) sells -= lots;
  // The worst case is that one side fills completely and the other not at all. With net 3, buys 3
  // and sells 10, the ends are 6 and -7, so 7 lots are charged.
  const std::int64_t lotsAtRisk = std::max(std::llabs(net + buys), std::llabs(net - sells));
  return static_cast<double>(lotsAtRisk) * perLot;
}

// Prices the trade alone, without position or working orders: premium for an option buy, otherwise
// margin per lot on the absolute lots.
double TMarginCalculation::TradeCalcs(const TContractItem& contract, double price, std::int64_t lots,
                                      TTraderAccountItem& account) {
  try {
    if (OptionMode(contract) && lots >= 0) {
      return CalcOptionPremium(context_, contract, static_cast<double>(lots), TPurchase::Buy, price);
    }
    return static_cast<double>(std::llabs(lots)) * MarginPerLot(context_, account, contract);
  } catch (const std::exception&) {
    Fail("ORM method failed in trade calcs");
    return 0;
  }
}

// Charges the larger of the furthest long and furthest short position that could result. With net
// 2, working buys 3 and sells 4, and a buy of 10 with 4 filled, 6 lots are added: long 11, short
// 2, so 11 lots. Queued orders are left out.
double TMarginCalculation::FutureCalcs(const TContractItem& contract, TTraderAccountItem& account,
                                       std::string_view orderID, std::int64_t lots) {
  try {
    const double perLot = MarginPerLot(context_, account, contract);
    const TPositionRecord* record = PositionOf(contract, account);
    const std::int64_t net = record != nullptr ? std::int64_t{record->Buys} - record->Sells : 0;
    const TSideLots working = RunningWorkingLots(account, contract, orderID, false);
    std::int64_t buys = working.Buys;
    std::int64_t sells = working.Sells;
    lots = LotsBeyondFilled(orderID, lots);
    if (lots > 0) buys += lots;
    if (lots < 0) sells -= lots;
    const std::int64_t longLots = std::max<std::int64_t>(net + buys, 0);
    const std::int64_t shortLots = std::min<std::int64_t>(net - sells, 0);
    return static_cast<double>(std::max(longLots, -shortLots)) * perLot;
  } catch (const std::exception&) {
    Fail("ORM method failed in Future calcs");
    return 0;
  }
}

// Reads the reported opening position. Short lots are reduced by the record's Buys, so 10 short
// and 4 bought leave 6 to be charged, while long lots are returned unreduced. A record whose Side
// is 0 gives zeros.
TMarginCalculation::StartOfDay TMarginCalculation::SODCalcs(const TContractItem& contract,
                                                            TTraderAccountItem& account) {
  StartOfDay result;
  try {
    const TPositionRecord* record = PositionOf(contract, account);
    if (record == nullptr || record->Side == 0) return result;
    const TSODPosition& reported = record->Netted.ReportedSOD;
    result.shortLots = std::max<std::int64_t>(0, reported.ShortLots);
    result.longLots = std::max<std::int64_t>(0, reported.LongLots);
    if (result.shortLots > 0) {
      result.shortLots = std::max<std::int64_t>(result.shortLots - record->Buys, 0);
      result.value = static_cast<double>(result.shortLots) * MarginPerLot(context_, account, contract);
    }
  } catch (const std::exception&) {
    Fail("ORM method failed in SOD calcs");
  }
  return result;
}

// Values the position's fills after removing opening lots and matching buys against sells. It also
// lowers sodShort, the caller's count of opening shorts, by the bought lots that cover them.
TMarginCalculation::FilledValues TMarginCalculation::FilledCalcs(const TContractItem& contract,
                                                                 TTraderAccountItem& account, std::uint8_t kind,
                                                                 std::int64_t& sodShort) {
  FilledValues result;
  try {
    const TPositionRecord* record = PositionOf(contract, account);
    if (record == nullptr) return result;
    const TSODPosition& reported = record->Netted.ReportedSOD;
    // Opening lots still left are taken off the first fills on the same side. With 5 long reported
    // and 2 sold, longLeft is 3, so buys of 2 and 4 keep 0 and 3.
    std::int64_t longLeft = std::max<std::int64_t>(std::int64_t{reported.LongLots} - record->Sells, 0);
    std::int64_t shortLeft = std::max<std::int64_t>(std::int64_t{reported.ShortLots} - record->Buys, 0);
    struct Entry {
      std::int64_t remaining;
      double price;
    };
    std::vector<Entry> buys;
    std::vector<Entry> sells;
    for (const TPosFill& lot : record->Netted.Lots()) {
      std::int64_t remaining = std::max<std::int32_t>(lot.Lots, 0);
      if (lot.Side == kSideBuy) {
        Offset(remaining, longLeft);
        buys.push_back({remaining, lot.Price});
      } else if (lot.Side == kSideSell) {
        Offset(remaining, shortLeft);
        sells.push_back({remaining, lot.Price});
      }
    }
    // First in, first out.
    std::size_t i = 0;
    std::size_t j = 0;
    // Buys of 3 and 4 against a sell of 5 leave 2 of the second buy at its own price. At least one
    // side is used up when the loop ends, so only one of the two values below can be charged.
    while (i < buys.size() && j < sells.size()) {
      if (buys[i].remaining <= sells[j].remaining) {
        sells[j].remaining -= buys[i].remaining;
        buys[i].remaining = 0;
        ++i;
      } else {
        buys[i].remaining -= sells[j].remaining;
        sells[j].remaining = 0;
        ++j;
      }
    }
    const double perLot = MarginPerLot(context_, account, contract);
    if (i == buys.size() && !DropsShortSide(kind)) {
      for (; j < sells.size(); ++j) result.shortValue += static_cast<double>(sells[j].remaining) * perLot;
    } else if (kind == kMarginRisk || DropsShortSide(kind) || kind == kMarginOrder) {
      for (; i < buys.size(); ++i) {
        // Bought lots that close an opening short carry no premium: 5 left against a sodShort of 3
        // charges 2 and leaves sodShort at 0.
        Offset(buys[i].remaining, sodShort);
        result.longValue += CalcOptionPremium(context_, contract, static_cast<double>(buys[i].remaining),
                                              TPurchase::Buy, buys[i].price);
      }
    }
    const TMarginOrderList* list = MarginOrdersOf(account, contract);
    if (list != nullptr && !list->Items().empty() && reported.LongLots > 0) {
      for (const auto& item : list->Items()) {
        if (item->BuySell != static_cast<std::uint8_t>(TPurchase::Sell) || item->FilledLots <= 0) continue;
        // The side is given as Buy although these are sells, because CalcOptionPremium returns 0
        // for a sell.
        result.deductible +=
            CalcOptionPremium(context_, contract, item->FilledLots, TPurchase::Buy, item->AveragePrice);
      }
    }
  } catch (const std::exception&) {
    Fail("ORM method failed in Filled calcs");
  }
  return result;
}

// Values the unfilled lots of working orders, without queued ones and without the order being
// recalculated. Both lot counts are in and out: what is left in them is the cover AcalcMargin can
// still set against the proposed trade.
TMarginCalculation::WorkingValues TMarginCalculation::WorkingCalcs(const TContractItem& contract,
                                                                   TTraderAccountItem& account, std::uint8_t,
                                                                   std::string_view orderID,
                                                                   std::int64_t& shortLots,
                                                                   std::int64_t& longLots) {
  WorkingValues result;
  try {
    struct Entry {
      std::int64_t remaining;
      double price;
    };
    std::vector<Entry> buys;
    std::vector<Entry> sells;
    if (const TMarginOrderList* list = MarginOrdersOf(account, contract)) {
      for (const auto& item : list->Items()) {
        if (item->OrderID == orderID || !CountsAsWorking(item->Status, false)) continue;
        const Entry entry{std::max<std::int64_t>(std::int64_t{item->Lots} - item->Filled, 0), item->Price};
        if (item->BuySell == static_cast<std::uint8_t>(TPurchase::Buy)) buys.push_back(entry);
        else sells.push_back(entry);
      }
    }
    if (const TPositionRecord* record = PositionOf(contract, account)) {
      // A position record replaces both counts passed in with its net, so at most one is above
      // zero: 7 bought and 4 sold give 3 long and 0 short.
      longLots = std::max<std::int64_t>(std::int64_t{record->Buys} - record->Sells, 0);
      shortLots = std::max<std::int64_t>(std::int64_t{record->Sells} - record->Buys, 0);
    }
    std::int64_t sold = 0;
    for (Entry& sell : sells) {
      // Longs cover sells in list order: with 3 long, sells of 2 and 4 leave 3 lots uncovered and
      // no longs.
      Offset(sell.remaining, longLots);
      sold += sell.remaining;
    }
    result.shortValue =
        static_cast<double>(std::max<std::int64_t>(sold - longLots, 0)) * MarginPerLot(context_, account, contract);
    for (Entry& buy : buys) {
      Offset(buy.remaining, shortLots);
      // Skipping a fully covered buy also avoids the exchange rate look-up, which can throw even
      // for zero lots.
      if (buy.remaining > 0) {
        result.longValue +=
            CalcOptionPremium(context_, contract, static_cast<double>(buy.remaining), TPurchase::Buy, buy.price);
      }
    }
  } catch (const std::exception&) {
    Fail("ORM method failed in Working calcs");
  }
  return result;
}

// One contract's requirement. For an option it is the larger of the long and short totals, not
// their sum. The helpers catch their own failures, so a failed part adds only what it had reached
// while the rest still counts.
double TMarginCalculation::AcalcMargin(const TContractItem& contract, TTraderAccountItem& account, std::int64_t lots,
                                       bool deduct, std::uint8_t kind, std::string_view orderID, double price) {
  if (!OptionMode(contract)) return DropsShortSide(kind) ? 0 : FutureCalcs(contract, account, orderID, lots);
  try {
    const StartOfDay sod = SODCalcs(contract, account);
    std::int64_t shortLots = sod.shortLots;
    // This must run before WorkingCalcs, which may overwrite shortLots; sod.value was already
    // fixed from the count before either step.
    const FilledValues filled = FilledCalcs(contract, account, kind, shortLots);
    std::int64_t longLots = sod.longLots;
    const WorkingValues working = WorkingCalcs(contract, account, kind, orderID, shortLots, longLots);
    lots = LotsBeyondFilled(orderID, lots);
    double tradePremium = 0;
    double tradeMargin = 0;
    if (lots > 0) {
      // Only lots beyond the remaining cover are charged: buying 10 with 4 short and none long
      // left pays premium on 6. The sell branch mirrors this with margin per lot.
      const std::int64_t covered = std::max<std::int64_t>(shortLots - longLots, 0);
      const std::int64_t bought = std::max<std::int64_t>(lots - covered, 0);
      tradePremium = CalcOptionPremium(context_, contract, static_cast<double>(bought), TPurchase::Buy, price);
    } else if (lots < 0) {
      const std::int64_t covered = std::max<std::int64_t>(longLots - shortLots, 0);
      const std::int64_t sold = std::max<std::int64_t>(-lots - covered, 0);
      tradeMargin = static_cast<double>(sold) * MarginPerLot(context_, account, contract);
    }
    const double longTotal = tradePremium + working.longValue + filled.longValue;
    const double shortTotal =
        DropsShortSide(kind) ? 0 : tradeMargin + working.shortValue + filled.shortValue + sod.value;
    double result = std::max(longTotal, shortTotal);
    // The deduction comes after the larger total is chosen and has no floor, so the result can be
    // negative.
    if (deduct) result -= filled.deductible;
    return result;
  } catch (const std::exception&) {
    Fail("ORM method failed in acalcmargin method");
    return 0;
  }
}

// Sums the whole account, with the proposed lots applied to the given contract alone. A null
// contract gives the account as it stands. After an exception the total reached so far is
// returned.
double TMarginCalculation::CalcMarginReq(const TContractItem* contract, TTraderAccountItem& account,
                                         std::string_view orderID, bool deduct, double price, std::int64_t lots,
                                         std::uint8_t kind) {
  double total = 0;
  try {
    // A contract with zero lots is answered for that contract by itself; orderID and price are not
    // used, so no working order is left out.
    if (contract != nullptr && lots == 0) return AcalcMargin(*contract, account, 0, deduct, kind, {}, 0);
    bool placed = false;
    for (const auto& [key, held] : account.ContractPositions) {
      if (held == nullptr) continue;
      if (held == contract) {
        total += AcalcMargin(*held, account, lots, deduct, kind, orderID, price);
        placed = true;
      } else {
        // The other contracts get zero lots but the same orderID, so an order with that ID is left
        // out of their working lots too.
        total += AcalcMargin(*held, account, 0, deduct, kind, orderID, 0);
      }
    }
    // A contract the account does not hold yet was not met in the loop and is added once here. It
    // gets no orderID, so its lots are not reduced by earlier fills.
    if (contract != nullptr && !placed) total += AcalcMargin(*contract, account, lots, deduct, kind, {}, price);
  } catch (const std::exception&) {
    Fail("Error in CalcMarginReq ");
  }
  return total;
}

}  // namespace razadur
