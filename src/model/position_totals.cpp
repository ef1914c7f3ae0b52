/*
 * Adds up one account's lots and profit over its contracts. GetTotalPos converts each contract's
 * profit by its currency's rate and caches the sum on the account, while GetTotalOptionPL works
 * its figures out afresh on each call and does not convert them. Both return zeros when the
 * account cannot be obtained.
 */
#include "model/position_totals.h"

#include "base/debug_switches.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/position_context.h"
#include "model/trader_account_queue.h"

namespace razadur {
namespace {

TTraderAccountItem* AccountOf(PositionContext& context, std::string_view account) {
  TTraderAccountQ* accounts = context.Accounts();
  return accounts != nullptr ? accounts->FindOrAdd(Trim(account)) : nullptr;
}

}  // namespace

ContractPosition GetTotalPos(PositionContext& context, std::string_view account, bool flag) {
  ContractPosition total;
  TTraderAccountItem* item = AccountOf(context, account);
  if (item == nullptr) return total;
  if (item->PosDirty) {
    // One dirty mark covers both cached figures, so both are dropped before it is cleared.
    // Dropping only the requested one would leave the other stale but still marked valid.
    for (auto& cached : item->TotalPositions) cached.valid = false;
    item->PosDirty = false;
  }
  TTraderAccountItem::CachedTotal& cached = item->TotalPositions[flag ? 1 : 0];
  if (cached.valid) return {cached.PL, cached.Buys, cached.Sells};

  const TExchangeRateQ* rates = context.ExchangeRates();
  for (const TContractItem* contract : item->FillContracts) {
    const TTraderPosition* positions = contract->FindPositions();
    if (positions == nullptr) continue;
    const ContractPosition position = positions->GetContractPos(context, account);
    double pl = position.PL;
    // Only the profit is dropped. With 5 buys, 3 sells and a profit of 200, the total gains no
    // profit but still gains 5 buys and 3 sells.
    if (flag && contract->IsOption() && position.Buys > position.Sells) pl = 0;
    if (pl != 0) {
      const TCommodity* commodity = contract->Commodity();
      const std::string currency = commodity != nullptr ? commodity->Currency : std::string();
      const double rate = rates != nullptr ? rates->GetRate(currency) : 0;
      // The rate is a divisor: a profit of 150 at a rate of 1.5 adds 100. A rate of 0, also used
      // when there is no rate queue, leaves the profit unconverted.
      if (rate != 0) {
        if (DebugOn(kDebugging)) TraceLine("Currency: " + currency + "\r\n     Rate " + FloatToText(rate));
        pl /= rate;
      }
    }
    total.PL += pl;
    total.Buys = AddLots(total.Buys, position.Buys);
    total.Sells = AddLots(total.Sells, position.Sells);
  }
  // Stored under the requested flag only; later calls return it until the account is marked dirty.
  cached = {true, total.PL, total.Buys, total.Sells};
  if (DebugOn(kDebugging)) {
    TraceLine("GetTotalPos: \r\n       PL    " + FloatToText(total.PL) + "\r\n       Buys  " + IntToText(total.Buys) +
              "\r\n       Sells " + IntToText(total.Sells));
  }
  return total;
}

OpenPosition GetTotalOptionPL(PositionContext& context, std::string_view account, bool flag) {
  OpenPosition total;
  TTraderAccountItem* item = AccountOf(context, account);
  if (item == nullptr) return total;
  for (const auto& [key, contract] : item->ContractPositions) {
    if (contract == nullptr || !contract->IsOption()) continue;
    const TTraderPosition* positions = contract->FindPositions();
    if (positions == nullptr) continue;
    const OpenPosition open = positions->GetOpenPositionPL(context, account, flag);
    total.Long = AddLots(total.Long, open.Long);
    total.Short = AddLots(total.Short, open.Short);
    // Profit counts only for net long positions, and only with the flag set and the margin right
    // granted. Lots are added regardless: 2 long and 4 short change both lot totals but not the
    // profit.
    if (flag && context.OptionMarginGranted() && open.Long > open.Short) total.PL += open.PL;
  }
  return total;
}

}  // namespace razadur
