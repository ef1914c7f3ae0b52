/*
 * Turns fills into trader positions, one at a time on arrival or by replaying the whole queue.
 * ApplyReceivedFill is the step both routes share, so a replay follows the same rules as live
 * traffic. ApplyLoadedFills and MoveOrderFills hold the queue's lock from start to finish and
 * return at once when the context has no queue.
 */
#include "model/fill_positions.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/number_text.h"
#include "model/contract_item.h"
#include "model/fill.h"
#include "model/fill_queue.h"
#include "model/margin_order_list.h"
#include "model/position_context.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"

namespace razadur {

void ApplyReceivedFill(PositionContext& context, const TFill& fill) {
  TTraderAccountQ* accounts = context.Accounts();
  TTraderAccountItem* account = accounts != nullptr ? accounts->FindOrAdd(fill.AccountName) : nullptr;
  if (account != nullptr) account->AddContractUnique(fill.Contract);
  if (AppliesToPositions(fill)) fill.Contract->Positions().AddFill(context, fill);
  // Tested apart from the positions rule, so a retained start-of-day fill still reaches the margin
  // orders.
  if (fill.FillType == TFillType::fltpEXTERNAL || fill.IsSODFill) AddFillMargin(context, fill);
}

void ApplyLoadedFills(PositionContext& context) {
  TFillQ* fills = context.Fills();
  if (fills == nullptr) return;
  FillQueueLock lock(*fills);
  // This call locks the queue again, which works because its mutex is recursive.
  const std::vector<TFill*> ordered = fills->FillsInTimeOrder([](const TFill&) { return true; });
  std::set<TContractItem*> contracts;
  for (const TFill* fill : ordered) {
    if (fill->Contract != nullptr) contracts.insert(fill->Contract);
  }
  // Resetting comes before the first apply; otherwise fills already counted in a record would
  // count twice.
  for (TContractItem* contract : contracts) {
    if (TTraderPosition* positions = contract->FindPositions()) positions->ResetRecords();
  }
  std::set<std::pair<const TContractItem*, std::string>> startOfDay;
  for (const TFill* fill : ordered) {
    // Accounts are compared trimmed: of two such fills for "A1" and "A1 " on one contract, the
    // earlier in time order is applied and the other skipped entirely, margin included.
    if (fill->IsSODFill && AppliesToPositions(*fill) &&
        !startOfDay.emplace(fill->Contract, Trim(fill->AccountName)).second) {
      continue;
    }
    ApplyReceivedFill(context, *fill);
    // Start-of-day fills sort first, so the reported position is in place before ordinary fills
    // are applied.
    if (fill->IsSODFill && AppliesToPositions(*fill)) fill->Contract->Positions().RestoreReportedSOD(*fill);
  }
}

void MoveOrderFills(PositionContext& context, std::string_view orderID, std::string_view fromAccount,
                    std::string_view toAccount, TContractItem* contract) {
  TFillQ* fills = context.Fills();
  if (fills == nullptr) return;
  FillQueueLock lock(*fills);
  std::vector<TContractItem*> touched;
  // Seeded here so that the order's contract is recalculated even when no fill matches.
  if (contract != nullptr) touched.push_back(contract);
  const std::string_view id = TrimView(orderID);
  for (std::int32_t i = 0; i < fills->Count(); ++i) {
    TFill* fill = fills->ItemAt(i);
    if (TrimView(fill->OrderID) != id) continue;
    fill->SetAccountName(toAccount);
    if (fill->Contract != nullptr && std::find(touched.begin(), touched.end(), fill->Contract) == touched.end()) {
      touched.push_back(fill->Contract);
    }
  }
  TTraderAccountQ* accounts = context.Accounts();
  TTraderAccountItem* to = accounts != nullptr ? accounts->FindOrAdd(toAccount) : nullptr;
  for (TContractItem* moved : touched) {
    TTraderPosition& positions = moved->Positions();
    // Recalculation waits until the matching fills are renamed, so neither account is rebuilt from
    // a half-moved order.
    positions.RecalcAccount(context, fromAccount);
    positions.RecalcAccount(context, toAccount);
    if (to != nullptr && positions.Find(toAccount) != nullptr) to->AddContractUnique(moved);
  }
}

}  // namespace razadur
