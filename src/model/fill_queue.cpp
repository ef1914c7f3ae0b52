#include "model/fill_queue.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "base/trace.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/fill_positions.h"
#include "model/item_set.h"
#include "model/position_context.h"
#include "model/trader_position.h"

namespace razadur {

bool FillTimeLess(const TFill& a, const TFill& b) {
  auto rank = [](const TFill& fill) {
    // Size is compared before text, so ID "99" comes before "100", which plain text order would
    // reverse.
    return std::make_tuple(fill.IsSODFill ? 0 : 1, std::string_view(fill.DateFilled),
                           std::string_view(fill.TimeFilled), fill.FillID.size(), std::string_view(fill.FillID));
  };
  const auto ra = rank(a);
  const auto rb = rank(b);
  if (ra != rb) return ra < rb;
  // The key settles ties, since std::sort does not keep equal elements in their former order.
  return a.Key() < b.Key();
}

bool AppliesToPositions(const TFill& fill) {
  return fill.Contract != nullptr && fill.FillType != TFillType::fltpRETAINED;
}

TFillQ::TFillQ(PositionContext* context)
    : TTypedIndexList<TFill>("Fill", "TFillQ", std::make_unique<TFill>(), true), context_(context) {
  // Creates the mutex; without it FillQueueLock would lock nothing.
  SetThreadSafe(true);
  SetSorted(true);
  SetAscending(false);
}

// The contracts may be gone already: only the fills are freed.
TFillQ::~TFillQ() {
  FillQueueLock lock(*this);
  // With no context, ItemLeaving skips FillLeaving while the fills are freed.
  context_ = nullptr;
  // The base version is named because this class's Clear would read the fills' contracts.
  TIndexList::Clear();
}

std::string TFillQ::GetKey(const TStreamable& item) const { return static_cast<const TFill&>(item).Key(); }

AddResult TFillQ::Add(std::unique_ptr<TFill> fill) {
  FillQueueLock lock(*this);
  if (!fill) return {};
  if (TContractItem* contract = fill->Contract) {
    // While the contract has no trade price of its own, the fill prices stand in for it.
    // Without a price array the last-trade slot shows the fill prices themselves, so the
    // settlement slot tells whether a real price is held.
    const bool noTrade = contract->HasPriceArray() ? contract->GetPrice(kLastTradeSlot).Zero != 0
                                                   : contract->GetPrice(kSettlementSlot).Zero != 0;
    if (noTrade) {
      if (!contract->FirstFillPriceEntered) {
        contract->FirstFillPrice = fill->Price;
        contract->FirstFillPriceEntered = true;
      }
      // Overwritten by each fill while no trade price is held: fills at 10, 12 and 11 leave first
      // 10 and last 11.
      contract->LastFillPrice = fill->Price;
      contract->LastFillPriceEntered = true;
    }
  }
  // The raw pointer is kept because the move below empties `fill`.
  TFill* added = fill.get();
  AddResult result = TIndexList::Add(std::move(fill));
  if (result.inserted) added->queue_ = this;
  return result;
}

TFill* TFillQ::FindFill(std::string_view key) {
  FillQueueLock lock(*this);
  return ItemByKey(key);
}

std::unique_ptr<TFill> TFillQ::Take(const TFill* fill) {
  FillQueueLock lock(*this);
  // ItemLeaving runs inside this call, while the fill is still in the list.
  RemoveResult removed = Remove(fill);
  if (!removed.item) return nullptr;
  auto* taken = static_cast<TFill*>(removed.item.release());
  taken->queue_ = nullptr;
  return std::unique_ptr<TFill>(taken);
}

// The pointers still belong to the queue, and the lock taken here ends on return. A caller that
// goes on using them should hold the lock itself, as ApplyLoadedFills does.
std::vector<TFill*> TFillQ::FillsInTimeOrder(const std::function<bool(const TFill&)>& keep) {
  FillQueueLock lock(*this);
  std::vector<TFill*> fills;
  for (std::int32_t i = 0; i < Count(); ++i) {
    TFill* fill = ItemAt(i);
    if (fill != nullptr && keep(*fill)) fills.push_back(fill);
  }
  std::sort(fills.begin(), fills.end(), [](const TFill* a, const TFill* b) { return FillTimeLess(*a, *b); });
  return fills;
}

// Must run while the contracts still exist. The fills stay queued, but without a contract they no
// longer pass AppliesToPositions.
void TFillQ::ForgetContracts(const TItemSet& contracts) {
  FillQueueLock lock(*this);
  for (std::int32_t i = 0; i < Count(); ++i) {
    TFill* fill = ItemAt(i);
    if (contracts.Contains(fill->Contract)) {
      // The names stay, so that the fill is stored as it came.
      fill->Contract = nullptr;
    }
  }
}

void TFillQ::Clear() {
  FillQueueLock lock(*this);
  // Collected first, because the base Clear frees the fills that lead to these contracts.
  std::set<TContractItem*> contracts;
  for (std::int32_t i = 0; i < Count(); ++i) {
    if (TContractItem* contract = ItemAt(i)->Contract) contracts.insert(contract);
  }
  TIndexList::Clear();
  // The positions held only what the fills made of them; fills downloaded again must not
  // count twice.
  for (TContractItem* contract : contracts) {
    if (TTraderPosition* positions = contract->FindPositions()) positions->ResetRecords();
  }
}

void TFillQ::AfterLoad() {
  // Loading puts fills in through the base list, bypassing this class's Add, so their back
  // pointers are set here.
  for (std::int32_t i = 0; i < Count(); ++i) ItemAt(i)->queue_ = this;
  if (context_ == nullptr) return;
  TContractQ* contracts = context_->Contracts();
  std::int32_t unknown = 0;
  for (std::int32_t i = 0; i < Count(); ++i) {
    TFill* fill = ItemAt(i);
    fill->Contract = ResolveContractKey(contracts, fill->StoredContractNames());
    if (fill->Contract == nullptr) ++unknown;
  }
  if (unknown > 0) TraceLine("Loading FillQ - " + std::to_string(unknown) + " fill(s) of unknown contracts");
  // Runs once contracts are resolved, as the replay finds the records to reset through them. Fills
  // of unknown contracts stay in the queue.
  ApplyLoadedFills(*context_);
}

// Called before an entry is erased or freed, so the context can still read the fill. Bulk paths
// such as FreeWhere and TakeAll do not call it.
void TFillQ::ItemLeaving(const TStreamable& item) {
  const auto& fill = static_cast<const TFill&>(item);
  const_cast<TFill&>(fill).queue_ = nullptr;
  if (context_ != nullptr) context_->FillLeaving(fill);
}

}  // namespace razadur
