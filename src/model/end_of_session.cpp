#include "model/end_of_session.h"

#include <algorithm>

#include "model/contract_item.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/model_context.h"
#include "model/order_item.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"

namespace razadur {

void TEndOfSession::AddFill(TTraderAccountItem& account, const TFill& fill) {
  TEOSTraderAccountNode* accountNode = nullptr;
  for (auto it = accounts_.rbegin(); it != accounts_.rend() && accountNode == nullptr; ++it) {
    if ((*it)->Account == &account) accountNode = it->get();
  }
  if (accountNode == nullptr) {
    accounts_.push_back(std::make_unique<TEOSTraderAccountNode>());
    accountNode = accounts_.back().get();
    accountNode->Account = &account;
  }
  TEOSContractNode* contractNode = nullptr;
  for (auto it = accountNode->Contracts.rbegin(); it != accountNode->Contracts.rend() && contractNode == nullptr; ++it) {
    if ((*it)->Contract == fill.Contract) contractNode = it->get();
  }
  if (contractNode == nullptr) {
    accountNode->Contracts.push_back(std::make_unique<TEOSContractNode>());
    contractNode = accountNode->Contracts.back().get();
    contractNode->Contract = fill.Contract;
  }
  contractNode->Fills.push_back(&fill);
  // An account that starts every session flat counts no lots; a negative count counts as
  // none, as in the positions.
  const std::int32_t lots = account.EOSFlatten ? 0 : std::max(0, fill.Lots);
  const double price = account.EOSFlatten ? 0 : fill.Price;
  switch (fill.BuySell) {
    case TPurchase::Buy: contractNode->LotsBought = AddLots(contractNode->LotsBought, lots); break;
    case TPurchase::Sell:
      contractNode->LotsSold = AddLots(contractNode->LotsSold, lots);
      contractNode->LastSellPrice = price;
      break;
    default: break;
  }
}

void TEndOfSession::Build() {
  TFillQ* fills = model_.FillQ.get();
  TOrderQ* orders = model_.OrderQ.get();
  if (fills == nullptr || orders == nullptr) return;
  // In the order the fills were made, so that the last sell is the latest one; a fill without
  // contract, order, order type or account has nothing to roll up into and is left out.
  for (const TFill* fill : fills->FillsInTimeOrder([](const TFill& f) { return !f.IsSODFill && f.Contract != nullptr; })) {
    const TOrderItem* order = orders->GetCurrentOrder(fill->OrderID);
    if (order == nullptr || order->OrderType == nullptr || order->TraderAccount == nullptr) continue;
    if (order->OrderType->ExchangeName() != exchange_.Name) continue;
    AddFill(*order->TraderAccount, *fill);
  }
  // Each contract gets the account's own figures in that contract.
  for (const auto& accountNode : accounts_) {
    for (const auto& contractNode : accountNode->Contracts) {
      contractNode->Contract->Positions().SetStartOfDay(accountNode->Account->TraderAccount, contractNode->LotsBought,
                                                        contractNode->LotsSold, contractNode->LastSellPrice);
    }
  }
}

void RollUpEndOfSession(TModelContext& model, const TExchange& exchange) {
  TEndOfSession rollUp(model, exchange);
  rollUp.Build();
}

}  // namespace razadur
