// TFillQ ("Fill"): every fill of the session, sorted descending by key, with its own lock,
// the only queue lock that is taken (after the model lock).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/fill.h"
#include "model/index_list.h"

namespace razadur {

class PositionContext;
class TContractItem;
class TItemSet;

class TFillQ : public TTypedIndexList<TFill> {
 public:
  // `context`, when given, resolves the contracts of loaded fills and rebuilds the
  // positions from them once a load is over.
  explicit TFillQ(PositionContext* context = nullptr);
  ~TFillQ() override;

  void SetContext(PositionContext* context) { context_ = context; }
  PositionContext* Context() const { return context_; }

  std::string GetKey(const TStreamable& item) const override;
  // Under the lock: while the contract has no last trade the fill's price becomes its last
  // fill price (and its first, once); then the keyed add. A refused fill is handed back.
  AddResult Add(std::unique_ptr<TFill> fill);
  // Under the lock: the fill under the key (Key of TFill), or nullptr.
  TFill* FindFill(std::string_view key);
  // Takes the fill out of the queue and hands it over; nullptr when it is not in it.
  std::unique_ptr<TFill> Take(const TFill* fill);
  // Under the lock: the fills that `keep` accepts, in time order (see FillTimeLess).
  std::vector<TFill*> FillsInTimeOrder(const std::function<bool(const TFill&)>& keep);
  // Drops every reference to contracts that are about to be freed.
  void ForgetContracts(const TItemSet& contracts);
  void Clear() override;

 protected:
  // Resolves the loaded fills' contracts, then rebuilds every position from the fills in one
  // pass by the rule received fills follow.
  void AfterLoad() override;
  void ItemLeaving(const TStreamable& item) override;

 private:
  PositionContext* context_ = nullptr;
};

// Holds the fill queue's lock for a scope.
class FillQueueLock {
 public:
  explicit FillQueueLock(TFillQ& fills) : fills_(fills) { fills_.Lock(); }
  ~FillQueueLock() { fills_.Unlock(); }
  FillQueueLock(const FillQueueLock&) = delete;
  FillQueueLock& operator=(const FillQueueLock&) = delete;

 private:
  TFillQ& fills_;
};

// The order in which fills are applied to positions: start-of-day fills first, then by date
// and time filled, then by fill ID (host IDs are numbers: a shorter ID is an earlier one),
// then by key. The same fills give the same order before and after a restart.
bool FillTimeLess(const TFill& a, const TFill& b);

// A fill counts in its contract's positions: it has a contract and is not a retained fill.
bool AppliesToPositions(const TFill& fill);

}  // namespace razadur
