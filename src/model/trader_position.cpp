/*
 * Keeps each trader account's position in one contract as a record built from fills, and turns
 * those records into lots and profit. AddFill nets a fill, values the position held before it over
 * the price move since the previous fill, and then raises the lot counts. The result therefore
 * depends on the order of fills, so the recalculating, rebuilding and position-report paths all
 * meet in ApplyAccountFills, which resets the record and feeds the fills back in time order. The
 * profit queries leave the record unchanged, value the open lots at a price and multiply by the
 * commodity's point value.
 */
#include "model/trader_position.h"

#include <algorithm>

#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/fill.h"
#include "model/fill_queue.h"
#include "model/position_context.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

// Price slots that GetOpenPositionPL falls back on, bid before offer, when there is no usable last
// trade.
constexpr std::size_t kBidSlot = 75;
constexpr std::size_t kOfferSlot = 76;

double OnePointOf(const TContractItem& contract) {
  const TCommodity* commodity = contract.Commodity();
  // Without a commodity the point value is 0, so every money profit computed from it comes out as
  // 0 while the lot counts stay correct.
  return commodity != nullptr ? commodity->OnePoint : 0;
}

}  // namespace

// The account name is kept, so the record can still be found and refilled by a replay.
void ResetPositionRecord(TPositionRecord& record) {
  record.Netted.Clear();
  record.Side = kSideBuy;
  record.Buys = 0;
  record.Sells = 0;
  record.LastFillPrice = 0;
  record.PendingPrice = 0;
  record.TickPL = 0;
  record.PendingPL = 0;
}

void TTraderPosition::ResetRecords() {
  for (const auto& record : records_) ResetPositionRecord(*record);
}

bool TTraderPosition::OptionMode(const PositionContext& context) const {
  // Both conditions are needed: an option contract without the granted option margin is valued
  // like any other contract.
  return context.OptionMarginGranted() && contract_.IsOption();
}

const TPositionRecord* TTraderPosition::Find(std::string_view account) const {
  // Only the argument is trimmed here, because records store their names already trimmed.
  const std::string_view name = TrimView(account);
  for (const auto& record : records_) {
    if (record->Account == name) return record.get();
  }
  return nullptr;
}

TPositionRecord* TTraderPosition::Find(std::string_view account) {
  // The const overload does the search; the cast just removes the const that this non-const object
  // was given for the call.
  return const_cast<TPositionRecord*>(static_cast<const TTraderPosition&>(*this).Find(account));
}

TPositionRecord& TTraderPosition::FindOrAddRecord(std::string_view account) {
  if (TPositionRecord* record = Find(account)) return *record;
  auto record = std::make_unique<TPositionRecord>();
  record->Account = Trim(account);
  // Records are held by pointer, so references to them stay valid when the vector grows.
  records_.push_back(std::move(record));
  return *records_.back();
}

std::optional<TPositionRecord> TTraderPosition::GetTraderPosition(std::string_view account) const {
  const TPositionRecord* record = Find(account);
  if (record == nullptr) return std::nullopt;
  // Returns a copy, which later fills do not change.
  return *record;
}

void TTraderPosition::AddFill(PositionContext& context, const TFill& fill) {
  const bool buy = fill.BuySell == TPurchase::Buy;
  if (!buy && fill.BuySell != TPurchase::Sell) {
    TraceLine("AddFill - fill " + fill.FillID + " is neither a buy nor a sell; not applied");
    return;
  }
  // The contract is entered in the queue's positions along with its first record. The check has to
  // come before FindOrAddRecord, which makes the list non-empty.
  if (records_.empty()) {
    if (TContractQ* contracts = context.Contracts()) contracts->AddPosition(&contract_);
  }
  TPositionRecord& record = FindOrAddRecord(fill.AccountName);
  // A negative lot count is taken as 0, so a fill cannot reduce the side it belongs to.
  const std::int32_t lots = std::max(0, fill.Lots);
  // The order's own tick scale is preferred; the contract's is used when the context has none for
  // that order.
  const std::int32_t ticksPerPoint = context.OrderTicksPerPoint(fill.OrderID).value_or(contract_.TicksPerPoint());
  record.Netted.AddFill(lots, fill.Price, static_cast<std::uint8_t>(fill.BuySell), ticksPerPoint, record.Side);

  // Profit in price points: the net position before the fill is valued from the last fill's
  // price to this one's.
  const double bought = record.Buys;
  // Buys and Sells still exclude this fill. They must be raised only after the profit step, or the
  // new lots would earn the price move that came before them.
  const double sold = record.Sells;
  const double signedLots = buy ? lots : -static_cast<double>(lots);
  const double price = fill.Price;
  const double reportedLong = record.Netted.ReportedSOD.LongLots;
  const std::int32_t base = record.Netted.MaxTicksPerPoint;
  auto diff = [base](double a, double b) { return FractionalPriceDiff(base, a, b); };
  const bool option = OptionMode(context);
  const double openSOD = reportedLong - sold;
  // With 5 lots reported long and none sold, a sell of 3 leaves 2 and takes this branch. A further
  // sell of 4 starts from 2 and ends at -2, so it takes the next branch, and fills after that take
  // the last one. The start-of-day fill itself is excluded; on a freshly reset record it reaches
  // the last branch with no earlier lots and merely sets LastFillPrice.
  if (option && !fill.IsSODFill && reportedLong > 0 && openSOD >= 0 && openSOD + signedLots >= 0) {
    // A reported start-of-day long position is open and stays open.
    record.TickPL = 0;
    if (buy) {
      record.LastFillPrice = price;
      // Only lots bought beyond the reported ones count: with 7 bought and 5 reported, 2 lots earn
      // the move since PendingPrice. The sum waits in PendingPL while TickPL is held at 0.
      record.PendingPL += (bought - reportedLong) * diff(price, record.PendingPrice);
    }
    record.PendingPrice = price;
  } else if (option && openSOD > 0 && openSOD + signedLots < 0) {
    // This sell takes the rest of the start-of-day long position.
    record.TickPL += (bought - reportedLong) * diff(price, record.LastFillPrice);
    record.LastFillPrice = price;
  } else {
    // Buying 2 lots at 100 and then 1 at 103 adds 2 * 3 = 6 points at the second fill, as the
    // third lot has earned nothing yet. On a first fill the net is 0, so the initial LastFillPrice
    // of 0 does no harm. PendingPL is cleared next so that it is counted once.
    record.TickPL += (bought - sold) * diff(price, record.LastFillPrice) + record.PendingPL;
    record.PendingPL = 0;
    record.LastFillPrice = price;
  }
  if (buy) record.Buys = AddLots(record.Buys, lots);
  else record.Sells = AddLots(record.Sells, lots);

  if (DebugOn(kDebugging)) {
    TraceLine("AddFill - CurrentPL " + FloatToText(record.TickPL) + "\r\n          LastPrice " +
              FloatToText(record.LastFillPrice) + "\r\n          LongPosn  " + IntToText(record.Buys) +
              "\r\n          ShortPosn " + IntToText(record.Sells));
  }
  if (TTraderAccountQ* accounts = context.Accounts()) {
    // Tells the account that its cached total position no longer holds.
    if (TTraderAccountItem* account = accounts->FindOrAdd(fill.AccountName)) account->PosDirty = true;
  }
}

// The two modes differ when there is no record: Rebuild stops, while Recalc goes on and lets
// AddFill create one if matching fills exist. Rebuild also restores LongLotsLeft, because
// resetting the record keeps the start-of-day positions as they are.
void TTraderPosition::ApplyAccountFills(PositionContext& context, std::string_view account, Replay replay) {
  const std::string name = Trim(account);
  TPositionRecord* record = Find(name);
  if (replay == Replay::Rebuild && record == nullptr) return;
  if (record != nullptr) {
    ResetPositionRecord(*record);
    if (replay == Replay::Rebuild) record->Netted.ReportedSOD.LongLotsLeft = record->Netted.ReportedSOD.LongLots;
  }
  TFillQ* fills = context.Fills();
  if (fills == nullptr) return;
  // Held until the method returns, since the loop works with pointers to the queue's fills.
  FillQueueLock lock(*fills);
  // Time order puts the start-of-day fill first; an account has one in a contract, so a
  // second one would count the position twice.
  bool startOfDayApplied = false;
  for (const TFill* fill : fills->FillsInTimeOrder([this, &name](const TFill& f) {
         return f.Contract == &contract_ && TrimView(f.AccountName) == name && AppliesToPositions(f);
       })) {
    if (fill->IsSODFill) {
      if (startOfDayApplied) continue;
      startOfDayApplied = true;
    }
    AddFill(context, *fill);
  }
  // AddFill marks the account dirty for each fill, but with no matching fill it does not run, and
  // the record may still have just been reset.
  if (TTraderAccountQ* accounts = context.Accounts()) {
    if (TTraderAccountItem* item = accounts->FindOrAdd(name)) item->PosDirty = true;
  }
}

void TTraderPosition::RecalcAccount(PositionContext& context, std::string_view account) {
  ApplyAccountFills(context, account, Replay::Recalc);
}

void TTraderPosition::RebuildAccount(PositionContext& context, const TFill& fill) {
  ApplyAccountFills(context, fill.AccountName, Replay::Rebuild);
}

void TTraderPosition::ApplyPositionReport(PositionContext& context, const TFill& fill,
                                          const TSODPosition* reported) {
  if (reported != nullptr) {
    if (records_.empty()) {
      if (TContractQ* contracts = context.Contracts()) contracts->AddPosition(&contract_);
    }
    // Set before the replay because AddFill reads the reported long lots to choose how an option
    // fill is valued.
    FindOrAddRecord(fill.AccountName).Netted.ReportedSOD = *reported;
  }
  if (Find(fill.AccountName) != nullptr) RebuildAccount(context, fill);
  else RecalcAccount(context, fill.AccountName);
}

void TTraderPosition::RestoreReportedSOD(const TFill& fill) {
  TPositionRecord* record = Find(fill.AccountName);
  // A filled-in account name marks the position as already reported, by the host or by
  // SetStartOfDay, and it is then left alone.
  if (record == nullptr || !record->Netted.ReportedSOD.Account.empty()) return;
  TSODPosition& reported = record->Netted.ReportedSOD;
  const std::int32_t lots = std::max(0, fill.Lots);
  reported.Account = record->Account;
  reported.LongLots = fill.BuySell == TPurchase::Buy ? lots : 0;
  reported.LongLotsLeft = reported.LongLots;
  reported.ShortLots = fill.BuySell == TPurchase::Sell ? lots : 0;
  reported.Price = fill.Price;
}

void TTraderPosition::SetStartOfDay(std::string_view account, std::int32_t buys, std::int32_t sells, double price) {
  TPositionRecord* record = Find(account);
  if (record == nullptr) return;
  record->Account = Trim(account);
  record->Netted.Clear();
  record->Buys = buys;
  record->Sells = sells;
  // Later profit is measured from the carried price: with 5 buys and 2 sells carried at 100, a
  // next fill at 101 adds 3 * 1 = 3 points.
  record->LastFillPrice = price;
  record->PendingPrice = 0;
  record->TickPL = 0;
  record->PendingPL = 0;
  // Equal counts, including 0 and 0, give the sell side.
  record->Side = buys > sells ? kSideBuy : kSideSell;
  TSODPosition& carried = record->Netted.CarriedSOD;
  carried.Account = std::string(account);
  carried.LongLots = buys;
  carried.ShortLots = sells;
  carried.Price = price;
  TSODPosition& reported = record->Netted.ReportedSOD;
  // The name is set although the lots are 0, which keeps RestoreReportedSOD from filling this
  // position from an older fill.
  reported.Account = std::string(account);
  reported.LongLots = 0;
  reported.ShortLots = 0;
  reported.Price = 0;
}

double TTraderPosition::GetAveragePrice(std::string_view account) const {
  const TPositionRecord* record = Find(account);
  return record != nullptr ? record->Netted.AveragePrice() : 0;
}

double TTraderPosition::GetLastFillPrice(std::string_view account) const {
  const TPositionRecord* record = Find(account);
  return record != nullptr ? record->LastFillPrice : 0;
}

std::int32_t TTraderPosition::GetOpenLots(std::string_view account) const {
  const TPositionRecord* record = Find(account);
  return record != nullptr ? record->Netted.TotalLots() : 0;
}

std::int32_t TTraderPosition::GetSells(std::string_view account) const {
  const TPositionRecord* record = Find(account);
  return record != nullptr ? record->Sells : 0;
}

std::uint8_t TTraderPosition::GetSide(std::string_view account) const {
  const TPositionRecord* record = Find(account);
  // 0 is neither side, so GetOpenPositionPL takes its short branch for an unknown account and gets
  // 0 lots there.
  return record != nullptr ? record->Side : 0;
}

std::int32_t TTraderPosition::GetNetCount(std::string_view account) const {
  const TPositionRecord* record = Find(account);
  if (record == nullptr) return 0;
  // Net of the reported start-of-day position, not of the current one: 5 long and 2 short give 3
  // whatever has been filled since. Widening before the negation keeps the smallest 32-bit value
  // from overflowing.
  return AddLots(record->Netted.ReportedSOD.LongLots, -std::int64_t{record->Netted.ReportedSOD.ShortLots});
}

ContractPosition TTraderPosition::GetContractPos(const PositionContext& context, std::string_view account) const {
  ContractPosition result;
  const TPositionRecord* record = Find(account);
  if (record == nullptr) return result;
  const std::int32_t base = record->Netted.MaxTicksPerPoint;
  // The last trade in fractional notation, or the average open price (already decimal).
  const TPriceSlot last = contract_.GetPrice(kLastTradeSlot);
  // A price of 0 with a volume counts as a trade here, unless the slot's Zero mark is set.
  const bool noLastTrade = (last.Price == 0 && last.Volume == 0) || last.Zero != 0;
  const double current = noLastTrade ? record->Netted.AveragePrice() : last.Price;
  // The average is already decimal, so only the last fill price is converted; two fractional
  // prices go through FractionalPriceDiff instead. Mixing the notations would give a wrong
  // difference.
  const double openDiff = noLastTrade ? current - FractionalToDecimal(base, record->LastFillPrice)
                                      : FractionalPriceDiff(base, current, record->LastFillPrice);
  const double onePoint = OnePointOf(contract_);
  const bool option = OptionMode(context);
  // While reported long option lots exceed the sells, the position shows no profit, matching the
  // TickPL of 0 that AddFill keeps for it.
  if (option && record->Netted.ReportedSOD.LongLots > record->Sells) {
    result.PL = 0;
  } else if (current == 0 || (option && record->Side == kSideBuy)) {
    // Without a price only the realised part is known.
    result.PL = record->TickPL * onePoint;
  } else {
    // TickPL covers moves up to the last fill, and the net lots add the move since. After 2 bought
    // at 100 and 1 at 103, a trade at 105 gives 6 + 3 * 2 = 12 points, or 600 at a point value of
    // 50.
    result.PL = (record->TickPL + static_cast<double>(record->Buys - static_cast<std::int64_t>(record->Sells)) * openDiff) *
                onePoint;
  }
  result.Buys = record->Buys;
  result.Sells = record->Sells;
  if (DebugOn(kDebugging) && result.PL != 0) {
    TraceLine("GetContractPos: " + contract_.GetDisplayName() + " - " + std::string(account) +
              "\r\n         TickPL " + FloatToText(record->TickPL) + "\r\n  LastFillPrice " +
              FloatToText(record->LastFillPrice) + "\r\n          Buys  " + IntToText(record->Buys) +
              "\r\n          Sells " + IntToText(record->Sells) + "\r\n   CurrentPrice " + FloatToText(current) +
              "\r\n     PointValue " + FloatToText(onePoint) + "\r\n      CurrentPL " + FloatToText(result.PL));
  }
  return result;
}

OpenPosition TTraderPosition::GetOpenPositionPL(const PositionContext& context, std::string_view account,
                                                bool flag) const {
  OpenPosition result;
  const double average = GetAveragePrice(account);
  const bool optionContract = contract_.IsOption();
  const bool granted = context.OptionMarginGranted();
  std::int32_t net = 0;
  if (GetSide(account) != kSideBuy) {
    result.Short = GetOpenLots(account);
    // Negative lots turn a falling price into profit: 3 sold at an average of 100 and now at 98
    // give -2 * -3 = 6 points.
    net = -result.Short;
  } else if (granted && optionContract && !flag) {
    // Long is left at 0 as well, so long option lots are not reported unless the flag is set.
    net = 0;
  } else {
    result.Long = GetOpenLots(account);
    net = result.Long;
  }
  const double onePoint = OnePointOf(contract_);
  const TPriceSlot last = contract_.GetPrice(kLastTradeSlot);
  double current = 0;
  // Needs both a price and a volume, which is stricter than GetContractPos. With no trade, bid or
  // offer price the lots are returned with a profit of 0.
  if (last.Price != 0 && last.Volume != 0 && last.Zero == 0) current = last.Price;
  else if (const TPriceSlot bid = contract_.GetPrice(kBidSlot); bid.Price != 0) current = bid.Price;
  else if (const TPriceSlot offer = contract_.GetPrice(kOfferSlot); offer.Price != 0) current = offer.Price;
  else return result;
  // The average price is decimal, so the market price must be converted before the two are
  // subtracted.
  current = FractionalToDecimal(contract_.TicksPerPoint(), current);
  if (granted && optionContract && GetNetCount(account) > 0 && GetNetCount(account) >= GetSells(account)) {
    result.PL = 0;
  } else if (granted && !flag && optionContract && net >= 1) {
    result.PL = 0;
  } else if (granted && flag) {
    const TPositionRecord* record = Find(account);
    const std::int32_t base = record != nullptr ? record->Netted.MaxTicksPerPoint : 0;
    // With the flag set, the lots are valued at the account's last fill price instead of the
    // market. Without a record the lots are 0, and so is the profit.
    result.PL = (FractionalToDecimal(base, GetLastFillPrice(account)) - average) * net * onePoint;
  } else {
    result.PL = (current - average) * net * onePoint;
  }
  return result;
}

}  // namespace razadur
