// The end-of-session roll-up: before an expired exchange is purged, the session's fills on it
// become start-of-day positions. The fills are grouped by the trader account of their order
// and by contract, and each contract's position record of the account receives the lots
// bought and sold there (nothing, for an account that starts every session flat).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace razadur {

class TContractItem;
class TExchange;
class TFill;
class TModelContext;
class TTraderAccountItem;

// The fills of one account in one contract, with their totals.
struct TEOSContractNode {
  TContractItem* Contract = nullptr;
  std::vector<const TFill*> Fills;
  std::int32_t LotsBought = 0;
  std::int32_t LotsSold = 0;
  // The price of the latest sell, 0 without one.
  double LastSellPrice = 0;
};

struct TEOSTraderAccountNode {
  TTraderAccountItem* Account = nullptr;
  // In the order they were made.
  std::vector<std::unique_ptr<TEOSContractNode>> Contracts;
};

// One roll-up of one exchange; the tree lives as long as the object. The caller holds the
// model lock.
class TEndOfSession {
 public:
  TEndOfSession(TModelContext& model, const TExchange& exchange) : model_(model), exchange_(exchange) {}

  // Groups the exchange's fills and hands the totals to the positions.
  void Build();
  const std::vector<std::unique_ptr<TEOSTraderAccountNode>>& Accounts() const { return accounts_; }

 private:
  void AddFill(TTraderAccountItem& account, const TFill& fill);

  TModelContext& model_;
  const TExchange& exchange_;
  std::vector<std::unique_ptr<TEOSTraderAccountNode>> accounts_;
};

// The roll-up of the exchange, run once as its purge begins.
void RollUpEndOfSession(TModelContext& model, const TExchange& exchange);

}  // namespace razadur
